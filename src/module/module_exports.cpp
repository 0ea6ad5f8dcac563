// The module's three exports: the only symbols the library shows.

#include "data/error.h"
#include "korva/parametros_custeio.h"
#include "module/module_entry.h"

extern "C" {

void DBSync(void *, const KorvaHostHandle *handle, void *)
{
    if (!handle) throw korva::data::Error("DBSync needs the host's connection handle");
    korva::module::syncSession(*handle);
}

void Ex_F_ParametrosCusteio(void *, bool modal)
{
    korva::module::openCostingParameters(modal);
}

void LibExit(void)
{
    korva::module::releaseModule();
}

}  // extern "C"

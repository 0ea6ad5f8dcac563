#pragma once
// What the module's three exports do (include/korva/parametros_custeio.h), its
// start-up when the library is loaded and its release. The exports are the
// only symbols the library shows; this header serves the library's own files
// and its tests, which link the same code without loading the library.

#include <QPointer>

#include <functional>

#include "data/value.h"
#include "korva/host_handle.h"

namespace korva::costing {
class TF_ParametrosCusteio;
}

namespace korva::session {
class TDataModule_Library;
}

namespace korva::module {

// The data module, from start-up to LibExit.
extern QPointer<session::TDataModule_Library> DataModule_Library;

// The start-up block: creates the lookup dialogs, the error window and the data
// module, hidden and owned by the module until LibExit. Needs the host's
// QApplication. Runs once per start; a second call while started does nothing.
void startModule();
bool moduleStarted();

// DBSync: closes every dataset of Data_Base, adopts the host's connection, takes
// the session rows over as the parameter list and selects the language.
void syncSession(const KorvaHostHandle &handle);

// Ex_F_ParametrosCusteio: a new costing-parameters window, shown modally or
// not. F_ParametrosCusteio designates it, and afterwards whichever costing
// window the user activates.
void openCostingParameters(bool modal);

// This computer's clock.
data::DateTime computerClock();
using LocalClock = std::function<data::DateTime()>;

// Shows the window; modally only when the server's clock and `localClock`
// agree (clocksAgree), destroying it before returning. Failing to read the
// server's clock leaves the window hidden and throws.
void MostraParametrosCusteio(costing::TF_ParametrosCusteio *window, bool modal,
                             const LocalClock &localClock = computerClock);

// Whether two clocks differ by three hours (0.125 day) or less. Compared in
// whole milliseconds, so that a difference of exactly three hours passes
// whatever the rounding of the day fractions.
bool clocksAgree(data::DateTime server, data::DateTime local);

// LibExit: destroys the module's windows, then the shared objects (each
// reference cleared before its object goes), and forgets the exception handler.
void releaseModule();

}  // namespace korva::module

// Loading the library runs the module's start-up: the host has created its
// QApplication before it loads the module. A start-up that fails leaves the
// module unstarted; DBSync then reports why.
//
// This runs among the library's static initialisers, before those of the
// archives linked after this file: the start-up relies only on objects that
// are constant-initialised (the window references, constexpr colours).

#include <QtGlobal>

#include <exception>

#include "module/module_entry.h"

namespace {

struct StartOnLoad {
    StartOnLoad()
    {
        try {
            korva::module::startModule();
        } catch (const std::exception &e) {
            qWarning("parametros_custeio: start-up failed: %s", e.what());
        }
    }
};

const StartOnLoad startOnLoad;

}  // namespace

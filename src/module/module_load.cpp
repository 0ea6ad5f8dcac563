// Loading the library runs the module's start-up: the host has created its
// QApplication before it loads the module. A start-up that fails leaves the
// module unstarted; DBSync then reports why.
//
// The start-up builds windows whose code relies on the static objects of the
// whole library, so it must run after every other static initialiser: this
// file is linked last (see CMakeLists.txt), and the loader runs the
// initialisers in link order. A test checks that order on the built library.

#include <QtGlobal>

#include <exception>

#include "module/module_entry.h"

// Named on the link line, so that this file is taken from its archive there.
extern "C" void korva_module_load_anchor() {}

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

/* The costing-parameters module's three exports, as the host calls them.

   Order of calls: load the library (after the host's QApplication exists; the
   module's start-up runs on load), write the session rows into
   KORVA.korva_session, DBSync once, Ex_F_ParametrosCusteio as often as the user
   opens the window, LibExit once before unloading. Every call runs on the
   host's user-interface thread.

   DBSync and Ex_F_ParametrosCusteio report a failure by throwing a C++
   exception derived from std::exception (a host written in C++ catches it
   as such); the library exports nothing else. */
#ifndef KORVA_PARAMETROS_CUSTEIO_H
#define KORVA_PARAMETROS_CUSTEIO_H

#include "korva/host_handle.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define KORVA_MODULE_EXPORT __declspec(dllexport)
#else
#define KORVA_MODULE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Adopts the host's open connection (second argument; the first and third are
   not used), takes over the session rows as the connection's parameters and
   selects the language (parameter LANGUAGE: 1 Portuguese, 2 Spanish,
   3 English). May be called again with another handle. */
KORVA_MODULE_EXPORT void DBSync(void *unused1, const KorvaHostHandle *handle, void *unused3);

/* Opens a new costing-parameters window (the first argument is not used).
   Modal: returns when the window is closed, or at once with a warning when
   the server's clock and this computer's differ by more than three hours.
   Not modal: shows the window and returns. */
KORVA_MODULE_EXPORT void Ex_F_ParametrosCusteio(void *unused, bool modal);

/* Frees the module's windows and connection; the host's connection stays open. */
KORVA_MODULE_EXPORT void LibExit(void);

/* The exports' types, for a host that resolves them by name. */
typedef void (*KorvaDBSyncFn)(void *, const KorvaHostHandle *, void *);
typedef void (*KorvaExParametrosCusteioFn)(void *, bool);
typedef void (*KorvaLibExitFn)(void);

#ifdef __cplusplus
}
#endif

#endif

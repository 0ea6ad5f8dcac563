#pragma once
// The module as the host sees it: a library file and its three exports.

#include <QLibrary>
#include <QString>

#include "korva/parametros_custeio.h"

namespace korva::host {

class ModuleLibrary {
public:
    // Loads the library (its start-up runs now; the QApplication must exist)
    // and finds the three exports. Throws std::runtime_error when either fails.
    explicit ModuleLibrary(const QString &file);
    // The library file next to the running executable.
    static QString besideExecutable();

    void DBSync(const KorvaHostHandle &handle) const { dbSync_(nullptr, &handle, nullptr); }
    void Ex_F_ParametrosCusteio(bool modal) const { open_(nullptr, modal); }
    void LibExit() const { exit_(); }

    QString fileName() const { return library_.fileName(); }

private:
    QLibrary library_;
    KorvaDBSyncFn dbSync_ = nullptr;
    KorvaExParametrosCusteioFn open_ = nullptr;
    KorvaLibExitFn exit_ = nullptr;
};

}  // namespace korva::host

#include "host/module_library.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

namespace korva::host {

namespace {

template <class Fn>
Fn resolve(QLibrary &library, const char *name)
{
    auto fn = reinterpret_cast<Fn>(library.resolve(name));
    if (!fn)
        throw std::runtime_error(QStringLiteral("%1 has no export %2").arg(library.fileName(), QLatin1String(name)).toStdString());
    return fn;
}

}  // namespace

ModuleLibrary::ModuleLibrary(const QString &file) : library_(file)
{
    // The module's classes stay registered with Qt until the application
    // ends, so the code behind them must stay loaded as long.
    library_.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library_.load()) throw std::runtime_error(library_.errorString().toStdString());
    dbSync_ = resolve<KorvaDBSyncFn>(library_, "DBSync");
    open_ = resolve<KorvaExParametrosCusteioFn>(library_, "Ex_F_ParametrosCusteio");
    exit_ = resolve<KorvaLibExitFn>(library_, "LibExit");
}

QString ModuleLibrary::besideExecutable()
{
#if defined(_WIN32)
    const QString name = QStringLiteral("parametros_custeio.dll");
#else
    const QString name = QStringLiteral("libparametros_custeio.so");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

}  // namespace korva::host

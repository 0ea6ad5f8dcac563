#include "module/module_entry.h"

#include <QApplication>
#include <QEvent>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "costing/costing_parameters.h"
#include "data/connection.h"
#include "data/error.h"
#include "framework/error_window.h"
#include "framework/inconsistency_report.h"
#include "framework/lookup_dialog.h"
#include "framework/lookup_dialogs_other.h"
#include "session/data_module.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/language.h"
#include "widgets/messages.h"

namespace korva::module {

using session::TDataModule_Library;

QPointer<TDataModule_Library> DataModule_Library;

namespace {

// The module's own state lives in functions: the start-up runs among the
// library's static initialisers, and must not find an object that is yet to
// be initialised (or see its work undone by that initialisation).
bool &started()
{
    static bool value = false;
    return value;
}

std::string &startFailure()
{
    static std::string text;
    return text;
}

// The costing windows the module created and still holds: a non-modal window
// stays (hidden once closed) until LibExit, as does one whose clock check failed.
std::vector<QPointer<costing::TF_ParametrosCusteio>> &createdWindows()
{
    static std::vector<QPointer<costing::TF_ParametrosCusteio>> windows;
    return windows;
}

constexpr double kMsPerDay = 86'400'000.0;
constexpr long long kMaxClockDifferenceMs = 3LL * 60 * 60 * 1000;  // 0.125 day

long long milliseconds(data::DateTime t)
{
    return std::llround(t.days * kMsPerDay);
}

// "LANGUAGE" as a whole number; 1 when missing or anything else.
int languageCode(const std::string &text)
{
    bool ok = false;
    const int code = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? code : 1;
}

// The costing windows share their context through F_ParametrosCusteio: the
// detail, group and copy windows work on its current period and group. With
// several windows open (non-modal ones stay), the context must be the window
// the user is working in, not merely the newest, or a group opened from an
// older window would edit the newer window's row.
class FollowActiveWindow : public QObject {
public:
    explicit FollowActiveWindow(costing::TF_ParametrosCusteio *window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window_ && event->type() == QEvent::WindowActivate) costing::F_ParametrosCusteio = window_;
        return false;
    }

private:
    costing::TF_ParametrosCusteio *window_;
};

template <class T>
void release(QPointer<T> &reference)
{
    T *object = reference.data();
    reference = nullptr;
    delete object;
}

void requireStarted()
{
    if (started() && DataModule_Library) return;
    throw data::Error(startFailure().empty() ? "the costing-parameters module is not started"
                                             : "the costing-parameters module did not start: " + startFailure());
}

}  // namespace

void startModule()
{
    if (started()) return;
    try {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw std::runtime_error("the host must create its QApplication before it loads the module");
        // Hidden top-level windows: no window of the host owns them, and the
        // module destroys them in LibExit.
        framework::F_PesquisaGlobal = new framework::TF_PesquisaGlobal;
        framework::F_PesquisaGlobal2 = new framework::TF_PesquisaGlobal2;
        framework::F_PesquisaGlobal5 = new framework::TF_PesquisaGlobal5;
        framework::F_PesquisaGlobal5Report = new framework::TF_PesquisaGlobal5Report;
        framework::F_Erro = new framework::TF_Erro;
        framework::F_Erro->setInconsistencyReport([] { return framework::showPostingInconsistencies(); });
        DataModule_Library = new TDataModule_Library(QCoreApplication::instance());
        started() = true;
        startFailure().clear();
    } catch (const std::exception &e) {
        startFailure() = e.what();
        releaseModule();
        throw;
    }
}

bool moduleStarted()
{
    return started();
}

void syncSession(const KorvaHostHandle &handle)
{
    requireStarted();
    widgets::setExceptionHandler([](const std::exception &e) {
        if (QPointer<framework::TF_Erro> window = framework::F_Erro)
            window->Translate(nullptr, e);
        else
            widgets::showError(QString::fromUtf8(e.what()));
    });
    data::Connection &db = DataModule_Library->Database1();
    db.close();  // closes every dataset of the connection first
    db.adopt(handle);
    // An adopted connection takes the session's parameters as it stands.
    db.setParamsText(DataModule_Library->LeParametrosSessao());
    widgets::setActiveLanguage(widgets::languageFromCode(languageCode(db.param("LANGUAGE"))));
}

void openCostingParameters(bool modal)
{
    requireStarted();
    std::erase_if(createdWindows(), [](const auto &w) { return w.isNull(); });
    auto *window = new costing::TF_ParametrosCusteio;
    costing::F_ParametrosCusteio = window;
    new FollowActiveWindow(window);
    createdWindows().emplace_back(window);
    MostraParametrosCusteio(window, modal);
}

data::DateTime computerClock()
{
    return data::DateTime::now();
}

bool clocksAgree(data::DateTime server, data::DateTime local)
{
    return std::llabs(milliseconds(server) - milliseconds(local)) <= kMaxClockDifferenceMs;
}

void MostraParametrosCusteio(costing::TF_ParametrosCusteio *window, bool modal, const LocalClock &localClock)
{
    const data::DateTime server = session::DataServidor();
    const data::DateTime local = localClock();
    if (!modal) {
        window->show();
        return;
    }
    const std::unique_ptr<costing::TF_ParametrosCusteio> destroyed(window);
    if (!clocksAgree(server, local)) {
        widgets::showWarning(QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
        return;
    }
    window->exec();
}

void releaseModule()
{
    widgets::setExceptionHandler({});
    // The windows use the shared objects and the connection: they go first.
    costing::F_ParametrosCusteio = nullptr;
    for (QPointer<costing::TF_ParametrosCusteio> &window : createdWindows()) release(window);
    createdWindows().clear();
    release(framework::F_PesquisaGlobal);
    release(framework::F_PesquisaGlobal2);
    release(framework::F_PesquisaGlobal5);
    release(framework::F_PesquisaGlobal5Report);
    release(framework::F_Erro);
    release(DataModule_Library);
    started() = false;
}

}  // namespace korva::module

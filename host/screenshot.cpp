/*
 * Takes pictures of the module's windows by driving them from timers while the host's own call is
 * blocked in a modal loop. Each step waits for its window, lets it settle, saves it, queues the
 * next step and clicks the button that opens the next window. That click blocks in turn, so the
 * steps nest: main window, details, ICMS dialog, and they unwind in reverse as the windows close.
 * The steps share the target file, the chosen period and the failure text. The first failure is
 * kept and closes what is open, which lets the blocked clicks return, and the outer steps then
 * stop on seeing the text.
 */
#include "host/screenshot.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace korva::host {

namespace {

// Time for the windows to lay out and paint their rows once shown.
constexpr int kSettleMs = 400;
// An upper limit only: the wait ends as soon as the window or a message box appears.
constexpr int kWindowTimeoutMs = 30000;

// Compares the header text exactly and gives the first match, or -1 when no column has that title.
int columnTitled(QAbstractItemView *view, const QString &title)
{
    QAbstractItemModel *model = view->model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == title) return c;
    return -1;
}

// The text of a message the module shows instead of the window awaited.
QString shownMessage()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) return box->text();
    return {};
}

// Waits for the window; a message shown instead ends the wait.
QWidget *awaitWindow(const QString &name, QString &message)
{
    QWidget *window = nullptr;
    waitUntil(
        [&] {
            // Both are looked up on each round, so the caller can tell the cases apart: a window,
            // no window but a message, or neither when the time ran out.
            window = visibleWindow(name);
            message = shownMessage();
            return window || !message.isEmpty();
        },
        kWindowTimeoutMs);
    return window;
}

void settle()
{
    // The condition never holds, so this processes events for the whole settling time instead of
    // sleeping, which would keep the windows from painting.
    waitUntil([] { return false; }, kSettleMs);
}

// A window without the named button is closed instead, so that the modal call waiting on it still
// returns.
void clickButton(QWidget *window, const char *name)
{
    if (auto *b = window->findChild<QAbstractButton *>(QLatin1String(name)))
        b->click();
    else
        window->close();
}

}  // namespace

namespace {

QString withTail(const QString &file, const QString &tail)
{
    // QFileInfo looks for the suffix in the file name alone, so a dot in a folder name does no
    // harm. For "shot.png" the suffix is "png", the base is the first 8 - 3 - 1 = 4 characters,
    // and the tail goes between them: "shot-icms.png". Without a suffix the tail is simply added
    // at the end.
    const QFileInfo info(file);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? file : file.left(file.size() - suffix.size() - 1);
    return base + tail + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

}  // namespace

QString detailsFileName(const QString &file)
{
    return withTail(file, QStringLiteral("-periodo"));
}

QString icmsFileName(const QString &file)
{
    return withTail(file, QStringLiteral("-icms"));
}

QWidget *visibleWindow(const QString &objectName)
{
    // Being visible is not enough: the native window must exist and be exposed, meaning that the
    // window system is showing it, before a picture is worth taking.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed())
            return w;
    return nullptr;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of zero. Processing events also runs timers and handlers, so other code may run
    // inside this wait.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::optional<int> findGridRow(QAbstractItemView *view, const QString &codeTitle, const QString &code,
                               const QString &dateTitle, const QString &date)
{
    const int codeColumn = columnTitled(view, codeTitle);
    const int dateColumn = columnTitled(view, dateTitle);
    // A missing column is reported like a missing row, so the caller has one case to handle.
    if (codeColumn < 0 || dateColumn < 0) return std::nullopt;
    QAbstractItemModel *model = view->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        // Both cells must match, since a unit can have several periods and a date several units.
        // Blanks around the cell text are ignored; the first matching row wins.
        if (model->index(r, codeColumn).data().toString().trimmed() == code &&
            model->index(r, dateColumn).data().toString().trimmed() == date)
            return r;
    }
    return std::nullopt;
}

void WindowCapture::schedule()
{
    QTimer::singleShot(0, [this] { captureMain(); });
}

void WindowCapture::captureMain()
{
    QString message;
    QWidget *main = awaitWindow(QStringLiteral("F_ParametrosCusteio"), message);
    if (!main) {
        fail(QStringLiteral("the costing-parameters window did not open") +
             (message.isEmpty() ? QString() : QStringLiteral(": ") + message));
        return;
    }
    settle();
    QAbstractItemView *periods = nullptr;
    if (period_) {
        periods = main->findChild<QAbstractItemView *>(QStringLiteral("cxGrid1DBBandedTableView1"));
        const std::optional<int> row =
            periods ? findGridRow(periods, QStringLiteral("Código"), period_->unit, QStringLiteral("Inicial"),
                                  period_->startDate)
                    : std::nullopt;
        if (!row) {
            fail(QStringLiteral("the period of unit %1 starting %2 is not listed for the company")
                     .arg(period_->unit, period_->startDate));
            return;
        }
        // The row is made current before the picture, and it is also what the details button acts
        // on later.
        const QModelIndex index = periods->model()->index(*row, 0);
        periods->setCurrentIndex(index);
        periods->scrollTo(index);
        settle();
    }
    if (!save(main, file_)) return;
    if (period_) {
        // Queued before the click, because the click does not return until the details window
        // closes; queued after it, the step would come too late.
        QTimer::singleShot(0, [this] { captureDetails(); });
        clickButton(main, "B_ModPeriodo");  // returns when the details window closes
        // After a failure, fail() has already asked the visible windows to close, so there is
        // nothing left to click.
        if (!failure_.isEmpty()) return;
    }
    clickButton(main, "B_Sair");
}

void WindowCapture::captureDetails()
{
    QString message;
    QWidget *details = awaitWindow(QStringLiteral("F_ParametrosCusteioUnidadesDetalhe"), message);
    if (!details) {
        fail(QStringLiteral("the period's details window did not open") +
             (message.isEmpty() ? QString() : QStringLiteral(": ") + message));
        return;
    }
    // The production lines of the period are what the picture is for.
    auto *lines = details->findChild<QTabWidget *>(QStringLiteral("pgLinhas"));
    auto *production = details->findChild<QWidget *>(QStringLiteral("tbProducao"));
    // When either widget is missing, the picture is taken with the tab that happens to be showing.
    if (lines && production) lines->setCurrentWidget(production);
    settle();
    if (!save(details, detailsFileName(file_))) return;
    // The ICMS dialog opens from the group exceptions of the current market.
    auto *exceptions = details->findChild<QTabWidget *>(QStringLiteral("pgExcecoes"));
    auto *groups = details->findChild<QWidget *>(QStringLiteral("TabSheet5"));
    if (exceptions && groups) exceptions->setCurrentWidget(groups);
    if (auto *icms = details->findChild<QAbstractButton *>(QStringLiteral("btnGrupoObterInfICMS"))) {
        // The same pattern as for the details window: the next step waits in the queue while the
        // click below blocks.
        QTimer::singleShot(0, [this] { captureIcms(); });
        icms->click();  // returns when the dialog closes
        if (!failure_.isEmpty()) return;
    }
    // Closing this window lets the click in captureMain return, which then closes the main window.
    clickButton(details, "B_Sair");
}

void WindowCapture::captureIcms()
{
    QString message;
    QWidget *dialog = awaitWindow(QStringLiteral("F_ParametrosCusteioInfICMS"), message);
    if (!dialog) {
        fail(QStringLiteral("the ICMS dialog did not open") + (message.isEmpty() ? QString() : QStringLiteral(": ") + message));
        return;
    }
    // A destination and a category typed as a user would, each checked as the focus leaves it.
    const auto type = [&](const char *edit, const QString &text, const char *next) {
        auto *e = dialog->findChild<QLineEdit *>(QLatin1String(edit));
        auto *n = dialog->findChild<QWidget *>(QLatin1String(next));
        if (!e || !n) return;
        // Focus goes to the field, the text is set, and the focus moves on to the next widget,
        // which sets off the field's check. Settling lets that work finish before the next field
        // is filled, so the destination is dealt with before the category.
        e->setFocus();
        e->setText(text);
        n->setFocus();
        settle();
    };
    type("edtDestino", QStringLiteral("SC"), "edtCategoria");
    type("edtCategoria", QStringLiteral("1"), "ckbCriarExcecao");
    settle();
    if (!save(dialog, icmsFileName(file_))) return;
    clickButton(dialog, "B_Sair");
}

bool WindowCapture::save(QWidget *window, const QString &file)
{
    // The picture is drawn from the widget itself, not copied from the screen, and is written as
    // PNG whatever the file's extension says.
    if (window->grab().save(file, "PNG")) return true;
    fail(QStringLiteral("cannot write %1").arg(file));
    return false;
}

void WindowCapture::fail(const QString &why)
{
    // Later failures can be mere results of the first, so only the first reason is kept.
    if (failure_.isEmpty()) failure_ = why;
    // Whatever is open (a message, the windows) closes, so that the host's call returns.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        // Rejecting a dialog ends its modal loop, message boxes included, as they are dialogs too;
        // other windows are closed.
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    }
}

}  // namespace korva::host

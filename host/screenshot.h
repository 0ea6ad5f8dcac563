#pragma once
// Pictures of the module's windows for the documentation. The host knows the
// windows only as widgets: it finds them among the top-level windows by name
// and drives them through their buttons and grids, as a user would.

#include <QString>

#include <functional>
#include <optional>

class QAbstractItemView;
class QWidget;

namespace korva::host {

// Where the picture of the period's details goes: "shot.png" gives "shot-periodo.png".
QString detailsFileName(const QString &file);
// Where the picture of the ICMS dialog goes: "shot.png" gives "shot-icms.png".
QString icmsFileName(const QString &file);

// The visible top-level window with this object name, if any.
QWidget *visibleWindow(const QString &objectName);

// Processes events until `done` holds or `timeoutMs` passed; whether it held.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// The row of a grid whose cells under the titles `codeTitle` and `dateTitle`
// read `code` and `date` (as shown).
std::optional<int> findGridRow(QAbstractItemView *view, const QString &codeTitle, const QString &code,
                               const QString &dateTitle, const QString &date);

// The period a picture of the details window shows: its unit and start date as
// the periods grid shows them.
struct PeriodRow {
    QString unit;
    QString startDate;  // dd/mm/yyyy
};

// Takes the pictures from inside the costing window's modal loop: the main
// window to `file` (with the period selected), and with a period its details
// window on the tab of its production lines and the ICMS dialog of its first
// market, filled in; then closes the windows so that the host's call returns.
// Schedule it before opening the window.
class WindowCapture {
public:
    WindowCapture(QString file, std::optional<PeriodRow> period) : file_(std::move(file)), period_(std::move(period)) {}
    void schedule();
    // Empty when every picture was taken; otherwise what went wrong.
    const QString &failure() const { return failure_; }

private:
    void captureMain();
    void captureDetails();
    void captureIcms();
    bool save(QWidget *window, const QString &file);
    void fail(const QString &why);

    QString file_;
    std::optional<PeriodRow> period_;
    QString failure_;
};

}  // namespace korva::host

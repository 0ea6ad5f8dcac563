/*
 * Saves a window's frame and grid column widths in an INI file and puts them back later, under a
 * group made from the user and the window's object name. Saved frames include the borders while
 * setGeometry takes the client area, so place and remember both convert through frameMargins.
 * place accepts a saved frame only if it fits the available area and the window's minimum size;
 * otherwise it centres the window at its current size.
 */
#include "widgets/window_memory.h"

#include <QHeaderView>
#include <QSettings>
#include <QWidget>

#include <algorithm>

#include "widgets/grid_view.h"

namespace korva::widgets {

namespace {

QSettings store()
{
    // QSettings cannot be copied; returning a temporary works because it is built directly in the
    // caller's variable.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("korva"),
                     QStringLiteral("parametros-custeio"));
}

// A window's name as the settings file can hold it.
QString key(const QString &name)
{
    // QSettings reads a slash as a step into a subgroup, so "a/b" is stored as "a_b" and stays one
    // level.
    QString k = name;
    k.replace(QLatin1Char('/'), QLatin1Char('_'));
    k.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return k.isEmpty() ? QStringLiteral("_") : k;
}

}  // namespace

QRect fittedFrame(QSize wanted, QSize minimum, const QRect &available)
{
    // The minimum is applied last and wins. Wanted 1200x900 with minimum 800x600 gives 1000x700 on
    // an area of that size, but 800x600 on an area of 640x480.
    const QSize size(std::max(std::min(wanted.width(), available.width()), minimum.width()),
                     std::max(std::min(wanted.height(), available.height()), minimum.height()));
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(available.center());
    // A window larger than the screen still shows its title bar and tool bar.
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    return frame;
}

bool restorable(const QRect &frame, const QRect &available)
{
    // A setting never saved reads as a null rectangle, which is not valid. A frame even partly
    // outside the area is refused as well.
    return frame.isValid() && available.contains(frame);
}

QMargins frameMargins(const QWidget &window)
{
    const QRect frame = window.frameGeometry(), client = window.geometry();
    if (window.isVisible() && frame != client)
        return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                frame.bottom() - client.bottom()};
    // Before the window system has drawn the frame: a title bar and thin borders.
    return {4, 30, 4, 4};
}

WindowMemory::WindowMemory(QString user) : user_(std::move(user)) {}

QString WindowMemory::group(const QWidget &window) const
{
    return key(user_.isEmpty() ? QStringLiteral("_") : user_) + QLatin1Char('/') + key(window.objectName());
}

void WindowMemory::place(QWidget &window, const QRect &available) const
{
    QSettings s = store();
    s.beginGroup(group(window));
    const QMargins m = frameMargins(window);
    const QRect saved = s.value(QStringLiteral("frame")).toRect();
    QRect frame;
    // The minimum applies to the client area, so the borders are taken off the saved frame before
    // comparing.
    if (restorable(saved, available) && saved.width() - m.left() - m.right() >= window.minimumWidth() &&
        saved.height() - m.top() - m.bottom() >= window.minimumHeight()) {
        frame = saved;
    } else {
        const QSize minimum(window.minimumWidth() + m.left() + m.right(), window.minimumHeight() + m.top() + m.bottom());
        frame = fittedFrame(window.size().grownBy(m), minimum, available);
    }
    window.setGeometry(frame.marginsRemoved(m));

    for (GridView *grid : window.findChildren<GridView *>()) {
        // findChildren also reaches grids in child dialogs, which belong to another window's
        // group; a grid without a name has no key of its own.
        if (grid->objectName().isEmpty() || grid->window() != &window) continue;
        const QVariantList widths = s.value(QStringLiteral("grid/") + key(grid->objectName())).toList();
        if (widths.size() != static_cast<int>(grid->columns().size())) continue;  // another layout of columns
        for (std::size_t i = 0; i < grid->columns().size(); ++i) {
            const int w = widths[static_cast<int>(i)].toInt();
            // A hidden column is saved with the size 0, and an unreadable entry also gives 0; both
            // leave the column's present width alone.
            if (w > 0) grid->columns()[i]->setWidth(w);
        }
    }
}

void WindowMemory::remember(const QWidget &window) const
{
    QSettings s = store();
    s.beginGroup(group(window));
    s.setValue(QStringLiteral("frame"), window.geometry().marginsAdded(frameMargins(window)));
    for (GridView *grid : window.findChildren<GridView *>()) {
        if (grid->objectName().isEmpty() || grid->window() != &window) continue;
        QVariantList widths;
        // Widths are stored in the order of columns(), because place matches them by position and
        // not by name.
        for (GridColumn *c : grid->columns()) widths << grid->header()->sectionSize(c->index());
        s.setValue(QStringLiteral("grid/") + key(grid->objectName()), widths);
    }
}

QVariant WindowMemory::value(const QWidget &window, const QString &name) const
{
    QSettings s = store();
    s.beginGroup(group(window));
    return s.value(name);
}

// Values share the group with the window's own entries, so a name must not be "frame" or begin
// with "grid/", or it would overwrite them.
void WindowMemory::setValue(const QWidget &window, const QString &name, const QVariant &value) const
{
    QSettings s = store();
    s.beginGroup(group(window));
    s.setValue(name, value);
}

}  // namespace korva::widgets

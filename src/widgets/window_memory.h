#pragma once
// Where a window opens and what the user arranged in it, kept for each user
// between sessions: a window opens inside the free area of its screen (shrunk
// to it when it is larger, centred), or where the user left it when that still
// lies wholly on the screen; its grids keep their column widths; a window may
// keep a few values of its own (the last tab, the last company).

#include <QRect>
#include <QString>
#include <QVariant>

class QWidget;

namespace korva::widgets {

// The frame a window of `wanted` size takes on a screen whose free area is
// `available`: its own size where it fits, shrunk to the area where it does
// not (never below `minimum`), centred, its top-left corner always inside.
QRect fittedFrame(QSize wanted, QSize minimum, const QRect &available);

// Whether a frame remembered from an earlier session is worth restoring on
// `available`: wholly inside it (a screen may have gone, or got smaller).
bool restorable(const QRect &frame, const QRect &available);

class WindowMemory {
public:
    // Everything is kept under `user`, the ERP user of the session.
    explicit WindowMemory(QString user);

    // Puts `window` where it belongs on `available`: where it was left, or
    // fitted and centred. Its grids (GridView) take their remembered column
    // widths. Call before the window shows.
    void place(QWidget &window, const QRect &available) const;
    // Remembers the window's frame and its grids' column widths.
    void remember(const QWidget &window) const;

    QVariant value(const QWidget &window, const QString &key) const;
    void setValue(const QWidget &window, const QString &key, const QVariant &value) const;

private:
    QString group(const QWidget &window) const;
    QString user_;
};

// The frame a window has around its client area, or a usual one while the
// window system has not told it yet.
QMargins frameMargins(const QWidget &window);

}  // namespace korva::widgets

#pragma once
// How keys reach the windows of the module, in the order the ERP's users
// know: first the shortcuts of context menus, looked up from the focused
// control outwards (the control's own menu, then those of the controls that
// contain it, the window's last; the first enabled item with that shortcut
// wins), then the window's own look at the key before its controls see it.

#include <QMenu>
#include <functional>

class QKeyEvent;
class QWidget;

namespace korva::framework {

// Makes `menu` the context menu of `control` (shown on a right click) and its
// items' shortcuts active while the focus is in `control` or inside it. A
// right click on a grid inside `control` shows the menu with the grid's copy
// and export entries after its own items.
void setPopupMenu(QWidget *control, QMenu *menu);
QMenu *popupMenu(const QWidget *control);

// What a window does with a key before the focused control sees it; returns
// true when the key is used up. Runs after the menu shortcuts, guarded.
using KeyPreview = std::function<bool(QKeyEvent &key, QWidget &focused)>;
void setKeyPreview(QWidget *window, KeyPreview preview);

// The menu item that a key would click with the focus on `focused`, or null.
QAction *shortcutTarget(QWidget *focused, const QKeySequence &key);

}  // namespace korva::framework

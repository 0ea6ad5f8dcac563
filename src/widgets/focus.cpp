/*
 * Moves the keyboard focus under program control. One part hands over the focused editor's value
 * and then clears the focus; the other filters the application's key presses and turns Enter into
 * a step along the focus chain. Both start at the focused widget and climb its parents, because
 * the focus may sit on an inner part of the control that matters.
 */
#include "widgets/focus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "widgets/data_source.h"
#include "widgets/exit_control.h"

namespace korva::widgets {

void setActiveControlNone(QWidget *window)
{
    if (!window) return;
    QWidget *top = window->window();
    QWidget *focused = top->focusWidget();
    if (!focused) return;
    // The control may be a part of a composite (a combo's line edit, a grid's
    // cell editor): the one that owns the value is found upwards.
    for (QWidget *w = focused; w && w != top->parentWidget(); w = w->parentWidget()) {
        if (auto *control = dynamic_cast<ExitControl *>(w)) {
            // An exception from here skips clearFocus() below, so the focus stays put.
            control->leave();
            // clearFocus() would make the focused control run its exit a second time.
            if (w == focused) control->skipNextExit();
            break;
        }
        if (auto *pending = dynamic_cast<PendingInput *>(w)) {
            pending->commitInput();
            break;
        }
    }
    // Asked again, because an exit handler may have moved the focus.
    if (QWidget *still = top->focusWidget()) still->clearFocus();
}

QWidget *nextInTabOrder(QWidget *from)
{
    QWidget *top = from->window();
    // The chain is a ring, so coming back to `from` means nothing else qualified.
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (w->window() != top) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
        if (w->focusProxy() || !w->isEnabled() || !w->isVisibleTo(top)) continue;
        return w;
    }
    return nullptr;
}

EnterMovesFocus::EnterMovesFocus(QWidget *window) : QObject(window), window_(window)
{
    qApp->installEventFilter(this);
}

EnterMovesFocus::~EnterMovesFocus()
{
    qApp->removeEventFilter(this);
}

bool EnterMovesFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !window_) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // Enter on the number pad carries KeypadModifier, so that one is let through; Shift+Enter or
    // Ctrl+Enter is left to the control.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    QWidget *focused = QApplication::focusWidget();
    // Key events travel up the parents; act once, on the focused control.
    if (watched != focused || !focused || focused->window() != window_->window()) return false;
    for (QWidget *w = focused; w; w = w->parentWidget()) {
        if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)) {
            if (memoKeeps_) return false;
            break;
        }
        if (qobject_cast<QAbstractItemView *>(w)) {
            if (gridKeeps_) return false;
            break;
        }
    }
    if (QWidget *next = nextInTabOrder(focused)) next->setFocus(Qt::TabFocusReason);
    // The key is consumed even when there is no next control.
    return true;
}

}  // namespace korva::widgets

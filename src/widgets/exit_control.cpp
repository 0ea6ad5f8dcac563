#include "widgets/exit_control.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>

#include "widgets/guard.h"

namespace korva::widgets {

namespace {

// When an exit is refused the focus has already reached another control; that
// control only passes the focus back and must not run its own exit for it.
QPointer<QWidget> &passingThrough()
{
    static QPointer<QWidget> w;
    return w;
}

}  // namespace

void ExitControl::leave()
{
    commitPending();
    if (onExit) onExit(*self_);
}

void ExitControl::enteredFocus()
{
    // Any control but the one the focus is passing through ends the passage.
    if (passingThrough() != self_) passingThrough() = nullptr;
}

bool ExitControl::leftFocus(QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason: return false;  // the window lost focus, not the control
    default: break;
    }
    if (skipNext_) {
        skipNext_ = false;
        return true;
    }
    if (passingThrough() == self_) {
        passingThrough() = nullptr;
        return true;
    }
    QWidget *to = QApplication::focusWidget();
    if (to && self_->isAncestorOf(to)) return false;  // moving inside a composite control
    try {
        leave();
        return true;
    } catch (...) {
        passingThrough() = to;
        QPointer<QWidget> self = self_;
        QTimer::singleShot(0, self_, [self] {
            if (self) self->setFocus(Qt::OtherFocusReason);
        });
        reportException(std::current_exception());
        return false;
    }
}

}  // namespace korva::widgets

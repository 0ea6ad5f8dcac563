#pragma once
// Controls whose exit handler may refuse to let the focus go.

#include <QPointer>
#include <QWidget>
#include <functional>

class QFocusEvent;

namespace korva::widgets {

class ExitControl {
public:
    explicit ExitControl(QWidget *self) : self_(self) {}
    virtual ~ExitControl() = default;
    ExitControl(const ExitControl &) = delete;
    ExitControl &operator=(const ExitControl &) = delete;

    // Runs when the focus leaves for another control of the same window, after
    // the typed value has reached the field. Throwing refuses the exit: the
    // focus comes back and the typed value stays (an Abort is silent).
    std::function<void(QWidget &sender)> onExit;

    // Writes typed input to the field and runs the exit handler; exceptions
    // propagate. Used when the window itself takes the focus away.
    void leave();
    // The next loss of focus does not run the exit again (it already ran).
    void skipNextExit() { skipNext_ = true; }

    QWidget *widget() const { return self_; }

protected:
    // Writes typed input to the field; bound controls override it.
    virtual void commitPending() {}
    // Called by the controls' focus handlers; `leftFocus` returns true when
    // the exit went through, so that the control may show its display text.
    void enteredFocus();
    bool leftFocus(QFocusEvent *event);

private:
    QWidget *self_;
    bool skipNext_ = false;
};

}  // namespace korva::widgets

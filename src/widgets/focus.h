#pragma once
// Focus rules that windows share: taking the focus away so that the focused
// editor hands over its value (what a save does first), and Enter moving to
// the next control.

#include <QObject>
#include <QPointer>

class QWidget;

namespace korva::widgets {

// Makes the control focused in `window` write its pending value (a bound
// edit's text, a grid's open cell editor) and runs its exit handler, then
// leaves the window without a focused control. A refusal propagates as the
// exception the control threw, and the focus stays where it was.
void setActiveControlNone(QWidget *window);

// Turns Return and Enter into a move to the next control in tab order for
// every control of one window, before the control sees the key. Memos and
// grids may keep the key for themselves.
class EnterMovesFocus : public QObject {
    Q_OBJECT
public:
    explicit EnterMovesFocus(QWidget *window);
    ~EnterMovesFocus() override;

    void setMemoKeepsEnter(bool on) { memoKeeps_ = on; }
    void setGridKeepsEnter(bool on) { gridKeeps_ = on; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> window_;
    bool memoKeeps_ = true;
    bool gridKeeps_ = true;
};

// The next control that Tab would reach from `from` within its window, or null.
QWidget *nextInTabOrder(QWidget *from);

}  // namespace korva::widgets

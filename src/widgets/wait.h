#pragma once
// Signs of a long operation: the hourglass cursor and the please-wait overlay.
// Both are scopes, so they end on every path out of the operation.

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace korva::widgets {

// The hourglass for the lifetime of the object; nested scopes stack.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The translucent "Aguarde..." window laid over a window during a long statement.
class TF_Wait : public QWidget {
    Q_OBJECT
public:
    explicit TF_Wait(QWidget *owner = nullptr);
    QLabel *Label1;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormShow();
};

// The wait window that is showing, if any (one for the whole module).
TF_Wait *activeWaitWindow();

// Shows the wait window over `anchor` for the lifetime of the object: 20
// pixels below its top edge, as wide, 20 pixels shorter. A wait window that is
// already showing is used as it is and left to its creator.
class WaitScope {
public:
    WaitScope(QWidget *owner, QWidget *anchor);
    ~WaitScope();
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;
    TF_Wait *window() const { return window_; }

private:
    QPointer<TF_Wait> window_;
    bool owned_ = false;
};

}  // namespace korva::widgets

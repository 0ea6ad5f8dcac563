/*
 * Marks long work with an override cursor or an overlay window, each tied to a scope object. The
 * overlay is shared through one static pointer: the first WaitScope creates and shows the window,
 * scopes opened while it is visible borrow it, and the creator's destructor deletes it.
 */
#include "widgets/wait.h"

#include <QApplication>
#include <QFont>

namespace korva::widgets {

namespace {

// Returned by reference so that scopes can assign it. It turns null by itself if the window is
// destroyed with its owner.
QPointer<TF_Wait> &current()
{
    static QPointer<TF_Wait> w;
    return w;
}

}  // namespace

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

TF_Wait::TF_Wait(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("F_Wait"));
    setWindowOpacity(120.0 / 255.0);
    resize(862, 475);
    Label1 = new QLabel(QStringLiteral("Aguarde..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(64);
    font.setBold(true);
    Label1->setFont(font);
    QPalette p = Label1->palette();
    p.setColor(QPalette::WindowText, Qt::gray);
    Label1->setPalette(p);
    Label1->setGeometry(0, 202, width(), 83);
}

void TF_Wait::FormShow()
{
    Label1->setGeometry(0, 202, width(), 83);
    repaint();
}

void TF_Wait::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TF_Wait::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Label1->setGeometry(0, 202, width(), 83);
}

TF_Wait *activeWaitWindow()
{
    return current();
}

WaitScope::WaitScope(QWidget *owner, QWidget *anchor)
{
    if (current() && current()->isVisible()) {
        window_ = current();
        return;
    }
    window_ = new TF_Wait(owner);
    owned_ = true;
    current() = window_;
    if (anchor) {
        // A top-level window's geometry is already in screen coordinates, but a child's is
        // relative to its parent and must be mapped.
        const QPoint origin = anchor->isWindow() ? anchor->geometry().topLeft() : anchor->mapToGlobal(QPoint(0, 0));
        window_->setGeometry(origin.x(), origin.y() + 20, anchor->width(), anchor->height() - 20);
    }
    window_->show();
    // Paints at once, since the work that follows may keep the event loop from delivering a paint
    // event.
    window_->repaint();
}

WaitScope::~WaitScope()
{
    if (!owned_) return;
    // The owner may have deleted the window already; the pointer is then null and the delete does
    // nothing.
    delete window_.data();
    current() = nullptr;
}

}  // namespace korva::widgets

/*
 * Supplies the common look, placement and keyboard handling of the dialogs. For Enter, enterAction
 * picks an outcome from the focused control and the window's family, applyEnterRule carries it
 * out, and installEnterRule decides whether the window hears the key before its controls or after
 * them. The first showing of a dialog places it through sessionMemory and availableArea, and later
 * hidings store its position through the same memory. The single-record dialog adds an exit button
 * and a popup item that share one overridable handler.
 */
#include "framework/base_windows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include "framework/data_grid.h"
#include "framework/key_routing.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/focus.h"
#include "widgets/guard.h"
#include "widgets/window_memory.h"

namespace korva::framework {

namespace {

const QColor kNavy(0, 0, 128);

// A tool bar button laid out like the ERP's: picture 2 pixels from the top,
// caption right under it. The style's own layout puts wider margins round a
// picture-over-caption button, so that in the 30 pixels of a tool bar row the
// bottom of the caption is cut off.
class ToolBarButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        // Pressed or checked is tested before hover, because a button being pressed is normally
        // under the mouse too and must show the darker fill. A disabled button gets neither fill.
        if (isEnabled() && (isDown() || isChecked()))
            p.fillRect(rect(), QColor(208, 220, 239));
        else if (isEnabled() && underMouse())
            p.fillRect(rect(), QColor(232, 238, 247));
        const QSize is = iconSize();
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        // The picture is centred across and the caption takes what is left below it. For a
        // 14-pixel picture on a 70 by 30 button, x is (70 - 14) / 2 = 28, bottom() is 2 + 14 - 1 =
        // 15, and the caption starts at 16 with 30 - 15 - 1 = 14 pixels of height.
        const QRect iconRect((width() - is.width()) / 2, 2, is.width(), is.height());
        icon().paint(&p, iconRect, Qt::AlignCenter, mode);
        p.setFont(font());
        p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : palette().color(QPalette::Disabled, QPalette::ButtonText));
        const QRect textRect(0, iconRect.bottom() + 1, width(), height() - iconRect.bottom() - 1);
        // NoRole makes the style keep the pen set above instead of taking a colour from the
        // palette. TextShowMnemonic turns the "&" of a caption into an underline.
        style()->drawItemText(&p, textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, palette(), isEnabled(),
                              text(), QPalette::NoRole);
    }
};

QFrame *whitePanel(const QString &name, QWidget *parent)
{
    auto *p = new QFrame(parent);
    p->setObjectName(name);
    // A child widget does not paint its own background by default, so without this the white set
    // in the palette would not show.
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, Qt::white);
    p->setPalette(pal);
    return p;
}

bool isEnter(const QKeyEvent &key)
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
    // Enter on the numeric pad carries KeypadModifier, so that one is masked out. Any other
    // modifier, as in Shift+Enter or Ctrl+Enter, makes the key not count as Enter here.
    return (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Carries out the rule; true when the key is used up.
bool applyEnterRule(EnterVariant variant, QWidget *focused)
{
    switch (enterAction(variant, focused)) {
    case EnterAction::NextColumn:
        // enterAction tells only the kind of control, and the focus may be in a cell editor inside
        // the grid, so the grid itself is looked up again from the focused widget.
        for (QWidget *w = focused; w; w = w->parentWidget()) {
            if (auto *grid = qobject_cast<DataGrid *>(w)) {
                grid->selectNextColumn();
                break;
            }
        }
        return false;
    case EnterAction::LeaveToControl:
        return false;
    case EnterAction::NextControl:
        // The key counts as used even when there is no next control to go to.
        if (QWidget *next = widgets::nextInTabOrder(focused)) next->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

// A master grid window looks only at the keys its controls did not use.
class WindowEnterRule : public QObject {
public:
    WindowEnterRule(QWidget *window, EnterVariant variant) : QObject(window), variant_(variant)
    {
        // The rule is a child of the window and is destroyed with it. The filter sits on the
        // window alone: a key pressed in a control gets there only after that control has ignored
        // it and it has climbed through the parents.
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !isEnter(*static_cast<QKeyEvent *>(event))) return false;
        QWidget *focused = QApplication::focusWidget();
        if (!focused) return false;
        // The flag changes only when applyEnterRule returns, so if the move fails the key is not
        // reported as used.
        bool used = false;
        widgets::guarded([&] { used = applyEnterRule(variant_, focused); });
        return used;
    }

private:
    EnterVariant variant_;
};

}  // namespace

// Climbs from the focused widget and lets the first recognised control decide. The window itself
// is still examined, but the climb ends there, so a grid in the owner window never counts. With a
// null focus the loop does not run and the answer is NextControl.
EnterAction enterAction(EnterVariant variant, const QWidget *focused)
{
    // A grid's cell editor and a combo's line edit are parts of their control:
    // the control is found upwards.
    for (const QWidget *w = focused; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        // This must come before the GridView test below: a DataGrid is also a GridView and would
        // otherwise never step through its columns.
        if (qobject_cast<const DataGrid *>(w)) return EnterAction::NextColumn;
        // A memo keeps Enter in the SingleForm and DetailGrid families, where the window sees the
        // key first. In an EntryGrid window the key arrives only if the memo did not use it, so
        // the focus moves on.
        if (qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w))
            return variant == EnterVariant::EntryGrid ? EnterAction::NextControl : EnterAction::LeaveToControl;
        // Only the SingleForm family leaves Enter to such a grid; in the other two families the
        // focus goes to the next control.
        if (qobject_cast<const widgets::GridView *>(w))
            return variant == EnterVariant::SingleForm ? EnterAction::LeaveToControl : EnterAction::NextControl;
    }
    return EnterAction::NextControl;
}

void installEnterRule(QWidget *window, EnterVariant variant)
{
    // The event filter hears keys after the controls, the key preview below hears them before.
    // Using the wrong one would change who gets Enter first in a memo or a grid.
    if (variant == EnterVariant::EntryGrid) {
        new WindowEnterRule(window, variant);
        return;
    }
    // The variant is captured by value because the handler is kept after this function returns.
    // isEnter is tested first, so other keys never move the focus.
    setKeyPreview(window, [variant](QKeyEvent &key, QWidget &focused) {
        return isEnter(key) && applyEnterRule(variant, &focused);
    });
}

QToolBar *whiteToolBar(const QString &objectName, QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(objectName);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(14, 14));
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; spacing: 0px; padding: 0px; }"));
    return bar;
}

QToolButton *addToolButton(QToolBar *bar, const QString &objectName, const QString &caption, const QString &hint,
                           const QIcon &icon)
{
    QToolButton *b = createToolButton(bar, objectName, caption, hint, icon);
    bar->addWidget(b);
    return b;
}

QToolButton *createToolButton(QWidget *parent, const QString &objectName, const QString &caption, const QString &hint,
                              const QIcon &icon)
{
    auto *b = new ToolBarButton(parent);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The painting in ToolBarButton counts on this height: a smaller one cuts the caption, which
    // is drawn below the picture.
    b->setFixedSize(70, 30);
    // Tool bar buttons are clicked, never tabbed to: the focus stays on the data.
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = b->font();
    f.setBold(true);
    f.setPointSize(8);
    b->setFont(f);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, kNavy);
    b->setPalette(pal);
    return b;
}

// ---------------------------------------------------------------- TF_Global_Form5

TF_Global_Form5::TF_Global_Form5(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    resize(398, 210);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel_ToolBar = whitePanel(QStringLiteral("Panel_ToolBar"), this);
    // The 37 pixels are the 5 of the top panel, the 2 of the bevel and 30 for the row between
    // them, which is exactly the height of a tool button. Change one of these and the others must
    // follow.
    Panel_ToolBar->setFixedHeight(37);
    auto *bar = new QVBoxLayout(Panel_ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    Panel_TopToolBar = whitePanel(QStringLiteral("Panel_TopToolBar"), Panel_ToolBar);
    Panel_TopToolBar->setFixedHeight(5);
    bar->addWidget(Panel_TopToolBar);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Panel_Separator_1 = whitePanel(QStringLiteral("Panel_Separator_1"), Panel_ToolBar);
    Panel_Separator_1->setFixedWidth(1);
    row->addWidget(Panel_Separator_1);
    ToolBar1 = whiteToolBar(QStringLiteral("ToolBar1"), Panel_ToolBar);
    row->addWidget(ToolBar1, 1);
    bar->addLayout(row, 1);

    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    Bevel_Panel->setFixedHeight(2);
    bar->addWidget(Bevel_Panel);

    layout->addWidget(Panel_ToolBar);
    // On a screen smaller than the window the tool bar stays in view and the
    // controls below it scroll.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("clientScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The client area grows with the window, and scroll bars appear only when its contents need
    // more room than the view has.
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    // Created without a parent because setWidget below hands it over to the scroll area, which
    // then owns it.
    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("clientArea"));
    scroll->setWidget(client_);
    layout->addWidget(scroll, 1);
}

QRect availableArea(const QWidget &window)
{
    // The parent may be a control inside the owner, so its top-level window is taken.
    const QWidget *owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QScreen *screen = owner ? owner->screen() : window.screen();
    // Without a known screen the primary one is used, and without that a fixed 1024 by 768 area,
    // so callers always get a usable rectangle.
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void placeOnScreen(QWidget &window)
{
    sessionMemory().place(window, availableArea(window));
}

// Built anew on every call, so the user name is read at the moment a window is placed or
// remembered.
widgets::WindowMemory sessionMemory()
{
    // The session's ERP user, under whose name the windows are remembered.
    try {
        return widgets::WindowMemory(QString::fromStdString(session::dataBase().param("USER NAME")));
    } catch (const std::exception &) {
        // A user name that cannot be read must not keep a window from showing or hiding.
        return widgets::WindowMemory({});
    }
}

void TF_Global_Form5::showEvent(QShowEvent *event)
{
    if (!placed_) {
        placed_ = true;
        // Placed before the base handler runs, because QDialog centres a dialog over its parent if
        // nothing has moved it yet.
        placeOnScreen(*this);
    }
    QDialog::showEvent(event);
}

void TF_Global_Form5::hideEvent(QHideEvent *event)
{
    // A spontaneous hide comes from the window system, as when the window is minimised, and says
    // nothing about where the user left it.
    if (placed_ && !event->spontaneous()) sessionMemory().remember(*this);
    QDialog::hideEvent(event);
}

// ---------------------------------------------------------------- TF_Single_Form5

TF_Single_Form5::TF_Single_Form5(QWidget *owner) : TF_Global_Form5(owner)
{
    // setWindowFlags replaces the whole set, so the flags given by the base constructor are
    // repeated here with the minimise button added.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    B_Sair = addToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"),
                           toolIcon(ToolIcon::Exit));
    // The lambda makes a virtual call at the time of the click, so an override in a derived window
    // is reached although the connection is made in this constructor.
    connect(B_Sair, &QToolButton::clicked, this, widgets::guard([this] { B_SairClick(); }));

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = PopupMenu3->addAction(QStringLiteral("&Sair"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(Sair1, &QAction::triggered, this, widgets::guard([this] { Sair1Click(); }));
    setPopupMenu(this, PopupMenu3);

    installEnterRule(this, EnterVariant::SingleForm);
}

void TF_Single_Form5::B_SairClick()
{
    close();
}

void TF_Single_Form5::Sair1Click()
{
    // As a click of the button, so that a derived window's own handler runs.
    B_SairClick();
}

void TF_Single_Form5::showEvent(QShowEvent *event)
{
    // The base handler goes first so that FormShow finds the window already placed.
    TF_Global_Form5::showEvent(event);
    widgets::guarded([this] { FormShow(); });
}

}  // namespace korva::framework

#pragma once
// The windows every dialog of the module derives from: the white tool bar
// strip across the top, the window centred on the screen, and the keyboard
// of a dialog (Enter moves to the next field, Esc or "&Sair" closes).

#include <QDialog>
#include <QFrame>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "widgets/window_memory.h"

class QVBoxLayout;

namespace korva::framework {

// The three families of windows, each with its own variant of the Enter rule.
enum class EnterVariant {
    SingleForm,  // single-record dialogs: see every key first
    EntryGrid,   // master grid windows: see only the keys their controls leave alone
    DetailGrid   // detail grid windows: see every key first
};

// What Enter does with the focus on a control.
enum class EnterAction {
    NextColumn,   // a data grid selects its next column (the first after the last); the key goes on
    LeaveToControl,  // the control keeps the key (a memo's new line, a grid cell)
    NextControl   // the key is swallowed and the focus moves on in tab order
};

EnterAction enterAction(EnterVariant variant, const QWidget *focused);

// Gives `window` the Enter rule of its family.
void installEnterRule(QWidget *window, EnterVariant variant);

// A tool bar button as every window draws them: flat, 70 pixels wide, bold
// navy caption under its picture.
QToolButton *createToolButton(QWidget *parent, const QString &objectName, const QString &caption, const QString &hint,
                              const QIcon &icon);
// Such a button, appended to the bar.
QToolButton *addToolButton(QToolBar *bar, const QString &objectName, const QString &caption, const QString &hint,
                           const QIcon &icon);
// A white tool bar with no handle, for the top strip of a window.
QToolBar *whiteToolBar(const QString &objectName, QWidget *parent);

// What the windows remember for the session's ERP user.
widgets::WindowMemory sessionMemory();
// The free area of the screen a window belongs on: its owner's, or its own.
QRect availableArea(const QWidget &window);
// A window put on that area where the session last left it, fitted into it.
void placeOnScreen(QWidget &window);

// No behaviour of its own: the look shared by every window.
class TF_Global_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget *owner = nullptr);

    QFrame *Panel_ToolBar;
    QFrame *Panel_TopToolBar;
    QToolBar *ToolBar1;
    QFrame *Panel_Separator_1;
    QFrame *Bevel_Panel;

    // Where a derived window puts its own controls, below the tool bar.
    QWidget *clientArea() const { return client_; }
    QToolButton *addToolButton(const QString &objectName, const QString &caption, const QString &hint,
                               const QIcon &icon)
    {
        return framework::addToolButton(ToolBar1, objectName, caption, hint, icon);
    }

protected:
    // At its first showing the window goes where the user left it, or fitted
    // to its screen and centred; every hiding remembers where it is.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *client_;
    bool placed_ = false;
};

// The single-record dialog.
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget *owner = nullptr);

    QToolButton *B_Sair;
    QMenu *PopupMenu3;
    QAction *Sair1;

    // A derived window that replaces the exit runs its own handler for the
    // button, Esc and the menu alike.
    virtual void B_SairClick();
    void Sair1Click();

protected:
    // Runs every time the window is shown; derived windows call it first.
    virtual void FormShow() {}
    void showEvent(QShowEvent *event) override;
};

}  // namespace korva::framework

/*
 * Sends key presses to small windows to check where Enter takes the focus, and checks which role
 * each kind of control is given. The focus tests show and activate their window first, because
 * QApplication::focusWidget() reports a widget only while the application has an active window. A
 * control refuses to be left by throwing Abort from its exit handler.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/control_roles.h"
#include "widgets/data_controls.h"
#include "widgets/focus.h"
#include "widgets/grid_view.h"
#include "widgets/guard.h"
#include "widgets_fixture.h"

using namespace korva::widgets;

TEST(EnterMovesFocus, EnterGoesToTheNextControlUnlessAMemoOrGridKeepsIt)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new PlainEdit(&window);
    auto *hidden = new PlainEdit(&window);
    auto *disabled = new PlainEdit(&window);
    auto *memo = new DbMemo(&window);
    auto *label = new QLabel("Código", &window);
    auto *second = new PlainEdit(&window);
    // The controls are laid out in the order they were created, so the order on screen is also
    // Qt's default tab order.
    for (QWidget *w : std::initializer_list<QWidget *>{first, hidden, disabled, memo, label, second}) layout->addWidget(w);
    hidden->hide();
    disabled->setEnabled(false);
    auto *rule = new EnterMovesFocus(&window);
    korva::test::showActive(&window);

    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), memo) << "hidden and disabled controls are passed over";

    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), memo) << "a memo keeps Enter for a new line";

    // With the memo's exception off, Enter leaves it and passes over the label, which takes no
    // focus. Key_Enter is the keypad key and Key_Return the main one, and the rule has to answer
    // to both.
    rule->setMemoKeepsEnter(false);
    QTest::keyClick(memo, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), second);

    // Alt+Enter belongs to the window's shortcuts, not to the rule.
    QTest::keyClick(second, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), second);
}

TEST(EnterMovesFocus, AnExitThatRefusesKeepsTheFocus)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new PlainEdit(&window);
    auto *second = new PlainEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    new EnterMovesFocus(&window);
    // The Abort has to be caught inside the widgets' event handling, as nothing around keyClick
    // catches it here.
    first->onExit = [&](QWidget &) {
        if (first->text().isEmpty()) throw Abort();
    };
    korva::test::showActive(&window);
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    // Pending events run before the check, so a focus change still waiting in the queue would show
    // up in it.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClicks(first, "12");
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), second);
}

TEST(ControlRoles, EachControlClassHasItsRole)
{
    QWidget parent;
    // Declared after the parent so that it is destroyed first and leaves the parent's list of
    // children; in the other order the parent would delete an object on the stack.
    Grid grid(&parent);
    // The Grid and the view inside it must both answer with the grid role, since either may be the
    // widget at hand.
    const std::pair<QWidget *, ControlRole> cases[] = {
        {new PlainEdit(&parent), ControlRole::PlainEdit},
        {new DbEdit(&parent), ControlRole::DataEdit},
        {new DbDateEdit(&parent), ControlRole::DateEdit},
        {new DbMemo(&parent), ControlRole::OtherEdit},
        {new DbCheckBox(&parent), ControlRole::CheckBox},
        {new QCheckBox(&parent), ControlRole::CheckBox},
        {new QRadioButton(&parent), ControlRole::RadioButton},
        {new QPushButton(&parent), ControlRole::Button},
        {new QToolButton(&parent), ControlRole::Button},
        {new DbLookupComboBox(&parent), ControlRole::LookupCombo},
        {&grid, ControlRole::Grid},
        {grid.view(), ControlRole::Grid},
        {new DbLabel(&parent), ControlRole::None},
        {new QLabel(&parent), ControlRole::None},
        {new QLineEdit(&parent), ControlRole::None},  // e.g. the line edit inside a combo box
        {new QComboBox(&parent), ControlRole::None},
    };
    for (const auto &[w, role] : cases) EXPECT_EQ(controlRole(w), role) << w->metaObject()->className();
    // Plain and data edits are locked by making them read-only; a date edit is not.
    EXPECT_TRUE(locksAsReadOnly(ControlRole::PlainEdit));
    EXPECT_TRUE(locksAsReadOnly(ControlRole::DataEdit));
    EXPECT_FALSE(locksAsReadOnly(ControlRole::DateEdit));
}

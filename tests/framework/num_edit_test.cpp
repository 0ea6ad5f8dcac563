#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "framework/num_edit.h"

using namespace korva::framework;

namespace {

struct KeyCase {
    const char *name;
    QString text;
    int cursor;
    int selStart, selLen;
    QChar typed;
    int decimals;
    // expected
    NumEditKeyResult::Action action;
    bool beep;
    QString after;
    int afterCursor;
};

}  // namespace

TEST(NumEditKeys, FilterRules)
{
    const QChar sep = u',';
    const KeyCase cases[] = {
        {"digit typed", "12", 2, 0, 0, u'3', 2, NumEditKeyResult::Replace, false, "123", 3},
        {"full stop becomes the separator", "1", 1, 0, 0, u'.', 2, NumEditKeyResult::Replace, false, "1,", 2},
        {"comma is the separator", "1", 1, 0, 0, u',', 2, NumEditKeyResult::Replace, false, "1,", 2},
        {"letter refused", "1", 1, 0, 0, u'a', 2, NumEditKeyResult::Drop, true, "", 0},
        {"space refused", "1", 1, 0, 0, u' ', 2, NumEditKeyResult::Drop, true, "", 0},
        {"no separator without decimals", "1", 1, 0, 0, u',', 0, NumEditKeyResult::Drop, true, "", 0},
        {"second separator jumps after the first", "12,5", 1, 0, 0, u'.', 2, NumEditKeyResult::Replace, false, "12,5", 3},
        {"separator cuts digits beyond the decimals", "12345", 1, 0, 0, u',', 2, NumEditKeyResult::Replace, false, "1,23", 2},
        {"separator replaces a whole selection", "12,5", 0, 0, 4, u',', 2, NumEditKeyResult::Replace, false, ",", 1},
        {"digit at the end of full decimals refused", "1,50", 4, 0, 0, u'7', 2, NumEditKeyResult::Drop, true, "", 0},
        {"digit inside full decimals pushes the last out", "1,50", 2, 0, 0, u'7', 2, NumEditKeyResult::Replace, false, "1,75", 3},
        {"digit before the separator is free", "1,50", 1, 0, 0, u'7', 2, NumEditKeyResult::Replace, false, "17,50", 2},
        {"digit over a selection replaces it", "1,50", 0, 2, 2, u'9', 2, NumEditKeyResult::Replace, false, "1,9", 3},
        {"minus on zero does nothing", "0,00", 2, 0, 0, u'-', 2, NumEditKeyResult::Replace, false, "0,00", 2},
        {"minus makes a value negative", "12", 1, 0, 0, u'-', 2, NumEditKeyResult::Replace, false, "-12", 2},
        {"minus makes a negative value positive", "-12", 2, 0, 0, u'-', 2, NumEditKeyResult::Replace, false, "12", 1},
        {"minus over the whole text is typed", "12", 0, 0, 2, u'-', 2, NumEditKeyResult::Replace, false, "-", 1},
        {"nothing in front of the minus", "-12", 0, 0, 0, u'5', 2, NumEditKeyResult::Drop, true, "", 0},
        {"paste in front of the minus refused", "-12", 0, 0, 0, QChar(22), 2, NumEditKeyResult::Drop, true, "", 0},
        {"backspace is the edit's own", "12", 2, 0, 0, QChar(8), 2, NumEditKeyResult::PassThrough, false, "12", 2},
        {"copy is the edit's own", "1,50", 4, 0, 0, QChar(3), 2, NumEditKeyResult::PassThrough, false, "1,50", 4},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        const NumEditKeyResult r = numEditKey({c.text, c.cursor, c.selStart, c.selLen}, c.typed, c.decimals, sep);
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.beep, c.beep);
        if (c.action != NumEditKeyResult::Drop) {
            EXPECT_EQ(r.state.text, c.after);
            EXPECT_EQ(r.state.cursor, c.afterCursor);
        }
    }
}

TEST(NumEditKeys, ValueReading)
{
    const struct {
        QString text;
        QChar sep;
        double value;
    } cases[] = {
        {"1,5", u',', 1.5},
        {"-1.234,50", u',', -1234.5},
        {"abc", u',', 0},
        {"", u',', 0},
        {"-0,00", u',', 0},
        {"12-3", u',', 123},
        {"1,2,3", u',', 1.23},
        {"1.5", u'.', 1.5},
        {"1.5", u',', 15},
    };
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(numEditValue(c.text, c.sep), c.value) << c.text.toStdString();
}

namespace {

// A window with the control and a second field to move the focus to.
struct Form {
    QWidget window;
    TNumEdit *edit;
    QLineEdit *other;
    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new TNumEdit(&window);
        edit->setObjectName("edtAno");
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

}  // namespace

TEST(TNumEdit, TypingAndPaintingUnderCommaSeparator)
{
    Form f;
    ASSERT_EQ(f.edit->decimalSeparator(), QChar(u','));
    f.edit->setFocus();
    QTest::qWait(1);
    f.edit->clear();
    QTest::keyClicks(f.edit, "1.5");
    EXPECT_EQ(f.edit->text(), "1,5");
    f.edit->clear();
    QTest::keyClicks(f.edit, "1,5x");
    EXPECT_EQ(f.edit->text(), "1,5");
    f.other->setFocus();
    EXPECT_EQ(f.edit->displayText(), "1,50");

    f.edit->setValue(1234567.891);
    EXPECT_EQ(f.edit->text(), "1234567,89");
    EXPECT_EQ(f.edit->displayText(), "1.234.567,89");
    f.edit->setShowSeparator(false);
    EXPECT_EQ(f.edit->displayText(), "1234567,89");
    f.edit->setDecimals(0);
    EXPECT_EQ(f.edit->text(), "1234568");
    QTest::keyClicks(f.edit, ",");  // not focused: keys still go through the filter
    EXPECT_EQ(f.edit->text(), "1234568");

    f.edit->setText("edtAno");
    EXPECT_EQ(f.edit->Value(), 0) << "the component's own name reads as zero";
}

TEST(TNumEdit, RangeCheckKeepsTheFocus)
{
    Form f;
    int exits = 0, outOfRange = 0;
    f.edit->OnExit = [&](TNumEdit &) { ++exits; };
    f.edit->MinValue = 1980;
    f.edit->MaxValue = 9999;
    f.edit->setDecimals(0);
    f.edit->setFocus();
    QTest::qWait(1);
    f.edit->setValue(1900);
    f.other->setFocus();
    QTest::qWait(1);
    EXPECT_TRUE(f.edit->hasFocus());
    EXPECT_EQ(f.edit->selectedText(), "1900");
    EXPECT_EQ(exits, 0);

    f.edit->OnOutOfRange = [&](TNumEdit &) { ++outOfRange; };
    f.edit->setValue(10000);
    f.other->setFocus();
    EXPECT_EQ(outOfRange, 1);
    EXPECT_TRUE(f.edit->hasFocus());

    f.edit->setValue(2024);
    f.other->setFocus();
    EXPECT_TRUE(f.other->hasFocus());
    EXPECT_EQ(exits, 1);

    // Without bounds anything leaves.
    f.edit->MinValue = f.edit->MaxValue = 0;
    f.edit->setFocus();
    f.edit->setValue(-5);
    f.other->setFocus();
    EXPECT_EQ(exits, 2);
}

TEST(TNumEdit, ClickIntoTheUnfocusedControlSelectsAll)
{
    Form f;
    f.edit->setValue(42);
    f.other->setFocus();
    QTest::mouseClick(f.edit, Qt::LeftButton, {}, QPoint(5, f.edit->height() / 2));
    QTest::qWait(1);
    EXPECT_TRUE(f.edit->hasFocus());
    EXPECT_EQ(f.edit->selectedText(), "42,00");
}

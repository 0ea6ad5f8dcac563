/*
 * Drives data-bound controls with key strokes and focus changes, and checks both the text they
 * show and the field behind them. Typed text is written to the field when an edit is left, and
 * then the exit handler runs, which may still refuse by throwing; a refusal keeps the focus on the
 * edit. A check box or a bound combo writes its choice at once instead. In the other direction,
 * cursor moves and the closing of the dataset reach the controls through the data source. The
 * tests about leaving a control show the window first, because they depend on real focus changes.
 */
#include <QAbstractItemView>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "widgets/data_controls.h"
#include "widgets/focus.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"
#include "widgets_fixture.h"

using namespace korva::widgets;
using korva::data::DatasetState;
using korva::data::DateTime;
using korva::data::Query;
using korva::data::Value;

namespace {

// Puts an edit bound to VALOR next to a plain one, so that focusing the plain edit is what leaves
// the bound one.
class BoundControls : public korva::test::WidgetsDbTest {
protected:
    void SetUp() override
    {
        WidgetsDbTest::SetUp();
        q = dist();
        // The mask is written with a comma for thousands and a point for decimals, but the text
        // appears with the two swapped. The percent sign is only appended: 40 shows as "40,00 %",
        // not multiplied by 100.
        q->fieldByName("VALOR").setDisplayFormat("#,##0.00 %");
        source.setDataSet(q.get());
        auto *layout = new QVBoxLayout(&window);
        edit = new DbEdit(&window);
        edit->setDataSource(&source);
        edit->setDataField("VALOR");
        next = new PlainEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(next);
    }

    // Selects the old text first, so the keys replace it instead of adding to it. The focus stays
    // on the control, which leaves it to the test when and how the input is committed.
    void type(QLineEdit *w, const QString &text)
    {
        w->setFocus(Qt::TabFocusReason);
        w->selectAll();
        QTest::keyClicks(w, text);
    }

    // Destroyed in reverse order: the window with its child controls, then the data source, then
    // the query. Keep this order, so that no control outlives the source or the dataset it is
    // bound to.
    std::unique_ptr<Query> q;
    DataSource source;
    QWidget window;
    DbEdit *edit = nullptr;
    PlainEdit *next = nullptr;
};

}  // namespace

TEST_F(BoundControls, EditShowsTheMaskAndWritesTheTypedValueOnLeaving)
{
    korva::test::showActive(&window);
    // The mask is shown only while the edit does not have the focus, so the focus is put elsewhere
    // before the text is read.
    next->setFocus();
    EXPECT_EQ(edit->text(), "40,00 %");
    // The point groups thousands and the comma marks the decimals, so this text is read as 1234.5.
    type(edit, "1.234,5");
    EXPECT_EQ(q->state(), DatasetState::Edit) << "typing starts editing the row";
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 40) << "nothing is written before leaving";
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 1234.5);
    EXPECT_EQ(edit->text(), "1.234,50 %");
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->text(), "1234,5") << "the focused edit offers the plain number";

    q->next();
    EXPECT_EQ(q->state(), DatasetState::Browse) << "moving posted the row";
    EXPECT_EQ(edit->text(), "60") << "focused: the edit text of the new row";
}

TEST_F(BoundControls, InvalidTextIsRefusedAndKeptWithTheFocus)
{
    korva::test::showActive(&window);
    int nextExits = 0;
    next->onExit = [&](QWidget &) { ++nextExits; };
    // With the point as thousands separator "1.5" is malformed. It is refused rather than read as
    // 15 or as one and a half.
    type(edit, "1.5");
    next->setFocus(Qt::TabFocusReason);
    // Lets any focus change that is still queued happen before the checks look at where the focus
    // ended up.
    QApplication::processEvents();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'1.5' não é um número válido.");
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->text(), "1.5");
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 40);
    EXPECT_EQ(nextExits, 0) << "the control the focus only passed through runs no exit";

    // Once the value is valid the exit goes through.
    type(edit, "7");
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 7);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST_F(BoundControls, ExitHandlerCanRefuseSilently)
{
    korva::test::showActive(&window);
    int exits = 0;
    // The handler judges the field, not the text. It sees 150 only because the typed value is
    // written before the exit handler runs, so the order of these two steps matters to every
    // handler of this kind.
    edit->onExit = [&](QWidget &sender) {
        ++exits;
        EXPECT_EQ(&sender, edit);
        if (q->fieldByName("VALOR").asFloat() > 100) {
            showWarning("ATENÇÃO! Conta não cadastrada para essa empresa.");
            throw Abort();
        }
    };
    type(edit, "150");
    next->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(exits, 1);
    // Qt 6.4 compares "ÇÃ" in a char array wrongly: compare as QStrings.
    EXPECT_EQ(dialogs.lastText(), QString::fromUtf8("ATENÇÃO! Conta não cadastrada para essa empresa."));
    EXPECT_TRUE(errors.empty()) << "the silent abort reaches no handler";
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->text(), "150");

    // 90 is below the handler's limit of 100, so this second exit completes and the focus moves
    // on.
    type(edit, "90");
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST_F(BoundControls, ActiveControlNoneCommitsAndRunsTheExitOnce)
{
    korva::test::showActive(&window);
    int exits = 0;
    bool refuse = true;
    edit->onExit = [&](QWidget &) {
        ++exits;
        if (refuse) throw Abort();
    };
    type(edit, "75");
    // Here the handler's Abort reaches the caller, who can stop what it was about to do. When the
    // exit is caused by a plain focus change, as in the test above, the same exception is
    // absorbed.
    EXPECT_THROW(setActiveControlNone(&window), Abort);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(QApplication::focusWidget(), edit) << "a refusal keeps the focus";
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 75) << "the value reached the field before the check";

    refuse = false;
    type(edit, "80");
    setActiveControlNone(&window);
    // Clearing the focus also makes the edit lose it, which by itself would run the exit handler.
    // Events are processed before counting, so a second run would show as 3 instead of 2.
    QApplication::processEvents();
    EXPECT_EQ(exits, 2) << "the focus loss that follows does not run the exit again";
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 80);
    EXPECT_EQ(edit->text(), "80,00 %");
}

TEST_F(BoundControls, UpdateRecordFlushesTypedText)
{
    korva::test::showActive(&window);
    type(edit, "12,25");
    // The focus is still in the edit. updateRecord makes the control write its pending text
    // without being left, so that a post right after it includes what was just typed.
    source.updateRecord();
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 12.25);
    q->post();
    // Posting keeps the change among the cached updates, so it still counts as pending.
    EXPECT_TRUE(q->updatesPending());
}

TEST_F(BoundControls, ReadOnlyIsTheWindowsWishPlusWhatTheDatasetAllows)
{
    // Through the cast, QLineEdit's own non-virtual isReadOnly tells whether the widget accepts
    // typing now. Called on the DbEdit itself, isReadOnly tells what was asked for. The two differ
    // when nobody asked for read-only but the dataset does not allow editing.
    EXPECT_FALSE(static_cast<QLineEdit *>(edit)->isReadOnly());
    edit->setReadOnly(true);
    q->close();
    q->open();
    EXPECT_TRUE(edit->isReadOnly()) << "reopening keeps the wish";
    EXPECT_TRUE(static_cast<QLineEdit *>(edit)->isReadOnly());
    edit->setReadOnly(false);
    EXPECT_FALSE(static_cast<QLineEdit *>(edit)->isReadOnly());

    // Set through the base class, as a routine that knows only QLineEdit would.
    static_cast<QLineEdit *>(edit)->setReadOnly(true);
    // A change made through the base class is taken as the wish too, so both ways of asking agree
    // afterwards.
    EXPECT_TRUE(edit->isReadOnly());
    edit->setReadOnly(false);

    // A dataset without cached updates or update object cannot be typed into.
    auto list = tipos();
    DataSource listSource;
    listSource.setDataSet(list.get());
    DbEdit other;
    other.setDataSource(&listSource);
    other.setDataField("DESCRICAO");
    EXPECT_EQ(other.text(), "Custo");
    EXPECT_FALSE(other.isReadOnly());
    EXPECT_TRUE(static_cast<QLineEdit *>(&other)->isReadOnly());
    q->close();
    EXPECT_TRUE(static_cast<QLineEdit *>(edit)->isReadOnly()) << "a closed dataset cannot be typed into";
    EXPECT_EQ(edit->text(), "");
}

TEST_F(BoundControls, DateEditReadsDayMonthYear)
{
    auto *date = new DbDateEdit(&window);
    date->setDataSource(&source);
    date->setDataField("DATA");
    window.layout()->addWidget(date);
    korva::test::showActive(&window);
    EXPECT_EQ(date->text(), "31/01/2024");
    // The text has the shape of a date, but no February has 31 days, so it is refused on leaving.
    // 29/02/2024 is accepted below because 2024 is a leap year.
    type(date, "31/02/2024");
    next->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'31/02/2024' não é uma data válida: informe no formato dd/mm/aaaa.");
    EXPECT_EQ(QApplication::focusWidget(), date);
    type(date, "29/02/2024");
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(q->fieldByName("DATA").asDateTime(), DateTime::fromDate(2024, 2, 29));
    date->setFocus(Qt::TabFocusReason);
    date->selectAll();
    // Leaving an emptied date edit is no error: the field becomes null.
    QTest::keyClick(date, Qt::Key_Backspace);
    next->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(q->fieldByName("DATA").isNull());
}

TEST_F(BoundControls, DateEditTakesDigitsAndPlacesTheSlashes)
{
    auto *date = new DbDateEdit(&window);
    date->setDataSource(&source);
    date->setDataField("DATA");
    window.layout()->addWidget(date);
    korva::test::showActive(&window);
    // Each pair holds the keys typed and the text expected after them. A slash is placed only when
    // a further digit needs it, so "2902" gives "29/02" without one at the end. Characters other
    // than digits and slashes are dropped, so "2x9 0-2" counts as 2902.
    const std::pair<const char *, const char *> cases[] = {
        {"29022024", "29/02/2024"},
        {"1/2/2024", "01/02/2024"},  // a "/" after one digit closes the day or the month
        {"290220245", "29/02/2024"},  // nothing past the year
        {"2902", "29/02"},
        {"29/", "29/"},
        {"2x9 0-2", "29/02"},
    };
    for (const auto &[typed, shown] : cases) {
        type(date, typed);
        EXPECT_EQ(date->text(), shown) << typed;
    }
    // These keys show as "12/3". The first backspace takes the 3 and the second takes the slash,
    // so the user is never stuck behind a slash that was placed automatically.
    type(date, "123");
    QTest::keyClick(date, Qt::Key_Backspace);
    EXPECT_EQ(date->text(), "12/");
    QTest::keyClick(date, Qt::Key_Backspace);
    EXPECT_EQ(date->text(), "12") << "the slash goes with the digit after it";
    type(date, "01022024");
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(q->fieldByName("DATA").asDateTime(), DateTime::fromDate(2024, 2, 1));
}

// Typing stops at the column's length, in a bound edit and in a memo.
TEST_F(BoundControls, TextInputStopsAtTheColumnsLength)
{
    // These two controls are locals although the window is their parent. They are destroyed at the
    // end of the test, before the fixture's window, and leave its list of children then, so the
    // window does not delete them again.
    DbEdit unidade(&window);
    unidade.setDataSource(&source);
    unidade.setDataField("UNIDADE");
    DbMemo memo(&window);
    memo.setDataSource(&source);
    memo.setDataField("UNIDADE");
    window.layout()->addWidget(&unidade);
    window.layout()->addWidget(&memo);
    korva::test::showActive(&window);
    EXPECT_EQ(unidade.maxLength(), 40);
    // 32767 is the default limit of a QLineEdit, which binding to a numeric field leaves as it is.
    EXPECT_EQ(edit->maxLength(), 32767) << "a number has no length of its own";
    // 45 characters against a column of 40, so the last five must be dropped.
    const QString typed = QString(45, u'x');
    type(&unidade, typed);
    EXPECT_EQ(unidade.text(), QString(40, u'x'));
    // type() takes a QLineEdit, so the memo goes through the same steps by hand.
    memo.setFocus();
    memo.selectAll();
    QTest::keyClicks(&memo, typed);
    EXPECT_EQ(memo.toPlainText(), QString(40, u'x'));
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(q->fieldByName("UNIDADE").asText(), std::string(40, 'x'));
}

TEST_F(BoundControls, LabelMemoAndCheckBoxFollowTheRow)
{
    DbLabel label;
    label.setDataSource(&source);
    label.setDataField("VALOR");
    DbMemo memo;
    memo.setDataSource(&source);
    memo.setDataField("UNIDADE");
    DbCheckBox check;
    check.setDataSource(&source);
    check.setDataField("TIPO");
    // The first value stands for checked and the second for unchecked. The first row holds C, so
    // the box is clear; the second holds D, so it is ticked.
    check.setValues(Value("D"), Value("C"));
    EXPECT_EQ(label.text(), "40,00 %");
    EXPECT_EQ(memo.toPlainText(), "Frigorífico Norte");
    EXPECT_FALSE(check.isChecked());
    q->next();
    EXPECT_EQ(label.text(), "60,00 %");
    EXPECT_TRUE(check.isChecked());

    // A click needs no change of focus to take effect: it puts the row into edit and turns D into
    // C.
    check.click();
    EXPECT_EQ(q->state(), DatasetState::Edit);
    EXPECT_EQ(q->fieldByName("TIPO").asText(), "C");
    EXPECT_FALSE(check.isChecked());
    check.setReadOnly(true);
    check.click();
    EXPECT_EQ(q->fieldByName("TIPO").asText(), "C") << "a read-only check box changes nothing";

    memo.setPlainText("Unidade Leste");
    // The memo was never shown or focused, so there is no leaving that would write its text;
    // commitInput does it directly.
    memo.commitInput();
    EXPECT_EQ(q->fieldByName("UNIDADE").asText(), "Unidade Leste");
}

TEST_F(BoundControls, LookupComboChoosesTheListRowBeforeAnnouncingTheClose)
{
    // A second query serves as the list, because choosing an entry moves the list's cursor and
    // must not move the row in q.
    auto list = dist();
    DataSource listSource;
    listSource.setDataSet(list.get());
    auto *combo = new DbLookupComboBox(&window);
    combo->setListSource(&listSource);
    combo->setKeyField("ID");
    combo->setListField("UNIDADE");
    window.layout()->addWidget(combo);
    ASSERT_EQ(combo->count(), 5);

    // Key 3 is in the third row, which is record 2 because records are counted from 0.
    combo->setKeyValue(Value(3.0));
    EXPECT_EQ(combo->currentText(), "Abatedouro Sul");
    EXPECT_EQ(list->recNo(), 2) << "setting the key moves the list";
    EXPECT_EQ(combo->keyValue(), Value(3.0));

    korva::test::showActive(&window);
    std::vector<double> keysAtClose;
    QSignalSpy chosen(combo, &DbLookupComboBox::keyChosen);
    // Records the list's ID at the moment of the signal. If the list were moved only after
    // closedUp, this would hold the old key 3 instead of 4.
    QObject::connect(combo, &DbLookupComboBox::closedUp, combo,
                     [&] { keysAtClose.push_back(list->fieldByName("ID").asFloat()); });
    combo->setFocus();
    combo->showPopup();
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    ASSERT_EQ(keysAtClose.size(), 1u);
    EXPECT_EQ(keysAtClose[0], 4) << "whoever reacts to the close sees the chosen row";
    EXPECT_EQ(chosen.count(), 1);

    // Closing without a new choice announces the close, not a choice.
    combo->showPopup();
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(keysAtClose.size(), 2u);
    // Hiding the control (a tab change, the window closing) is no close-up.
    combo->hide();
    QApplication::processEvents();
    EXPECT_EQ(keysAtClose.size(), 2u);
    EXPECT_EQ(chosen.count(), 1);
}

TEST_F(BoundControls, BoundLookupComboWritesTheKeyAtOnce)
{
    auto list = tipos();
    DataSource listSource;
    listSource.setDataSet(list.get());
    auto *combo = new DbLookupComboBox(&window);
    combo->setListSource(&listSource);
    combo->setKeyField("CODIGO");
    combo->setListField("DESCRICAO");
    combo->setDataSource(&source);
    combo->setDataField("TIPO");
    window.layout()->addWidget(combo);
    korva::test::showActive(&window);
    EXPECT_EQ(combo->currentText(), "Custo");
    combo->setFocus();
    // The popup stays closed: the key steps from "Custo" to the next entry, and its code D is in
    // the field while the combo still has the focus.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(q->state(), DatasetState::Edit);
    EXPECT_EQ(q->fieldByName("TIPO").asText(), "D");

    q->post();
    q->moveTo(3);
    EXPECT_EQ(combo->currentIndex(), -1) << "a row without a key shows nothing";
    combo->setReadOnly(true);
    // On a read-only combo the key must neither write a value nor put the row into edit, hence the
    // check of the state as well.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_TRUE(q->fieldByName("TIPO").isNull());
    EXPECT_EQ(q->state(), DatasetState::Browse);
}

TEST_F(BoundControls, DataSourcesShareADatasetAndSurviveIt)
{
    int foreign = 0;
    auto other = dist();
    // The query has a single listener, which a data source takes over when it is attached. It has
    // to pass events on to the one it found, or this counter would stop.
    other->listener = [&](Query &, const korva::data::DatasetEvent &) { ++foreign; };
    {
        DataSource a, b;
        a.setDataSet(other.get());
        b.setDataSet(other.get());
        QSignalSpy sa(&a, &DataSource::cursorMoved), sb(&b, &DataSource::cursorMoved);
        other->next();
        EXPECT_EQ(sa.count(), 1);
        EXPECT_EQ(sb.count(), 1);
        EXPECT_EQ(foreign, 1) << "a listener that was there before still hears";
    }
    // Both data sources are gone, so the original listener must be back in place and count this
    // move exactly once.
    other->next();
    EXPECT_EQ(foreign, 2) << "the last data source gives the listener back";

    DataSource orphan;
    DbEdit orphanEdit;
    orphanEdit.setDataSource(&orphan);
    orphanEdit.setDataField("UNIDADE");
    // The dataset arrives last, after the edit was bound to a source without one, and the edit has
    // to pick up its text then. Two moves from the first row have led to the third, "Abatedouro
    // Sul".
    orphan.setDataSet(other.get());
    EXPECT_EQ(orphanEdit.text(), "Abatedouro Sul");
    other.reset();
    EXPECT_EQ(orphan.dataSet(), nullptr) << "the data source knows its dataset is gone";
    EXPECT_FALSE(orphan.isActive());
    // Binding to another field makes the control look at its source again. It finds no dataset and
    // shows nothing, instead of reaching into the destroyed query.
    orphanEdit.setDataField("VALOR");
    EXPECT_EQ(orphanEdit.text(), "");
}

/*
 * Controls that show and edit a field of a dataset, plus a plain edit that shares their focus
 * handling. Each bound control gives its FieldLink a callback to refresh(), which loads the
 * field's value. Text controls mark typing with dirty_, ask the link to begin editing and write
 * the field later, in commitInput(); they register with their DataSource as pending input for
 * this. The check box and the lookup combo write as soon as the user acts. Flags such as
 * beginningEdit_ and loading_ keep refreshes and the user's changes from overwriting each other.
 */
#include "widgets/data_controls.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/guard.h"
#include "widgets/locale_format.h"

namespace korva::widgets {

// Null matches only null. Integer and Float compare by number, so an Integer 3 matches a Float
// 3.0; other pairs compare by their text.
bool sameKey(const data::Value &a, const data::Value &b)
{
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    auto numeric = [](const data::Value &v) {
        return v.type() == data::ValueType::Float || v.type() == data::ValueType::Integer;
    };
    if (numeric(a) && numeric(b)) return a.toFloat() == b.toFloat();
    return a.toText() == b.toText();
}

namespace {

bool isNumeric(const data::Field &f)
{
    return f.type() == data::FieldType::Float || f.type() == data::FieldType::Integer;
}

// Typing stops where the database's column ends, instead of the database
// refusing the row later.
int typingLimit(const data::Field *f)
{
    // 0 stands for no limit, given for a missing field, one that is not text, or one without a
    // size.
    return f && f->type() == data::FieldType::Text && f->size() > 0 ? f->size() : 0;
}

}  // namespace

// ---------------------------------------------------------------- PlainEdit

PlainEdit::PlainEdit(QWidget *parent) : QLineEdit(parent), ExitControl(this) {}

void PlainEdit::focusInEvent(QFocusEvent *event)
{
    enteredFocus();
    QLineEdit::focusInEvent(event);
}

void PlainEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    leftFocus(event);
}

// ---------------------------------------------------------------- BoundLineEdit

BoundLineEdit::BoundLineEdit(QWidget *parent)
    : QLineEdit(parent), ExitControl(this), link_(new FieldLink(this, [this] { refresh(); }))
{
    // textEdited fires for the user's typing but not for setText, so refresh() does not mark the
    // edit dirty.
    connect(this, &QLineEdit::textEdited, this, [this] { userEdited(); });
    applyReadOnly();
}

BoundLineEdit::~BoundLineEdit()
{
    // The source was given a plain pointer to this edit, which must not outlive it.
    if (DataSource *s = link_->dataSource()) s->removePendingInput(this);
}

void BoundLineEdit::setDataSource(DataSource *source)
{
    // Leaves the old source before the link forgets it. Setting the same source again removes and
    // adds the edit, so it stays registered once.
    if (DataSource *old = link_->dataSource()) old->removePendingInput(this);
    link_->setDataSource(source);
    if (source) source->addPendingInput(this);
}

void BoundLineEdit::setDataField(const QString &name)
{
    link_->setFieldName(name);
}

void BoundLineEdit::setReadOnly(bool on)
{
    readOnly_ = on;
    applyReadOnly();
}

// The edit is writable only when neither the owner's wish (readOnly_) nor the field forbids it.
// QLineEdit sends ReadOnlyChange from within this call, and settingReadOnly_ keeps changeEvent
// from taking the combined result for the owner's wish.
void BoundLineEdit::applyReadOnly()
{
    settingReadOnly_ = true;
    QLineEdit::setReadOnly(readOnly_ || !link_->canModify());
    settingReadOnly_ = false;
}

void BoundLineEdit::changeEvent(QEvent *event)
{
    // Someone set the read-only flag through QLineEdit: take it as the wish.
    if (event->type() == QEvent::ReadOnlyChange && !settingReadOnly_) {
        readOnly_ = QLineEdit::isReadOnly();
        // Combines the new wish with the field's state again: setReadOnly(false) through a
        // QLineEdit pointer clears readOnly_, but an edit whose field cannot be modified goes
        // straight back to read-only.
        applyReadOnly();
    }
    QLineEdit::changeEvent(event);
}

QString BoundLineEdit::textOf(const data::Value &value, bool editing) const
{
    if (editing) return editText(value);
    const data::Field *f = field();
    return widgets::displayText(value, f ? std::string_view(f->displayFormat()) : std::string_view());
}

// Used by commitInput() to turn the text into a value; DbDateEdit overrides it. It may throw on
// input it cannot read.
data::Value BoundLineEdit::valueOf(const QString &text, const data::Field &field) const
{
    return parseInput(text, field.type());
}

void BoundLineEdit::refresh()
{
    // The dataset entering edit state because of the user's own typing must
    // not throw that typing away.
    if (beginningEdit_) {
        applyReadOnly();
        return;
    }
    dirty_ = false;
    const data::Field *f = field();
    const int limit = typingLimit(f);
    // Set before the text, because setText cuts to the maximum in force and a shorter limit left
    // by another field would truncate the new value.
    setMaxLength(limit > 0 ? limit : kNoLimit);
    setText(f ? textOf(f->value(), hasFocus()) : QString());
    setAlignment(f && isNumeric(*f) ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    setModified(false);
    applyReadOnly();
}

// Runs on each keystroke. The first one puts the dataset into edit state; the refresh this may set
// off sees beginningEdit_ and leaves the text alone. If editing is refused, the flag is already
// down, so refresh() really restores the field's value and clears dirty_.
void BoundLineEdit::userEdited()
{
    dirty_ = true;
    if (link_->isEditing()) return;
    beginningEdit_ = true;
    const bool ok = link_->beginEdit();
    beginningEdit_ = false;
    if (!ok) refresh();
}

void BoundLineEdit::commitInput()
{
    if (!dirty_) return;
    data::Field *f = field();
    if (!f) {
        dirty_ = false;
        return;
    }
    // Converted before edit(): if the text cannot be read, the exception leaves dirty_ set and the
    // dataset untouched, and a refresh caused by edit() can no longer change what gets stored.
    const data::Value v = valueOf(text(), *f);
    dataSource()->edit();
    // Cleared first, so a commitInput() reached again during setValue does nothing; set again when
    // the field refuses, so the typed text still counts as pending.
    dirty_ = false;
    try {
        f->setValue(v);
    } catch (...) {
        dirty_ = true;
        throw;
    }
}

void BoundLineEdit::focusInEvent(QFocusEvent *event)
{
    enteredFocus();
    // Swaps the display format for the editing form, unless uncommitted typing is there. It comes
    // before QLineEdit's handler, which selects the text on keyboard focus; a later setText would
    // drop that selection.
    if (!dirty_) {
        if (const data::Field *f = field()) setText(textOf(f->value(), true));
    }
    QLineEdit::focusInEvent(event);
}

void BoundLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Goes back to the display format only when leftFocus() agrees and nothing is uncommitted;
    // otherwise the typed text stays visible.
    if (leftFocus(event) && !dirty_) {
        if (const data::Field *f = field()) setText(textOf(f->value(), false));
    }
}

void BoundLineEdit::keyPressEvent(QKeyEvent *event)
{
    // Esc first gives the field's value back, as typed text is not yet saved.
    if (event->key() == Qt::Key_Escape && dirty_) {
        // This also clears dirty_, so a second Esc takes the normal route below.
        refresh();
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

DbEdit::DbEdit(QWidget *parent) : BoundLineEdit(parent) {}

// ---------------------------------------------------------------- DbDateEdit

namespace {

// What is typed into a date edit, as dd/mm/yyyy: digits fill the day, the
// month and the year, and the "/" appears as the next part begins. A "/"
// typed after one digit closes that part ("1/" gives "01/"). Everything else
// is dropped. Reformatting the result gives it back unchanged.
QString placeDateSeparators(const QString &typed, int &cursor)
{
    constexpr int kDigits[] = {2, 2, 4};
    // Starts with one empty part and never grows beyond three, which keeps the index into kDigits
    // in range.
    QStringList parts(QString{});
    int digitsBeforeCursor = 0;
    for (int i = 0; i < typed.size(); ++i) {
        const QChar c = typed[i];
        const bool beforeCursor = i < cursor;
        if (c.isDigit()) {
            // The current part is full, so this digit opens the next one: "3112" becomes "31/12".
            // Digits after a full year are dropped.
            if (parts.back().size() == kDigits[parts.size() - 1]) {
                if (parts.size() == 3) continue;
                parts.append(QString());
            }
            parts.back() += c;
            if (beforeCursor) ++digitsBeforeCursor;
        } else if (c == u'/' && parts.size() < 3 && !parts.back().isEmpty()) {
            // The added zero counts as a digit before the cursor, so that the cursor lands after
            // the digit typed and not inside the padded pair.
            if (parts.back().size() == 1) {
                parts.back().prepend(u'0');
                if (beforeCursor) ++digitsBeforeCursor;
            }
            parts.append(QString());
        }
    }
    const QString text = parts.join(u'/');
    if (cursor >= typed.size()) {
        cursor = static_cast<int>(text.size());
    } else {
        // Puts the cursor after as many digits as it had before it, whatever separators were
        // added. With "3112" and the cursor at 3, three digits precede it; in "31/12" the third
        // digit ends at 4, so the cursor goes there, still between the 1 and the 2.
        int at = 0;
        for (int seen = 0; at < text.size() && seen < digitsBeforeCursor; ++at)
            if (text[at].isDigit()) ++seen;
        cursor = at;
    }
    return text;
}

}  // namespace

DbDateEdit::DbDateEdit(QWidget *parent) : BoundLineEdit(parent)
{
    QAction *pick = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(pick, &QAction::triggered, this, guard([this] { pickDate(); }));
    setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    // Connected after the base class's handler, so userEdited() runs first. setText does not emit
    // textEdited, so the correction does not call this again.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &typed) {
        int cursor = cursorPosition();
        const QString text = placeDateSeparators(typed, cursor);
        if (text == typed) return;
        setText(text);
        setCursorPosition(cursor);
    });
}

// Blank text clears the field to null; other text goes to parseDate, which can throw InputError.
data::Value DbDateEdit::valueOf(const QString &text, const data::Field &) const
{
    if (text.trimmed().isEmpty()) return data::Value();
    return data::Value(parseDate(text));
}

void DbDateEdit::pickDate()
{
    // Asks QLineEdit for the combined state, so a field that cannot be modified blocks the
    // calendar as well as readOnly_ does.
    if (QLineEdit::isReadOnly()) return;
    auto *popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *calendar = new QCalendarWidget(popup);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(calendar);
    // Text that is no date yet, such as a half-typed one, leaves the calendar on its own default
    // day.
    try {
        const data::DateTime d = parseDate(text());
        int y, m, day, h, mi, s, ms;
        d.toParts(y, m, day, h, mi, s, ms);
        calendar->setSelectedDate(QDate(y, m, day));
    } catch (const InputError &) {
    }
    connect(calendar, &QCalendarWidget::clicked, this, guard([this, popup](QDate date) {
        setText(date.toString(QStringLiteral("dd/MM/yyyy")));
        // setText alone would leave the choice unnoticed; emitting textEdited sends it through
        // userEdited() like typing, so it is marked dirty and the dataset enters edit state.
        Q_EMIT textEdited(text());
        popup->close();
    }));
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

// ---------------------------------------------------------------- DbLabel

DbLabel::DbLabel(QWidget *parent) : QLabel(parent), link_(new FieldLink(this, [this] { refresh(); })) {}

void DbLabel::refresh()
{
    const data::Field *f = link_->field();
    setText(f ? displayText(f->value(), f->displayFormat()) : QString());
}

// ---------------------------------------------------------------- DbMemo

DbMemo::DbMemo(QWidget *parent)
    : QPlainTextEdit(parent), ExitControl(this), link_(new FieldLink(this, [this] { refresh(); }))
{
    // Unlike textEdited, textChanged also fires for changes made by code, so loading_ has to tell
    // those apart from the user's.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (loading_) return;
        keepWithinLimit();
        dirty_ = true;
        if (link_->isEditing()) return;
        // Plays the part beginningEdit_ has in BoundLineEdit: a refresh during beginEdit() only
        // updates the read-only state and keeps the typed text. It must be down again before the
        // refresh() that undoes a refused edit.
        loading_ = true;
        const bool ok = link_->beginEdit();
        loading_ = false;
        if (!ok) refresh();
    });
    applyReadOnly();
}

DbMemo::~DbMemo()
{
    if (DataSource *s = link_->dataSource()) s->removePendingInput(this);
}

void DbMemo::setDataSource(DataSource *source)
{
    if (DataSource *old = link_->dataSource()) old->removePendingInput(this);
    link_->setDataSource(source);
    if (source) source->addPendingInput(this);
}

void DbMemo::setReadOnly(bool on)
{
    readOnly_ = on;
    applyReadOnly();
}

void DbMemo::applyReadOnly()
{
    QPlainTextEdit::setReadOnly(readOnly_ || !link_->canModify());
}

void DbMemo::refresh()
{
    if (loading_) {
        applyReadOnly();
        return;
    }
    // Covers setPlainText, whose textChanged would otherwise mark the loaded value as typed and
    // start an edit.
    loading_ = true;
    const data::Field *f = link_->field();
    setPlainText(f ? QString::fromStdString(f->value().toText()) : QString());
    loading_ = false;
    dirty_ = false;
    applyReadOnly();
}

// QPlainTextEdit has no maximum length of its own, so the excess is removed after the fact. With a
// limit of 10, pasting "12345" after the "abc" of "abcdefgh" gives 13 characters and the cursor at
// 8; the 3 before it go, leaving "abc12defgh".
void DbMemo::keepWithinLimit()
{
    const int limit = typingLimit(link_->field());
    const int excess = limit > 0 ? static_cast<int>(toPlainText().size()) - limit : 0;
    if (excess <= 0) return;
    // What was typed or pasted last ends at the cursor: that is what goes.
    QTextCursor cursor = textCursor();
    // With fewer characters before the cursor than must go, the end of the text is cut instead, so
    // the start of the selection is never negative.
    const int end = cursor.position() >= excess ? cursor.position() : static_cast<int>(toPlainText().size());
    cursor.setPosition(end - excess);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Fires textChanged again; that nested call finds the text within the limit, so it goes no
    // deeper.
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void DbMemo::commitInput()
{
    if (!dirty_) return;
    data::Field *f = link_->field();
    if (!f) {
        dirty_ = false;
        return;
    }
    link_->dataSource()->edit();
    // Set again if the field refuses the value, so the text remains pending.
    dirty_ = false;
    try {
        f->setValue(data::Value(toPlainText().toStdString()));
    } catch (...) {
        dirty_ = true;
        throw;
    }
}

void DbMemo::focusInEvent(QFocusEvent *event)
{
    enteredFocus();
    QPlainTextEdit::focusInEvent(event);
}

void DbMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    leftFocus(event);
}

// ---------------------------------------------------------------- DbCheckBox

DbCheckBox::DbCheckBox(QWidget *parent)
    : QCheckBox(parent), ExitControl(this), link_(new FieldLink(this, [this] { refresh(); }))
{
}

void DbCheckBox::setValues(data::Value checked, data::Value unchecked)
{
    checked_ = std::move(checked);
    unchecked_ = std::move(unchecked);
    refresh();
}

void DbCheckBox::refresh()
{
    const data::Field *f = link_->field();
    // A value that does not match checked_ shows as unchecked, even when it differs from
    // unchecked_ too; so does a missing field.
    setCheckState(f && sameKey(f->value(), checked_) ? Qt::Checked : Qt::Unchecked);
}

// Qt calls this on a click to move the box to its next state. Here the opposite value is written
// to the field, and the box follows the field.
void DbCheckBox::nextCheckState()
{
    if (readOnly_ || !link_->canModify()) return;
    guarded([&] {
        link_->dataSource()->edit();
        link_->field()->setValue(checkState() == Qt::Checked ? unchecked_ : checked_);
    });
    // Reads the field back, so the box shows what it holds and not the state that was aimed for.
    refresh();
}

void DbCheckBox::focusInEvent(QFocusEvent *event)
{
    enteredFocus();
    QCheckBox::focusInEvent(event);
}

void DbCheckBox::focusOutEvent(QFocusEvent *event)
{
    QCheckBox::focusOutEvent(event);
    leftFocus(event);
}

// ---------------------------------------------------------------- DbLookupComboBox

DbLookupComboBox::DbLookupComboBox(QWidget *parent)
    : QComboBox(parent), ExitControl(this), link_(new FieldLink(this, [this] { refresh(); }))
{
    // activated comes only from the user's choice, so setCurrentIndex in the methods below does
    // not lead to chosen().
    connect(this, &QComboBox::activated, this, [this](int index) { chosen(index); });
}

void DbLookupComboBox::setListSource(DataSource *source)
{
    // Drops the old list's signals, or it would go on reloading this combo.
    if (list_) disconnect(list_, nullptr, this, nullptr);
    list_ = source;
    if (list_) {
        auto reload = [this] { reloadList(); };
        connect(list_, &DataSource::reset, this, reload);
        connect(list_, &DataSource::rowInserted, this, reload);
        connect(list_, &DataSource::rowRemoved, this, reload);
        connect(list_, &DataSource::rowChanged, this, reload);
    }
    reloadList();
}

void DbLookupComboBox::setKeyField(const QString &name)
{
    keyField_ = name;
    reloadList();
}

void DbLookupComboBox::setListField(const QString &name)
{
    listField_ = name;
    reloadList();
}

// Rebuilds items and keys_ together. Item i, keys_[i] and row i of the list's query must stay the
// same record, as setKeyValue() and chosen() use one index for all three. A closed query, or a key
// or list field that is unset or not found, leaves the list empty.
void DbLookupComboBox::reloadList()
{
    // Read before clear() loses the selection. An unbound combo finds its key again even if the
    // row has moved: with key 20 at index 1 of {10, 20}, a reload to {5, 10, 20} selects index 2.
    const data::Value shown = keyValue();
    loading_ = true;
    clear();
    keys_.clear();
    guarded([&] {
        data::Query *q = list_ ? list_->dataSet() : nullptr;
        if (!q || !q->isOpen() || keyField_.isEmpty() || listField_.isEmpty()) return;
        const data::Field *key = q->findField(keyField_.toStdString());
        const data::Field *text = q->findField(listField_.toStdString());
        if (!key || !text) return;
        keys_.reserve(static_cast<std::size_t>(q->recordCount()));
        for (int r = 0; r < q->recordCount(); ++r) {
            keys_.push_back(q->valueAt(r, key->index()));
            addItem(displayText(q->valueAt(r, text->index()), text->displayFormat()));
        }
    });
    // Must be down before refresh(), which returns at once while it is set.
    loading_ = false;
    if (link_->field()) {
        refresh();
    } else {
        setCurrentIndex(indexOfKey(shown));
        applied_ = currentIndex();
    }
}

// Gives the first match when keys repeat, and -1 (nothing selected) for a null key or one not in
// the list.
int DbLookupComboBox::indexOfKey(const data::Value &key) const
{
    if (key.isNull()) return -1;
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (sameKey(keys_[i], key)) return static_cast<int>(i);
    return -1;
}

void DbLookupComboBox::refresh()
{
    if (loading_) return;
    if (const data::Field *f = link_->field()) {
        setCurrentIndex(indexOfKey(f->value()));
        // applied_ holds the last index shown or accepted. Qt has already changed currentIndex()
        // when chosen() runs, so this is what a refused choice goes back to.
        applied_ = currentIndex();
    }
}

data::Value DbLookupComboBox::keyValue() const
{
    const int i = currentIndex();
    return i >= 0 && i < static_cast<int>(keys_.size()) ? keys_[static_cast<std::size_t>(i)] : data::Value();
}

// Selects by code: the list's query moves to the row, but the bound field is not written and
// keyChosen is not emitted. An unknown key clears the selection and leaves the query where it is.
void DbLookupComboBox::setKeyValue(const data::Value &key)
{
    const int i = indexOfKey(key);
    setCurrentIndex(i);
    applied_ = i;
    data::Query *q = list_ ? list_->dataSet() : nullptr;
    if (i >= 0 && q && q->isOpen() && i < q->recordCount()) q->moveTo(i);
}

void DbLookupComboBox::chosen(int index)
{
    if (!loading_ && index != applied_ && index >= 0 && index < static_cast<int>(keys_.size())) {
        // Copied because setting the field can lead to refresh(), which overwrites applied_.
        const int before = applied_;
        bool done = false;
        guarded([&] {
            // An early return from here on leaves `done` false, and the previous item is shown
            // again.
            if (readOnly_) return;
            if (data::Field *f = link_->field()) {
                if (!link_->canModify()) return;
                link_->dataSource()->edit();
                f->setValue(keys_[static_cast<std::size_t>(index)]);
            }
            data::Query *q = list_ ? list_->dataSet() : nullptr;
            // Brings the list's query to the chosen row, for bound and unbound combos alike; no
            // move is made when it is already there.
            if (q && q->isOpen() && index < q->recordCount() && q->recNo() != index) q->moveTo(index);
            done = true;
        });
        if (done) {
            applied_ = index;
            Q_EMIT keyChosen();
        } else {
            // Refused: show what was shown before.
            setCurrentIndex(before);
        }
    }
    // Also reached when the same item was picked again, so the close is announced without a
    // keyChosen.
    announceClose();
}

// Called by both chosen() and the timer of hidePopup(); whichever comes first clears
// closePending_, so one closing of the list emits closedUp once.
void DbLookupComboBox::announceClose()
{
    if (!closePending_) return;
    closePending_ = false;
    Q_EMIT closedUp();
}

void DbLookupComboBox::showPopup()
{
    if (readOnly_) return;
    QComboBox::showPopup();
    popupOpen_ = true;
}

void DbLookupComboBox::hidePopup()
{
    // Qt also calls this whenever the combo box hides; only a list that was
    // open closes up.
    const bool wasOpen = popupOpen_;
    popupOpen_ = false;
    QComboBox::hidePopup();
    if (!wasOpen) return;
    // Qt closes the list before it announces the choice; the close is
    // announced after the choice has been carried out (at once when there is
    // one, on the next turn of the event loop when the list was dismissed).
    closePending_ = true;
    // With `this` as context, the call is dropped if the combo is destroyed before the event loop
    // gets to it.
    QTimer::singleShot(0, this, [this] { announceClose(); });
}

// When readOnly_ is set, keys that leave the control or answer a dialog are ignored, so that the
// parent receives them; the rest are swallowed, as arrows or letters would change the selection. A
// field that cannot be modified is not checked here: chosen() refuses that change.
void DbLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    if (readOnly_) {
        switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape: event->ignore(); return;
        default: event->accept(); return;
        }
    }
    QComboBox::keyPressEvent(event);
}

void DbLookupComboBox::wheelEvent(QWheelEvent *event)
{
    if (readOnly_) {
        // Accepted without acting, so the wheel neither changes the selection nor passes on to the
        // parent.
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

void DbLookupComboBox::focusInEvent(QFocusEvent *event)
{
    enteredFocus();
    QComboBox::focusInEvent(event);
}

void DbLookupComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    leftFocus(event);
}

}  // namespace korva::widgets

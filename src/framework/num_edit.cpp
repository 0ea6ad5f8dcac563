/*
 * Edits a number as text, with the text as the only store of the value: Value() parses it and
 * setValue() writes it back with fixed decimals. keyPressEvent hands the text, caret and selection
 * to numEditKey, which touches no widget and returns what to do, and then applies the answer.
 * Gaining the focus rewrites and selects the text; losing it checks the range before OnExit runs.
 * Without the focus, paintEvent draws displayText() instead of the stored text.
 */
#include "framework/num_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace korva::framework {

double numEditValue(const QString &text, QChar sep)
{
    // The leading zero makes an empty text read as 0 and ",5" as 0.5. With a comma as separator,
    // "-1.234,50" is collected as "01234.50" and gives -1234.5; in "1,2,3" the second comma is
    // skipped, giving 1.23.
    QString digits = QStringLiteral("0");
    bool seenSeparator = false;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        } else if (c == sep && !seenSeparator) {
            digits += u'.';
            seenSeparator = true;
        }
    }
    bool ok = false;
    double v = digits.toDouble(&ok);
    if (!ok) v = 0;
    // Zero is never negated, so "-0" and a lone "-" both read as plain 0.
    if (v != 0 && !text.isEmpty() && text.front() == u'-') v = -v;
    return v;
}

namespace {

bool allSelected(const NumEditState &s)
{
    return !s.text.isEmpty() && s.selectionLength == s.text.size();
}

// Types `c` at the caret, replacing the selection.
NumEditKeyResult typeAt(NumEditState s, QChar c)
{
    // The selection goes first and the caret moves to its start, so the insertion position is
    // valid in the shortened text.
    if (s.selectionLength > 0) {
        s.text.remove(s.selectionStart, s.selectionLength);
        s.cursor = s.selectionStart;
    }
    s.text.insert(s.cursor, c);
    ++s.cursor;
    s.selectionStart = s.cursor;
    s.selectionLength = 0;
    return {NumEditKeyResult::Replace, false, s};
}

NumEditKeyResult drop()
{
    return {NumEditKeyResult::Drop, true, {}};
}

}  // namespace

NumEditKeyResult numEditKey(const NumEditState &state, QChar typed, int decimals, QChar sep)
{
    constexpr char16_t kBackspace = 8, kCopy = 3, kPaste = 22, kCut = 24;
    QChar c = typed;
    // Comma and point both stand for the locale's separator, whichever key the keyboard has.
    if (c == u',' || c == u'.') c = sep;
    const bool isDigit = c >= u'0' && c <= u'9';
    const bool isEditingKey = c == QChar(kBackspace) || c == QChar(kCopy) || c == QChar(kPaste) || c == QChar(kCut);
    if (!isDigit && c != sep && c != u'-' && !isEditingKey) return drop();

    const double value = numEditValue(state.text, sep);
    // Nothing may be typed in front of the minus sign.
    if (value < 0 && state.cursor == 0 && state.selectionLength == 0 && c != u'-') return drop();
    if (c == sep && decimals == 0) return drop();
    // Tested after the minus sign rule, so even a paste is refused while the caret stands before
    // the sign.
    if (isEditingKey) return {NumEditKeyResult::PassThrough, false, state};

    NumEditState s = state;
    // The minus key toggles the sign wherever the caret is, and the caret keeps its place among
    // the digits: "12,50" with the caret at 2 becomes "-12,50" with the caret at 3. A value of
    // zero stays as it is, unless the whole text is selected and the sign replaces it.
    if (c == u'-') {
        if (allSelected(s)) return typeAt(s, c);
        if (value > 0) {
            s.text.prepend(u'-');
            ++s.cursor;
        } else if (value < 0 && s.text.startsWith(u'-')) {
            s.text.remove(0, 1);
            if (s.cursor > 0) --s.cursor;
        }
        s.selectionStart = s.cursor;
        s.selectionLength = 0;
        return {NumEditKeyResult::Replace, false, s};
    }
    const int at = s.text.indexOf(sep);
    if (c == sep) {
        if (allSelected(s)) return typeAt(s, c);
        // A second separator is not inserted; the caret jumps behind the existing one, in "12,50"
        // to position 3.
        if (at >= 0) {
            s.cursor = at + 1;
            s.selectionStart = s.cursor;
            s.selectionLength = 0;
            return {NumEditKeyResult::Replace, false, s};
        }
        // The digits behind the caret become the decimals, so the excess is cut first: with two
        // decimals, "12345" and the caret at 1 is cut to "123" and becomes "1,23".
        if (s.text.size() > s.cursor + decimals) s.text.truncate(s.cursor + decimals);
        return typeAt(s, c);
    }
    // A digit among full decimals pushes the last one out; at the end it is refused.
    if (at >= 0 && s.cursor > at && s.selectionLength == 0 && s.text.size() - at - 1 >= decimals) {
        if (s.cursor >= s.text.size()) return drop();
        // With two decimals, typing 7 at position 3 of "12,50" leaves "12,5" here and then gives
        // "12,75". The test above ensures that the caret is still inside the shortened text.
        s.text.chop(1);
    }
    return typeAt(s, c);
}

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(fixed(0));
}

QChar TNumEdit::decimalSeparator() const
{
    const QString s = locale().decimalPoint();
    return s.isEmpty() ? QChar(u'.') : s.front();
}

QString TNumEdit::fixed(double v) const
{
    // QString::number writes a point and no group separators, whatever the locale, so only the
    // point needs replacing.
    QString t = QString::number(v, 'f', decimals_);
    if (decimalSeparator() != u'.') t.replace(u'.', decimalSeparator());
    return t;
}

double TNumEdit::Value() const
{
    // A control never given a value still shows its own name.
    if (!objectName().isEmpty() && text() == objectName()) return 0;
    return numEditValue(text(), decimalSeparator());
}

void TNumEdit::setValue(double v)
{
    // The value is rounded to the decimals shown: 1.239 with two decimals is read back as 1.24.
    // The range is not checked here, only when the focus leaves.
    setText(fixed(v));
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::setDecimals(int d)
{
    // Read before decimals_ changes, then written in the new format. Going from two decimals to
    // one turns 12.34 into 12.3, and going back does not restore the lost digit.
    const double v = Value();
    decimals_ = std::clamp(d, 0, 255);
    setValue(v);
}

void TNumEdit::setAlignmentH(Qt::Alignment a)
{
    if (a == alignmentH()) return;
    setAlignment(a | Qt::AlignVCenter);
    if (hasFocus()) selectAll();
}

void TNumEdit::setShowSeparator(bool s)
{
    if (s == showSeparator_) return;
    showSeparator_ = s;
    update();
}

QString TNumEdit::displayText() const
{
    const double v = Value();
    if (!showSeparator_) return fixed(v);
    return locale().toString(v, 'f', decimals_);
}

void TNumEdit::keyPressEvent(QKeyEvent *e)
{
    const QString t = e->text();
    // Delete (127) goes straight to QLineEdit, while Backspace passes through the filter.
    if (t.size() != 1 || t == QStringLiteral("\r") || t == QStringLiteral("\n") || t == QStringLiteral("\t") ||
        t == QStringLiteral("\x1b") || t.front() == QChar(127)) {
        QLineEdit::keyPressEvent(e);  // navigation and window keys
        return;
    }
    NumEditState s;
    s.text = text();
    s.cursor = cursorPosition();
    // selectionStart() is -1 without a selection, so the caret position stands in.
    s.selectionStart = hasSelectedText() ? selectionStart() : s.cursor;
    s.selectionLength = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
    const NumEditKeyResult r = numEditKey(s, t.front(), decimals_, decimalSeparator());
    if (r.beep) QApplication::beep();
    switch (r.action) {
    case NumEditKeyResult::Drop: e->accept(); return;
    case NumEditKeyResult::PassThrough: QLineEdit::keyPressEvent(e); return;
    case NumEditKeyResult::Replace:
        // setText moves the caret to the end, so the caret is set afterwards. It emits textChanged
        // but not textEdited.
        setText(r.state.text);
        setCursorPosition(r.state.cursor);
        e->accept();
        return;
    }
}

void TNumEdit::focusInEvent(QFocusEvent *e)
{
    setText(fixed(Value()));
    QLineEdit::focusInEvent(e);
    // Selecting is put off until the current event is done, because a mouse click that brings the
    // focus would otherwise clear the selection. The focus may have moved on by then, hence the
    // test.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus()) selectAll();
    });
}

void TNumEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (refocusing_) return;
    const double v = Value();
    // Both limits at 0 mean no range. Setting only MaxValue to 10 gives a range of 0 to 10, ends
    // included, so negative values are refused too.
    if ((MaxValue != 0 || MinValue != 0) && (v < MinValue || v > MaxValue)) {
        if (OnOutOfRange)
            OnOutOfRange(*this);
        else
            QApplication::beep();
        // The exit is not completed: the focus comes back with the text selected.
        refocusing_ = true;
        setFocus(Qt::OtherFocusReason);
        selectAll();
        refocusing_ = false;
        return;
    }
    update();
    if (OnExit) OnExit(*this);
}

void TNumEdit::mousePressEvent(QMouseEvent *e)
{
    const bool had = hasFocus();
    QLineEdit::mousePressEvent(e);
    if (!had && e->button() == Qt::LeftButton) selectAll();
}

void TNumEdit::paintEvent(QPaintEvent *e)
{
    if (hasFocus()) {
        // While editing, QLineEdit paints the plain text with caret and selection; the rest draws
        // the frame and the formatted value by hand.
        QLineEdit::paintEvent(e);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const QMargins m = textMargins();
    r = r.marginsRemoved(m).adjusted(2, 0, -2, 0);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.setClipRect(r);
    p.drawText(r, static_cast<int>(alignmentH() | Qt::AlignVCenter), displayText());
}

}  // namespace korva::framework

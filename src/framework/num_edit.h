#pragma once
// A one-line edit for a number with a fixed number of decimals: a keystroke
// filter keeps the typed number well formed; without the focus it paints the
// value formatted; leaving it with a value outside the range is refused.

#include <QLineEdit>
#include <QString>

#include <functional>

namespace korva::framework {

// What the keystroke filter sees and leaves behind.
struct NumEditState {
    QString text;
    int cursor = 0;          // caret position
    int selectionStart = 0;  // meaningful when selectionLength > 0
    int selectionLength = 0;
};

struct NumEditKeyResult {
    enum Action { Drop, PassThrough, Replace } action = PassThrough;
    bool beep = false;
    NumEditState state;  // for Replace
};

// The value a text holds: its digits and its first decimal separator, negative
// when the text starts with a minus sign; anything else is ignored.
double numEditValue(const QString &text, QChar decimalSeparator);

// The filter applied to one typed character.
NumEditKeyResult numEditKey(const NumEditState &state, QChar typed, int decimals, QChar decimalSeparator);

class TNumEdit : public QLineEdit {
    Q_OBJECT
    // A lock disables it, as it does every edit but the plain and data edits.
    Q_CLASSINFO("korvaRole", "OtherEdit")
public:
    explicit TNumEdit(QWidget *parent = nullptr);

    double Value() const;
    void setValue(double v);
    int Decimals() const { return decimals_; }
    void setDecimals(int d);
    Qt::Alignment alignmentH() const { return alignment() & Qt::AlignHorizontal_Mask; }
    void setAlignmentH(Qt::Alignment a);
    bool ShowSeparator() const { return showSeparator_; }
    void setShowSeparator(bool s);
    double MaxValue = 0;
    double MinValue = 0;
    // Runs when the focus leaves with a value out of range (instead of a beep).
    std::function<void(TNumEdit &)> OnOutOfRange;
    // Runs when the focus leaves with an accepted value.
    std::function<void(TNumEdit &)> OnExit;

    QChar decimalSeparator() const;
    // The value as painted without the focus.
    QString displayText() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString fixed(double v) const;
    int decimals_ = 2;
    bool showSeparator_ = true;
    bool refocusing_ = false;
};

}  // namespace korva::framework

#pragma once
// Values as the user sees and types them, in the user's locale (pt-BR unless
// told otherwise): numbers through their display masks, dates as dd/mm/yyyy.

#include <QLocale>
#include <QString>
#include <stdexcept>
#include <string>

#include "data/driver.h"
#include "data/value.h"
#include "widgets/display_format.h"

namespace korva::widgets {

// Typed text that is no value of the field's type.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QLocale displayLocale();
void setDisplayLocale(const QLocale &locale);
const NumberSymbols &displaySymbols();

QString formatNumber(double value, const QString &mask);
QString formatNumber(double value, std::string_view mask);
// "dd/mm/yyyy", with " hh:mm:ss" only when the value has a time of day.
QString formatDateTime(data::DateTime value);

// The text of a cell or bound control when it is not being edited.
QString displayText(const data::Value &value, std::string_view mask = {});
// The text offered for editing: numbers without grouping or mask decoration.
QString editText(const data::Value &value);
// The value typed for a field of `type`. Blank text is null. Throws InputError
// (with a message for the user) when the text is no such value.
data::Value parseInput(const QString &text, data::FieldType type);
data::DateTime parseDate(const QString &text);  // throws InputError

}  // namespace korva::widgets

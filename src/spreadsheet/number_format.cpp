/*
 * Decides whether a number format makes a cell's number a date, a duration or a plain number. A
 * format code is scanned once, character by character, into two flags; a format known only by its
 * id is looked up in fixed ranges.
 */
#include "spreadsheet/number_format.h"

#include <cstddef>

namespace korva::spreadsheet {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

ValueFormat formatOfCode(std::string_view code)
{
    // The letters that mean something, outside quotes, escapes and brackets;
    // "m" is minutes after an hour or before seconds, else a month.
    bool date = false, time = false;
    char previous = 0;  // the last date or time letter seen
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = lower(code[i]);
        if (c == '"') {
            std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                break;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            // Each of these takes the next character as its operand, so a letter there, as in
            // "\d", is no date letter.
            ++i;
        } else if (c == '[') {
            std::size_t close = code.find(']', i);
            if (close == std::string_view::npos)
                break;
            const char first = close > i + 1 ? lower(code[i + 1]) : 0;
            if (first == 'h' || first == 'm' || first == 's')
                time = true;  // elapsed time: a duration
            i = close;
        } else if (c == ';') {
            break;
        } else if (c == 'y' || c == 'd') {
            date = true;
            previous = c;
        } else if (c == 'h' || c == 's') {
            time = true;
            previous = c;
        } else if (c == 'm') {
            std::size_t end = i;
            while (end < code.size() && lower(code[end]) == 'm')
                ++end;
            std::size_t next = end;
            while (next < code.size() && !isLetter(code[next]) && code[next] != ';' && code[next] != '"')
                ++next;
            // "hh:mm" has an hour before and "mm:ss" a second after, so both are minutes; in
            // "dd/mm/yyyy" the next letter is y, so a month. Three or more letters are a month
            // name in either place.
            const bool minutes = (previous == 'h' || (next < code.size() && lower(code[next]) == 's')) && end - i <= 2;
            (minutes ? time : date) = true;
            previous = minutes ? 'h' : 'd';
            i = end - 1;
        } else if (c == 'a' && code.substr(i, 5) == "AM/PM") {
            time = true;
            // Steps over the whole marker; in "h:mm:ss AM/PM" its M would otherwise count as a
            // month.
            i += 4;
        }
    }
    // Date wins when both are set: "dd/mm/yyyy hh:mm" is a point in time.
    return date ? ValueFormat::Date : time ? ValueFormat::Duration : ValueFormat::Number;
}

ValueFormat builtinFormat(unsigned id)
{
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58))
        return ValueFormat::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47))
        return ValueFormat::Duration;
    return ValueFormat::Number;
}

}  // namespace korva::spreadsheet

/*
 * Wraps SQL identifiers in double quotes and text in single quotes, doubling each enclosing quote
 * found inside: a'b becomes 'a''b' as text.
 */
#include "data/dialect.h"

namespace korva::data {

std::string Dialect::quoteIdentifier(std::string_view name) const
{
    std::string r = "\"";
    for (char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    r += '"';
    return r;
}

std::string Dialect::quoteText(std::string_view text)
{
    std::string r = "'";
    for (char c : text) {
        if (c == '\'') r += '\'';
        r += c;
    }
    r += '\'';
    return r;
}

}  // namespace korva::data

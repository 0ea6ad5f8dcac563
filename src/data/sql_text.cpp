/*
 * Keeps a statement as editable lines and turns a statement text into one with positional
 * placeholders. Every edit of the lines goes through changing(), which raises the version and runs
 * the owner's hook while the old lines still stand. parseSql copies the text in stretches, steps
 * over quotes and comments whole, and records which name each placeholder stands for, so that one
 * value per name serves all its places. Case folding touches ASCII letters only, so the bytes of
 * other UTF-8 characters pass unchanged.
 */
#include "data/sql_text.h"

#include <stdexcept>

#include "data/error.h"

namespace korva::data {

// Has to run before the lines are touched: the hook still finds the old text, and when it throws,
// the lines stay as they were, though the version has grown.
void SqlLines::changing()
{
    ++version_;
    if (onChange_) onChange_();
}

void SqlLines::add(std::string line)
{
    changing();
    lines_.push_back(std::move(line));
}

void SqlLines::clear()
{
    changing();
    lines_.clear();
}

void SqlLines::setText(std::string_view text)
{
    // `text` must not view into this list's own lines, which are destroyed before it is read.
    changing();
    lines_.clear();
    std::size_t start = 0;
    // A break at the very end adds no empty line: "a\r\nb\n" gives "a" and "b", while "a\n\nb"
    // keeps its empty middle line.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines_.emplace_back(l);
        start = end + 1;
    }
}

const std::string &SqlLines::line(int i) const
{
    if (i < 0 || i >= count()) throw Error("line index out of bounds (" + std::to_string(i) + ")");
    return lines_[static_cast<std::size_t>(i)];
}

void SqlLines::setLine(int i, std::string line)
{
    // Checked before the hook runs, so a bad index neither closes a query nor raises the version.
    if (i < 0 || i >= count()) throw Error("line index out of bounds (" + std::to_string(i) + ")");
    changing();
    lines_[static_cast<std::size_t>(i)] = std::move(line);
}

void SqlLines::insert(int i, std::string line)
{
    // Unlike the other index checks, this one accepts i == count(), which adds the line at the
    // end.
    if (i < 0 || i > count()) throw Error("line index out of bounds (" + std::to_string(i) + ")");
    changing();
    lines_.insert(lines_.begin() + i, std::move(line));
}

void SqlLines::remove(int i)
{
    if (i < 0 || i >= count()) throw Error("line index out of bounds (" + std::to_string(i) + ")");
    changing();
    lines_.erase(lines_.begin() + i);
}

int SqlLines::indexOf(std::string_view line) const
{
    for (int i = 0; i < count(); ++i)
        if (lines_[static_cast<std::size_t>(i)] == line) return i;
    return -1;
}

std::string SqlLines::text() const
{
    std::string t;
    for (const auto &l : lines_) {
        t += l;
        t += '\n';
    }
    return t;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

std::string lowerAscii(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

std::string trimBlanks(std::string_view s)
{
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(blanks) - b + 1));
}

namespace {

// Plain ranges do not depend on the locale; a byte of a non-ASCII character ends a name.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Skips a quoted run starting at `i` (the opening quote); a doubled quote stays inside.
std::size_t skipQuoted(std::string_view s, std::size_t i, char q)
{
    ++i;
    while (i < s.size()) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // A quote that is never closed takes the rest of the text with it.
    return i;
}

// PostgreSQL's $tag$ ... $tag$ quoting; returns `i` unchanged when this is none.
std::size_t skipDollarQuoted(std::string_view s, std::size_t i)
{
    // A tag may be empty ("$$") but cannot begin with a digit, so "$1" is not taken for an opening
    // quote.
    std::size_t j = i + 1;
    while (j < s.size() && isNameChar(s[j]) && !(s[j] >= '0' && s[j] <= '9' && j == i + 1)) ++j;
    if (j >= s.size() || s[j] != '$') return i;
    const std::string_view tag = s.substr(i, j - i + 1);
    const std::size_t end = s.find(tag, j + 1);
    return end == std::string_view::npos ? s.size() : end + tag.size();
}

}  // namespace

ParsedSql parseSql(std::string_view s, const std::function<std::string(int, int)> &placeholder)
{
    ParsedSql out;
    out.text.reserve(s.size() + 16);
    // Everything before `copied` is already in the output or was replaced by a placeholder; `i`
    // runs ahead of it until the next parameter or the end.
    std::size_t i = 0, copied = 0;
    auto flush = [&](std::size_t upto) {
        out.text.append(s.substr(copied, upto - copied));
        copied = upto;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            i = skipQuoted(s, i, c);
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            const std::size_t e = s.find('\n', i);
            i = e == std::string_view::npos ? s.size() : e + 1;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const std::size_t e = s.find("*/", i + 2);
            i = e == std::string_view::npos ? s.size() : e + 2;
        } else if (c == '$') {
            const std::size_t e = skipDollarQuoted(s, i);
            // A lone '$' still moves the scan on by one, or the loop would never end.
            i = e == i ? i + 1 : e;
        } else if (c == ':') {
            if (i + 1 < s.size() && s[i + 1] == ':') {
                // Both colons go at once; otherwise the second one in "x::date" would start a
                // parameter named "date".
                i += 2;  // a cast
                continue;
            }
            std::size_t j = i + 1;
            while (j < s.size() && isNameChar(s[j])) ++j;
            // A colon with no name after it, as in ":=", stays in the text as it is.
            if (j == i + 1) {
                ++i;
                continue;
            }
            const std::string_view name = s.substr(i + 1, j - i - 1);
            int slot = -1;
            for (std::size_t k = 0; k < out.names.size(); ++k)
                if (equalsNoCase(out.names[k], name)) {
                    slot = static_cast<int>(k);
                    break;
                }
            if (slot < 0) {
                slot = static_cast<int>(out.names.size());
                out.names.emplace_back(name);
            }
            // For "a = :x OR b = :X" the names are {"x"} and the positions {0, 0}: two
            // placeholders, one value.
            flush(i);
            out.text += placeholder(static_cast<int>(out.positions.size()), slot);
            out.positions.push_back(slot);
            copied = j;
            i = j;
        } else {
            ++i;
        }
    }
    flush(s.size());
    return out;
}

std::vector<std::string> parameterNames(std::string_view sql)
{
    return parseSql(sql, [](int, int) { return std::string("?"); }).names;
}

}  // namespace korva::data

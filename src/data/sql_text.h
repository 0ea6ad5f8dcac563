#pragma once
// Statement texts: a list of lines, and the scan that finds their :name parameters.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::data {

// A statement held as lines. Every change calls the owner's hook first (a query
// closes itself when its statement changes).
class SqlLines {
public:
    void add(std::string line);
    void clear();
    void setText(std::string_view text);  // split at line breaks
    int count() const { return static_cast<int>(lines_.size()); }
    const std::string &line(int i) const;
    void setLine(int i, std::string line);
    void insert(int i, std::string line);
    void remove(int i);
    int indexOf(std::string_view line) const;  // exact match, -1 when absent
    std::string text() const;                  // lines joined, each ended by '\n'
    const std::vector<std::string> &lines() const { return lines_; }

    void setChangeHook(std::function<void()> hook) { onChange_ = std::move(hook); }
    // Grows with every change; tells a cached form of the text that it is stale.
    std::uint64_t version() const { return version_; }

private:
    void changing();
    std::vector<std::string> lines_;
    std::uint64_t version_ = 0;
    std::function<void()> onChange_;
};

// The statement with its parameters replaced by positional placeholders.
struct ParsedSql {
    std::string text;                 // with placeholders
    std::vector<std::string> names;   // distinct names in order of first use, as written
    std::vector<int> positions;       // for each placeholder in text order, its index in names
};

// Finds ":name" parameters (letters, digits, '_'; ":1" too) outside string
// literals, quoted identifiers, comments and "::" casts. Every occurrence of a
// name (compared without case) shares one value. `placeholder(n, slot)` writes the
// n-th placeholder (0-based, text order) for the name at `slot`.
ParsedSql parseSql(std::string_view sql,
                   const std::function<std::string(int n, int slot)> &placeholder);

// Names of the parameters only.
std::vector<std::string> parameterNames(std::string_view sql);

bool equalsNoCase(std::string_view a, std::string_view b);
std::string upperAscii(std::string_view s);
std::string lowerAscii(std::string_view s);
// Without the blanks, tabs and line breaks around it.
std::string trimBlanks(std::string_view s);

}  // namespace korva::data

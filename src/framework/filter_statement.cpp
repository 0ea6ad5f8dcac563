/*
 * Writes criteria rows into a master statement as SQL text, without running anything.
 * buildFilterStatement cuts the statement at its marker lines, matches every row against the known
 * fields and operators, and turns the values into literals according to the field's type. The
 * helpers before it parse typed numbers, dates and lists and refuse what does not fit, which ends
 * the build with an error code. The result carries the filtered lines, the ordering lines to put
 * after them and a test statement. No state is kept between calls, and the error has to be checked
 * before the statements are used.
 */
#include "framework/filter_statement.h"

#include <cctype>
#include <optional>

#include "data/sql_text.h"
#include "data/value.h"

namespace korva::framework {

namespace {

// A plain range test does not depend on the locale and accepts negative char values, for which
// std::isdigit is undefined.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An SQL numeric literal: optional sign, digits, optional point and digits.
bool isNumberLiteral(const std::string &s)
{
    // "-12.5" and "+7" pass; an empty text, ".5", "5.", "1,5" and "1e3" do not. The decimal sign
    // is the point, whatever the user's locale.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t digitsAt = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == digitsAt) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t decimalsAt = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == decimalsAt) return false;
    }
    // Anything left over after the number makes it invalid.
    return i == s.size();
}

// A date typed as dd/mm/yyyy, rebuilt from its numbers so that nothing else of
// the text reaches the statement.
std::optional<std::string> dateText(const std::string &s)
{
    int d = 0, m = 0, y = 0;
    char rest = 0;
    // Exactly three conversions are wanted: a fourth means that text follows the year, as in
    // "01/02/2024x" or a year of five digits.
    if (std::sscanf(s.c_str(), "%2d/%2d/%4d%c", &d, &m, &y, &rest) != 3) return std::nullopt;
    // The %d conversions also take signs and leading blanks, as in "+1/ 2/2024"; this loop refuses
    // those.
    for (char c : s)
        if (!isDigit(c) && c != '/') return std::nullopt;
    try {
        // Called for its check alone: a date that it rejects with an exception is no date here
        // either.
        data::DateTime::fromDate(y, m, d);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    char buf[16];
    // Pads to a fixed form: "5/3/2024" becomes "05/03/2024".
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
    return std::string(buf);
}

// A list of literals for IN: numbers or quoted texts separated by commas,
// written again from what was read.
std::optional<std::string> literalList(const std::string &s)
{
    // "1 ,2" comes out as "1, 2". An empty text, a comma at the end and two items without a comma
    // between them are refused.
    std::string out;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    };
    for (bool first = true;; first = false) {
        skipBlanks();
        if (i >= s.size()) return std::nullopt;
        std::string item;
        if (s[i] == '\'') {
            std::string text;
            ++i;
            for (;;) {
                // The text ended before the closing quote.
                if (i >= s.size()) return std::nullopt;
                if (s[i] == '\'') {
                    // A doubled quote stands for one quote inside the text, so 'a''b' is read as
                    // a'b; a single one ends the item.
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            item = data::Dialect::quoteText(text);
        } else {
            const std::size_t start = i;
            while (i < s.size() && s[i] != ',' && s[i] != ' ' && s[i] != '\t') ++i;
            item = s.substr(start, i - start);
            // Without quotes only a number is accepted, so a column or function name cannot enter
            // the list.
            if (!isNumberLiteral(item)) return std::nullopt;
        }
        out += (first ? "" : ", ") + item;
        skipBlanks();
        if (i >= s.size()) return out;
        if (s[i] != ',') return std::nullopt;
        ++i;
    }
}

// Pairs the word stored in a criteria row with the SQL operator written for it.
struct Operator {
    const char *name;
    const char *sql;
};

// The three LIKE entries differ only in where buildFilterStatement puts the percent sign. A name
// offered by filterOperators must also stand here, or choosing it gives BadCriterion.
const Operator kOperators[] = {
    {"IGUAL", "="},        {"DIFERENTE", "<>"},   {"MAIOR", ">"},      {"MAIOR IGUAL", ">="},
    {"MENOR", "<"},        {"MENOR IGUAL", "<="}, {"INICIADO", "LIKE"}, {"FINALIZADO", "LIKE"},
    {"CONTENDO", "LIKE"},  {"ENTRE", "BETWEEN"},  {"DENTRO", "IN"},     {"NULO", "IS NULL"},
};

}  // namespace

const std::vector<std::string> &filterOperators()
{
    // Static, so the returned reference stays valid after the call.
    static const std::vector<std::string> names = {"CONTENDO", "DENTRO",   "DIFERENTE", "ENTRE",
                                                   "FINALIZADO", "IGUAL",  "INICIADO",  "MAIOR",
                                                   "MAIOR IGUAL", "MENOR", "MENOR IGUAL", "NULO"};
    return names;
}

FilterStatement buildFilterStatement(const std::vector<std::string> &statement, const std::vector<FilterField> &fields,
                                     const std::vector<Criterion> &criteria, const data::Dialect &dialect)
{
    FilterStatement r;
    r.lines = statement;
    // -1 means that the marker was not found; if one occurs more than once, the last line counts.
    int where = -1, order = -1;
    for (int i = 0; i < static_cast<int>(r.lines.size()); ++i) {
        if (r.lines[static_cast<std::size_t>(i)].find(kWhereMarker) != std::string::npos) where = i;
        if (r.lines[static_cast<std::size_t>(i)].find(kOrderByMarker) != std::string::npos) order = i;
    }
    if (order >= 0) {
        r.ordering.assign(r.lines.begin() + order, r.lines.end());
        r.lines.resize(static_cast<std::size_t>(order));
    }
    // A WHERE marker behind the ordering marker has already been cut off; without the range check,
    // resize would add empty lines instead.
    if (where >= 0 && where < static_cast<int>(r.lines.size())) r.lines.resize(static_cast<std::size_t>(where));
    const std::vector<std::string> base = r.lines;

    std::vector<std::string> conditions;
    for (std::size_t row = 0; row < criteria.size(); ++row) {
        const Criterion &c = criteria[row];
        // The connector of the first row is ignored, and anything but "OU" counts as AND.
        const std::string connector = row == 0 ? "" : (data::trimBlanks(c.conector) == "OU" ? "OR" : "AND");
        const std::string operatorName = data::trimBlanks(c.operador);
        const Operator *op = nullptr;
        for (const Operator &o : kOperators)
            if (operatorName == o.name) op = &o;
        // Field names match without regard to case, and the SQL later uses the master's spelling,
        // not the row's.
        const std::string fieldName = data::trimBlanks(c.campo);
        const FilterField *field = nullptr;
        for (const FilterField &f : fields)
            if (data::equalsNoCase(f.name, fieldName)) field = &f;
        // Only a field of the master statement and a known operator make a criterion.
        if (!op || !field) {
            r.error = FilterStatement::BadCriterion;
            return r;
        }

        // Returns the value as a literal for the field's type, or sets r.error and returns
        // nothing. Types other than text, unknown and date must be numbers.
        auto format = [&](std::string value) -> std::optional<std::string> {
            switch (field->type) {
            case data::FieldType::Text:
            case data::FieldType::Unknown: return data::Dialect::quoteText(value);
            case data::FieldType::DateTime: {
                const auto d = dateText(value);
                if (!d) {
                    r.error = FilterStatement::BadDate;
                    return std::nullopt;
                }
                return dialect.dateFromText(data::Dialect::quoteText(*d));
            }
            default:
                if (!isNumberLiteral(value)) {
                    r.error = FilterStatement::BadCriterion;
                    return std::nullopt;
                }
                return value;
            }
        };

        std::string value = data::trimBlanks(c.valor1);
        const std::string name = op->name;
        // For "ana" the three operators give ana%, %ana and %ana%. The percent sign fails the date
        // and number checks, so these operators work on text and unknown fields only.
        if (name == "INICIADO") value = value + "%";
        if (name == "FINALIZADO") value = "%" + value;
        if (name == "CONTENDO") value = "%" + value + "%";
        std::string sqlValue;
        if (name == "NULO") {
            sqlValue.clear();
        } else if (name == "DENTRO") {
            const auto list = literalList(value);
            if (!list) {
                r.error = FilterStatement::BadCriterion;
                return r;
            }
            sqlValue = "(" + *list + ")";
        } else {
            const auto first = format(value);
            // format has already set the error, so the result can go back as it is.
            if (!first) return r;
            sqlValue = *first;
            // Both ends go through the same check: 1 and 9 on a numeric field give BETWEEN 1 AND
            // 9.
            if (name == "ENTRE") {
                const auto second = format(data::trimBlanks(c.valor2));
                if (!second) return r;
                sqlValue += " AND " + *second;
            }
        }
        // For "NULO" the value is empty and the condition ends after IS NULL.
        conditions.push_back(connector + "  " + dialect.quoteIdentifier(field->name) + " " + op->sql + " " + sqlValue);
    }

    // Without criteria the base lines stand alone, which removes an earlier filter.
    if (!conditions.empty()) {
        // The marker is written back so that the next call can find this section and replace it.
        r.lines.push_back(kWhereMarker);
        r.lines.push_back("WHERE ");
        r.lines.insert(r.lines.end(), conditions.begin(), conditions.end());
    }
    // The test must never fetch rows: the conditions go in parentheses so that
    // an OR among them cannot escape the false condition.
    r.test = base;
    // The base must end where a WHERE clause may begin, since one is appended directly to it.
    if (conditions.empty()) {
        r.test.push_back("WHERE 1 = 0");
    } else {
        r.test.push_back(kWhereMarker);
        r.test.push_back("WHERE (");
        r.test.insert(r.test.end(), conditions.begin(), conditions.end());
        r.test.push_back(")");
        r.test.push_back("AND 1 = 0");
    }
    return r;
}

}  // namespace korva::framework

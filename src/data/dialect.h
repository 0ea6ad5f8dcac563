#pragma once
// The one place where SQL differs between backends.

#include <string>
#include <string_view>

namespace korva::data {

class Dialect {
public:
    virtual ~Dialect() = default;
    virtual std::string name() const = 0;  // "sqlite", "postgres"

    // An expression giving the next value of a sequence such as "KORVA_CST.SQ_BASE_CUSTO".
    virtual std::string nextValue(std::string_view sequence) const = 0;
    // An expression giving the server's current date and time.
    virtual std::string serverClock() const = 0;
    // An expression giving the current database user.
    virtual std::string currentUser() const = 0;
    // An expression calling a stored function, e.g. callFunction("KORVA.PKG_KORVA.GET_EMPRESA", "").
    virtual std::string callFunction(std::string_view name, std::string_view arguments) const = 0;
    // A statement calling a stored procedure with the given argument list.
    virtual std::string callProcedure(std::string_view name, std::string_view arguments) const = 0;
    // An expression turning a text of the form dd/mm/yyyy (already a literal or parameter) into a date.
    virtual std::string dateFromText(std::string_view textExpression) const = 0;
    // An expression for the first day of the month of a date expression.
    virtual std::string firstDayOfMonth(std::string_view dateExpression) const = 0;
    // An expression giving a number as a user reads it on screen: no grouping,
    // `decimalSeparator` (a text literal) before the decimals, no exponent for
    // everyday magnitudes; null stays null.
    virtual std::string numberAsText(std::string_view numberExpression, std::string_view decimalSeparator) const = 0;
    // An expression giving a date as dd/mm/yyyy, followed by " hh:mm:ss" only
    // when it has a time of day; null stays null.
    virtual std::string dateAsText(std::string_view dateExpression) const = 0;
    // A quoted identifier exactly as written.
    virtual std::string quoteIdentifier(std::string_view name) const;
    // A text literal: single quotes, each quote inside doubled.
    static std::string quoteText(std::string_view text);
    // A statement that enables a database role for the session; empty where the
    // backend has no roles to enable.
    virtual std::string enableRole(std::string_view role) const = 0;
    // A SELECT giving one row per element of a JSON array of arrays of
    // numbers held by the text parameter `parameter` (":rows"), its columns
    // named c1 .. c`columns`, in the array's order: many rows sent in one
    // statement instead of one statement a row.
    virtual std::string numberRowsFromJson(std::string_view parameter, int columns) const = 0;
    // The placeholder for the n-th bound value (0-based).
    virtual std::string placeholder(int slot) const = 0;
};

}  // namespace korva::data

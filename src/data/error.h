#pragma once
#include <stdexcept>
#include <string>

namespace korva::data {

// Every failure of the data layer. Database failures carry the server's text.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database refused a statement or a call.
class DatabaseError : public Error {
public:
    DatabaseError(const std::string &message, std::string sqlState = {}, int code = 0)
        : Error(message), sqlState_(std::move(sqlState)), code_(code) {}
    const std::string &sqlState() const { return sqlState_; }  // PostgreSQL's SQLSTATE; empty on SQLite
    int code() const { return code_; }                        // SQLite's extended result code; 0 on PostgreSQL
private:
    std::string sqlState_;
    int code_;
};

// The database refused a row because a text is longer than its column
// holds. The message is the server's; the field is named as the user knows it.
class ValueTooLongError : public DatabaseError {
public:
    ValueTooLongError(const DatabaseError &refusal, std::string label, int limit)
        : DatabaseError(refusal), label_(std::move(label)), limit_(limit) {}
    const std::string &label() const { return label_; }  // the field's display label
    int limit() const { return limit_; }                 // characters the column holds
private:
    std::string label_;
    int limit_;
};

// A modify or delete of cached updates that found no row to change.
class RowChangedError : public Error {
public:
    RowChangedError() : Error("the row was changed or deleted by another user") {}
};

// A value that cannot be read as the type asked for.
class ConversionError : public Error {
public:
    using Error::Error;
};

}  // namespace korva::data

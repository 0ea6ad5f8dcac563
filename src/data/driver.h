#pragma once
// What a backend provides to the data layer.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/dialect.h"
#include "data/value.h"

namespace korva::data {

enum class FieldType { Unknown, Text, Float, Integer, DateTime, Blob };

struct ColumnInfo {
    std::string name;  // as the database reports it
    FieldType type = FieldType::Unknown;
    int size = 0;      // characters a text column holds; 0 when the database sets no limit or does not say
};

// A prepared statement. `execute` binds the values (one per placeholder slot)
// and runs it; rows, if any, are then read with `fetch`. It may be executed again.
class Statement {
public:
    virtual ~Statement() = default;
    virtual void execute(std::span<const Value> values) = 0;
    virtual const std::vector<ColumnInfo> &columns() const = 0;
    // Writes the next row's values into row[0 .. columns().size()); false at the end.
    // Long text may be kept in `arena`, which lives as long as the rows.
    virtual bool fetch(Value *row, TextArena &arena) = 0;
    virtual std::int64_t rowsAffected() const = 0;
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual const Dialect &dialect() const = 0;
    // `sql` holds the dialect's placeholders; `slotCount` is the number of distinct values.
    virtual std::unique_ptr<Statement> prepare(const std::string &sql, int slotCount) = 0;
    // `forWrite`: the transaction is going to write (SQLite takes the write lock at once).
    virtual void begin(bool forWrite) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // Whether the driver owns its native connection (false for an adopted host handle).
    virtual bool ownsConnection() const = 0;
    virtual void *nativeHandle() const = 0;
};

}  // namespace korva::data

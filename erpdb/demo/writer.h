#pragma once
// Where the generated rows go: prepared inserts, all inside one transaction that
// the caller opens and commits. Only sequences differ between backends.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/value.h"
#include "erpdb/catalog.h"

namespace korva::data {
class Driver;
}

namespace korva::erpdb {

class RowWriter {
public:
    virtual ~RowWriter() = default;

    class Inserter {
    public:
        virtual ~Inserter() = default;
        virtual void add(std::span<const data::Value> row) = 0;
    };

    // Inserts rows of the given columns into `table`.
    virtual std::unique_ptr<Inserter> inserter(const Table &table, const std::vector<std::string> &columns) = 0;
    // Makes the next value of the sequence follow `last`.
    virtual void setSequence(const Sequence &sequence, std::int64_t last) = 0;
};

// Inserts through a data-layer driver, in the driver's placeholder syntax.
class DriverRowWriter : public RowWriter {
public:
    explicit DriverRowWriter(data::Driver &driver) : driver_(driver) {}
    std::unique_ptr<Inserter> inserter(const Table &table, const std::vector<std::string> &columns) override;

protected:
    data::Driver &driver_;
};

}  // namespace korva::erpdb

/*
 * Turns a table and its column list into one prepared INSERT with the markers of the driver's
 * dialect, and executes it once for each row given to the inserter, so rows reach the database
 * singly and in call order.
 */
#include "erpdb/demo/writer.h"

#include "data/driver.h"

namespace korva::erpdb {

namespace {

class DriverInserter final : public RowWriter::Inserter {
public:
    explicit DriverInserter(std::unique_ptr<data::Statement> st) : st_(std::move(st)) {}
    void add(std::span<const data::Value> row) override { st_->execute(row); }

private:
    std::unique_ptr<data::Statement> st_;
};

}  // namespace

std::unique_ptr<RowWriter::Inserter> DriverRowWriter::inserter(const Table &table,
                                                               const std::vector<std::string> &columns)
{
    const data::Dialect &d = driver_.dialect();
    std::string names, marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += (i ? ", " : "") + columns[i];
        // Markers are asked for by zero-based position: two columns ask for 0 and 1.
        marks += (i ? ", " : "") + d.placeholder(static_cast<int>(i));
    }
    const std::string sql = "INSERT INTO " + table.qualifiedName() + " (" + names + ") VALUES (" + marks + ")";
    return std::make_unique<DriverInserter>(driver_.prepare(sql, static_cast<int>(columns.size())));
}

}  // namespace korva::erpdb

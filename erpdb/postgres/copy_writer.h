#pragma once
// Demo rows into PostgreSQL through COPY: a row per round trip would take a
// minute and a half at scale 10, COPY takes seconds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "erpdb/demo/writer.h"

namespace korva::data {
class Driver;
}

namespace korva::erpdb::postgres {

// Rows wait in memory, per inserter, and go to the server in batches. A batch
// sends every table's waiting rows, parents before children in the catalog's
// order; as a parent row is always added before the rows that point at it,
// each reference finds its row already there. The caller's transaction holds it all.
class CopyRowWriter final : public RowWriter {
public:
    explicit CopyRowWriter(data::Driver &driver, std::size_t batchBytes = 32u << 20);
    ~CopyRowWriter() override;

    std::unique_ptr<Inserter> inserter(const Table &table, const std::vector<std::string> &columns) override;
    void setSequence(const Sequence &sequence, std::int64_t last) override;
    // Sends the rows still waiting; call it before committing.
    void finish();

private:
    struct Buffer;
    class BufferInserter;
    void added(std::size_t bytes);
    void flush();

    data::Driver &driver_;
    std::size_t batchBytes_;
    std::size_t waiting_ = 0;
    std::vector<std::unique_ptr<Buffer>> buffers_;  // in the order the inserters were made
};

// A value as COPY's text format writes it: \N for null, backslash escapes.
void appendCopyValue(std::string &out, const data::Value &v);

}  // namespace korva::erpdb::postgres

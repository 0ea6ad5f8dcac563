/*
 * Loads rows into PostgreSQL with COPY instead of single inserts. Each inserter encodes its rows
 * as COPY text into a buffer of its own, and the writer counts the bytes waiting across all
 * buffers. When the count reaches the batch size, every non-empty buffer is sent in catalog order
 * over the driver's own connection, and so inside its open transaction. The caller must call
 * finish() at the end, since the last rows usually stay below that size.
 */
#include "erpdb/postgres/copy_writer.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "data/driver.h"
#include "data/error.h"
#include "erpdb/postgres/schema.h"

namespace korva::erpdb::postgres {

struct CopyRowWriter::Buffer {
    std::size_t tableOrder = 0;  // position of the table in the catalog
    std::string copy;            // COPY ... FROM STDIN
    std::string rows;
    std::size_t width = 0;
};

class CopyRowWriter::BufferInserter final : public RowWriter::Inserter {
public:
    BufferInserter(CopyRowWriter &w, Buffer &b) : w_(w), b_(b) {}
    void add(std::span<const data::Value> row) override
    {
        // Caught here, the error points at the caller that built the row; in COPY it would surface
        // only at a later flush.
        if (row.size() != b_.width) throw std::logic_error("row of the wrong width for " + b_.copy);
        const std::size_t before = b_.rows.size();
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) b_.rows += '\t';
            appendCopyValue(b_.rows, row[i]);
        }
        b_.rows += '\n';
        // This may flush at once, this buffer included, so it comes only after the row's closing
        // newline.
        w_.added(b_.rows.size() - before);
    }

private:
    CopyRowWriter &w_;
    Buffer &b_;
};

namespace {

// Takes over res, which may be null. The texts are copied before PQclear frees them, and the
// connection's message serves when the result has none.
[[noreturn]] void raise(PGconn *conn, PGresult *res)
{
    std::string message, state;
    if (res) {
        if (const char *m = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) message = m;
        if (const char *s = PQresultErrorField(res, PG_DIAG_SQLSTATE)) state = s;
        PQclear(res);
    }
    if (message.empty()) message = PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    throw data::DatabaseError(message, state);
}

void copyIn(PGconn *conn, const std::string &command, const std::string &rows)
{
    PGresult *res = PQexec(conn, command.c_str());
    if (PQresultStatus(res) != PGRES_COPY_IN) raise(conn, res);
    PQclear(res);
    constexpr std::size_t kChunk = 1u << 20;
    bool sent = true;
    // Sends pieces of at most 1 MiB, so 2.5 MiB goes as 1, 1 and 0.5. A cut may fall inside a row,
    // because COPY reads the pieces as one stream.
    for (std::size_t at = 0; at < rows.size() && sent; at += kChunk) {
        const std::size_t n = std::min(kChunk, rows.size() - at);
        sent = PQputCopyData(conn, rows.data() + at, static_cast<int>(n)) == 1;
    }
    // An error text in place of null makes the server fail the COPY, so a partly sent batch is not
    // accepted.
    if (PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent") != 1) raise(conn, nullptr);
    // The command's result, then the end of results.
    PGresult *failed = nullptr;
    // libpq takes no new command until PQgetResult has returned null, so the loop reads to the end
    // and keeps only the first failure to report.
    while (PGresult *r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && !failed)
            failed = r;
        else
            PQclear(r);
    }
    if (failed) raise(conn, failed);
    if (!sent) raise(conn, nullptr);
}

std::size_t tableOrder(const Table &t)
{
    const auto &tables = catalog().tables;
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (&tables[i] == &t || (tables[i].schema == t.schema && tables[i].name == t.name)) return i;
    throw std::logic_error("table " + t.qualifiedName() + " is not in the catalog");
}

}  // namespace

void appendCopyValue(std::string &out, const data::Value &v)
{
    switch (v.type()) {
    case data::ValueType::Null: out += "\\N"; return;
    case data::ValueType::Float: {
        char buf[32];
        // to_chars writes the shortest digits that read back as the same double, with a point in
        // any locale; 32 characters are enough for that.
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toFloat());
        out.append(buf, r.ptr);
        return;
    }
    case data::ValueType::Integer: out += std::to_string(v.toInteger()); return;
    case data::ValueType::DateTime: out += v.toDateTime().toIso(); return;
    case data::ValueType::Text: {
        const std::string_view t = *v.text();
        // Empty text is stored as NULL, as the data layer writes it.
        if (t.empty()) {
            out += "\\N";
            return;
        }
        // Tab and newline separate columns and rows in COPY text, and the backslash starts an
        // escape, so inside a value they must be escaped themselves.
        for (char c : t) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
            }
        }
        return;
    }
    case data::ValueType::Blob: {
        static const char hex[] = "0123456789abcdef";
        out += "\\\\x";  // bytea's hex form, its backslash escaped for COPY
        for (unsigned char c : v.blobBytes()) {
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        return;
    }
    }
}

CopyRowWriter::CopyRowWriter(data::Driver &driver, std::size_t batchBytes) : driver_(driver), batchBytes_(batchBytes) {}

CopyRowWriter::~CopyRowWriter() = default;

std::unique_ptr<RowWriter::Inserter> CopyRowWriter::inserter(const Table &table, const std::vector<std::string> &columns)
{
    auto b = std::make_unique<Buffer>();
    b->tableOrder = tableOrder(table);
    b->width = columns.size();
    std::string names;
    for (const std::string &c : columns) names += (names.empty() ? "" : ", ") + lower(c);
    b->copy = "COPY " + qualified(table.schema, table.name) + " (" + names + ") FROM STDIN";
    // The buffers are held by pointer, so the inserter's reference stays valid when the vector
    // grows. The writer must outlive its inserters.
    buffers_.push_back(std::move(b));
    return std::make_unique<BufferInserter>(*this, *buffers_.back());
}

void CopyRowWriter::setSequence(const Sequence &s, std::int64_t last)
{
    // The name comes from the catalog, never from outside.
    const std::string name = qualified(s.schema, s.name);
    // After setval(n) the next value is n + 1. With no rows, last is below 1, and the
    // three-argument form with false makes the next value 1 itself.
    if (last >= 1) {
        auto st = driver_.prepare("SELECT setval('" + name + "', $1)", 1);
        const data::Value values[] = {data::Value(last)};
        st->execute(values);
    } else {
        driver_.prepare("SELECT setval('" + name + "', 1, false)", 0)->execute({});
    }
}

void CopyRowWriter::added(std::size_t bytes)
{
    waiting_ += bytes;
    if (waiting_ >= batchBytes_) flush();
}

void CopyRowWriter::flush()
{
    auto *conn = static_cast<PGconn *>(driver_.nativeHandle());
    std::vector<Buffer *> order;
    for (auto &b : buffers_)
        if (!b->rows.empty()) order.push_back(b.get());
    // Makes the order of loading independent of the order in which inserters were made; two
    // buffers of one table keep their order of creation.
    std::stable_sort(order.begin(), order.end(),
                     [](const Buffer *a, const Buffer *b) { return a->tableOrder < b->tableOrder; });
    for (Buffer *b : order) {
        copyIn(conn, b->copy, b->rows);
        b->rows.clear();
        // clear() alone keeps the capacity, and every table would go on holding the memory of its
        // largest batch.
        b->rows.shrink_to_fit();
    }
    waiting_ = 0;
}

void CopyRowWriter::finish() { flush(); }

}  // namespace korva::erpdb::postgres

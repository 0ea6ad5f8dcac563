/*
 * Keeps the rows of a SELECT in memory as a dataset that can be walked, edited and written back.
 * Opening binds the parameters, fetches the rows into blocks of cells and builds the fields from
 * the columns; a row is a small record that finds its cells by slot number, so rows shift without
 * moving values. An edit changes the cells in place beside a saved copy, and post either writes
 * the row at once through the update object or marks it as a change. Marked changes wait for
 * applyUpdates, which writes them in the order they were made, and settle clears or restores the
 * marks when that transaction ends. Closing, or changing the statement text, drops rows, prepared
 * statements and waiting changes together.
 */
#include "data/query.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "data/chunk_pool.h"
#include "data/error.h"
#include <memory>

namespace korva::data {

// A statement together with the text it came from, so that it is prepared again only when the text
// differs. The select uses the first members; the three update statements also use the bindings,
// which link parameters to columns.
struct Query::Prepared {
    std::string source;  // the statement text as written
    ParsedSql parsed;
    std::unique_ptr<Statement> statement;
    // For update statements: the lines it was made from, and for each value
    // the column it takes and whether it is the value read (OLD_<column>).
    const SqlLines *lines = nullptr;
    // The version of `lines` when the bindings were made; writeRow compares it to notice an edited
    // statement.
    std::uint64_t version = 0;
    std::vector<std::pair<int, bool>> bindings;
    std::vector<int> keys;  // the fields of the keys a modify must not change
};

namespace {

const char *kindName(UpdateKind k)
{
    switch (k) {
    case UpdateKind::Modified: return "modify";
    case UpdateKind::Inserted: return "insert";
    case UpdateKind::Deleted: return "delete";
    default: return "none";
    }
}

// Coerces a value set through a field to the field's type, as a typed field would.
Value coerce(Value v, FieldType type, const std::string &fieldName)
{
    // Empty text becomes an empty Value whatever the field type, so clearing a text field stores
    // no value rather than "".
    if (auto s = v.text(); s && s->empty()) return Value();
    if (v.isNull()) return v;
    try {
        switch (type) {
        case FieldType::Float:
            if (v.type() == ValueType::Float) return v;
            // Leaves the switch for the blob error at the end: a blob has no number or date to
            // convert to.
            if (v.type() == ValueType::Blob) break;
            return Value(v.toFloat());
        case FieldType::Integer:
            if (v.type() == ValueType::Integer) return v;
            if (v.type() == ValueType::Blob) break;
            return Value(v.toInteger());
        case FieldType::DateTime:
            if (v.type() == ValueType::DateTime) return v;
            if (v.type() == ValueType::Blob) break;
            return Value(v.toDateTime());
        case FieldType::Text:
            if (v.type() == ValueType::Float || v.type() == ValueType::Integer) return Value(v.toText());
            return v;
        default: return v;
        }
    } catch (const ConversionError &e) {
        // The conversion error does not know the field, so its name is added here while it is
        // still at hand.
        throw ConversionError(std::string(e.what()) + " for field '" + fieldName + "'");
    }
    throw ConversionError("a blob cannot be stored in field '" + fieldName + "'");
}

// Compares a cell `a` with a wanted value `b`. Null equals only null; two numbers compare as
// floats and two dates as dates; the rest compares as text. With `partial`, `b` need only be the
// beginning of `a`, so numbers too go through text: 1234 is matched by 12.
bool sameValue(const Value &a, const Value &b, bool caseInsensitive, bool partial)
{
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    const bool an = a.type() == ValueType::Float || a.type() == ValueType::Integer;
    const bool bn = b.type() == ValueType::Float || b.type() == ValueType::Integer;
    if (an && bn && !partial) return a.toFloat() == b.toFloat();
    if (a.type() == ValueType::DateTime && b.type() == ValueType::DateTime) return a.toDateTime() == b.toDateTime();
    std::string x = a.toText(), y = b.toText();
    // A number looked up by typed text compares as a number if the text parses as one, so the cell
    // 5 matches "5.0", which a text comparison would miss.
    if (an && !bn) {
        if (auto n = parseNumber(y); n && !partial) return a.toFloat() == *n;
    }
    if (caseInsensitive) {
        x = upperAscii(x);
        y = upperAscii(y);
    }
    // A value shorter than the wanted prefix does not match, since compare then sees fewer
    // characters than `y` has.
    if (partial) return x.compare(0, y.size(), y) == 0;
    return x == y;
}

}  // namespace

// ---------------------------------------------------------------- UpdateSql

void UpdateSql::forTable(std::string_view table, const std::vector<std::string> &keys,
                         const std::vector<std::string> &columns, bool insertAndDelete)
{
    // Column names are matched without regard to case, so a key given as "ID" is recognised in a
    // column list that says "id".
    const auto isKey = [&](const std::string &c) {
        return std::any_of(keys.begin(), keys.end(), [&](const std::string &k) { return equalsNoCase(k, c); });
    };
    const auto join = [](const std::vector<std::string> &items, const char *separator) {
        std::string r;
        for (const std::string &i : items) r += (r.empty() ? "" : separator) + i;
        return r;
    };
    // The key as read, then each written column as read. The same parameter
    // twice is one value, and on PostgreSQL takes its type from the column.
    std::vector<std::string> unchanged;
    // Plain equality is used for keys, so a row whose key was read as null is not found by the
    // statement.
    for (const std::string &k : keys) unchanged.push_back(k + " = :OLD_" + k);
    // In SQL `x = NULL` is not true, so a column read as null needs the second half of the
    // condition. Without it, a row with one null column would match nothing and be taken for a row
    // someone else changed.
    for (const std::string &c : columns)
        if (!isKey(c)) unchanged.push_back("(" + c + " = :OLD_" + c + " OR (" + c + " IS NULL AND :OLD_" + c + " IS NULL))");
    const std::string where = " WHERE " + join(unchanged, "\n   AND ");

    // With the key id and the columns id and name, the modify becomes UPDATE t SET name = :name
    // with a WHERE on OLD_id and OLD_name. The insert still names id, because a new row has to
    // supply its key.
    std::vector<std::string> set, names, values;
    for (const std::string &c : columns) {
        if (!isKey(c)) set.push_back(c + " = :" + c);
        names.push_back(c);
        values.push_back(":" + c);
    }
    this->keys = keys;
    // Only keys to write: the modify sets the first one to itself, which
    // finds the row and changes nothing.
    if (set.empty() && !keys.empty()) set.push_back(keys.front() + " = :OLD_" + keys.front());
    modifySql.setText("UPDATE " + std::string(table) + " SET " + join(set, ", ") + "\n" + where);
    if (!insertAndDelete) {
        // Clearing the texts makes writeRow refuse inserts and deletes, as it raises an error for
        // a statement without lines.
        insertSql.clear();
        deleteSql.clear();
        return;
    }
    insertSql.setText("INSERT INTO " + std::string(table) + " (" + join(names, ", ") + ")\nVALUES (" +
                      join(values, ", ") + ")");
    deleteSql.setText("DELETE FROM " + std::string(table) + "\n" + where);
}

// ---------------------------------------------------------------- Field

Value Field::oldValue() const
{
    if (query_->rows_.empty() || query_->cursor_ < 0) return Value();
    return query_->oldValueAt(query_->currentRow(), index_);
}

void Field::setValue(Value v)
{
    query_->setFieldValue(index_, std::move(v));
}

bool Field::blobModified() const
{
    // The flags vector is created by the first write to a blob, so a row without a record of
    // changes, or with a short vector, has no modified blob.
    if (query_->rows_.empty() || query_->cursor_ < 0) return false;
    const Query::RowExtra *x = query_->currentRow().extra.get();
    const auto i = static_cast<std::size_t>(index_);
    return x && i < x->blobModified.size() && x->blobModified[i];
}

// ---------------------------------------------------------------- Query

Query::Query(Connection &db) : db_(db)
{
    // Any change of the statement text goes through sqlChanged, so rows and parameters of the old
    // text do not outlive it.
    sql_.setChangeHook([this] { sqlChanged(); });
    db_.registerQuery(this);
}

Query::~Query()
{
    // The cells live in raw blocks that no member destructor frees, so they are destroyed and
    // given back by hand.
    releaseCells();
    db_.unregisterQuery(this);
}

void Query::sqlChanged()
{
    // The rows belong to the old text, so the dataset closes, losing cached changes not yet
    // applied. The parameters are only marked stale; syncParams rebuilds the list when it is next
    // needed, which lets several edits of the text cost one parse.
    close();
    select_.reset();
    paramsStale_ = true;
}

// Rebuilds the parameter list in the order of the statement's names. A parameter whose name is
// still there, in whatever case, is moved over with its value; one whose name is gone is
// destroyed, and pointers to it with it.
void Query::syncParams()
{
    if (!paramsStale_) return;
    const std::vector<std::string> names = parameterNames(sql_.text());
    std::vector<std::unique_ptr<Param>> next;
    for (const auto &n : names) {
        // Entries already moved into `next` are null, hence the test of `p` before its name is
        // read.
        auto it = std::find_if(params_.begin(), params_.end(), [&](const auto &p) { return p && equalsNoCase(p->name(), n); });
        if (it != params_.end()) {
            next.push_back(std::move(*it));
        } else {
            next.push_back(std::unique_ptr<Param>(new Param(n)));
        }
    }
    params_ = std::move(next);
    paramsStale_ = false;
}

Param *Query::findParam(const std::string &name)
{
    syncParams();
    for (auto &p : params_)
        if (equalsNoCase(p->name(), name)) return p.get();
    return nullptr;
}

Param &Query::param(const std::string &name)
{
    if (Param *p = findParam(name)) return *p;
    throw Error("parameter '" + name + "' not found" + (objectName.empty() ? "" : " in " + objectName));
}

std::vector<Param *> Query::params()
{
    // The returned pointers stay owned by the query and last until a change of the statement drops
    // their name.
    syncParams();
    std::vector<Param *> r;
    for (auto &p : params_) r.push_back(p.get());
    return r;
}

// Makes `slot` ready for `sql`, returning at once when it already holds a statement for the same
// text. The connection must be open, since the driver prepares on it.
Query::Prepared &Query::prepareStatement(const std::string &sql, Prepared &slot)
{
    if (slot.statement && slot.source == sql) return slot;
    const Dialect &d = db_.dialect();
    // Dropped before the new text is parsed: if parsing or preparing throws, the slot is left
    // without a statement and the next call starts over instead of running the old one.
    slot.statement.reset();
    slot.parsed = parseSql(sql, [&](int, int s) { return d.placeholder(s); });
    slot.statement = db_.driver().prepare(slot.parsed.text, static_cast<int>(slot.parsed.names.size()));
    slot.source = sql;
    return slot;
}

// Collects the values in the order of the parsed names, which is the order the statement expects.
// Being const it cannot refresh the parameters, so they must match the statement text already. A
// parameter nobody bound is an error, not a silent null.
std::vector<Value> Query::boundValues(const Prepared &p) const
{
    std::vector<Value> values;
    values.reserve(p.parsed.names.size());
    for (const auto &n : p.parsed.names) {
        const Param *found = nullptr;
        for (const auto &q : params_)
            if (equalsNoCase(q->name(), n)) found = q.get();
        if (!found || !found->isBound())
            throw Error("parameter '" + n + "' has no value" + (objectName.empty() ? "" : " in " + objectName));
        values.push_back(found->value());
    }
    return values;
}

void Query::buildFields(const std::vector<ColumnInfo> &columns)
{
    // The old fields are kept until the new ones are made, so their settings can be copied by
    // name. Field objects are new after each opening; a pointer to one from before is no longer
    // good.
    std::vector<std::unique_ptr<Field>> previous = std::move(fields_);
    fields_.clear();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        FieldType type = columns[i].type;
        if (type == FieldType::Unknown) {
            // An expression column: take the type of its first value.
            type = FieldType::Text;
            for (const Row &r : rows_) {
                const Value &v = cells(r)[i];
                // Nulls tell nothing about the type, so the scan goes on to the first row with a
                // value. A column reading null, 3, 2.5 becomes Float, as integers are given that
                // type too; a column with nulls alone stays Text.
                if (v.isNull()) continue;
                switch (v.type()) {
                case ValueType::Float:
                case ValueType::Integer: type = FieldType::Float; break;
                case ValueType::DateTime: type = FieldType::DateTime; break;
                case ValueType::Blob: type = FieldType::Blob; break;
                default: type = FieldType::Text;
                }
                break;
            }
        }
        auto f = std::unique_ptr<Field>(new Field(this, static_cast<int>(i), columns[i].name, type, columns[i].size));
        // Settings made on a field survive reopening the same statement.
        for (auto &old : previous)
            if (old && equalsNoCase(old->name(), f->name())) {
                f->displayFormat_ = old->displayFormat_;
                f->displayLabel_ = old->displayLabel_;
                f->readOnly_ = old->readOnly_;
                f->onChange = std::move(old->onChange);
                break;
            }
        fields_.push_back(std::move(f));
    }
}

void Query::open()
{
    if (isOpen()) return;
    openWith(pageRows_);
}

std::string Query::selectText(int limit) const
{
    // A limit of 0 means the whole result. The line break keeps LIMIT out of a `--` comment that
    // may end the statement.
    return limit > 0 ? sql_.text() + "\nLIMIT " + std::to_string(limit) : sql_.text();
}

// Runs the select and fills the dataset, at most `limit` rows of it (0 for no limit). It expects
// the dataset to be closed: open tests for that and fetchMoreRows closes first. On failure the
// rows are cleared and the error passes on, with the state still inactive.
void Query::openWith(int limit)
{
    if (sql_.count() == 0) throw Error("no statement" + (objectName.empty() ? "" : " in " + objectName));
    db_.open();
    syncParams();
    if (!select_) select_ = std::make_unique<Prepared>();
    Prepared &p = prepareStatement(selectText(limit), *select_);
    const std::vector<Value> values = boundValues(p);
    moreRows_ = false;
    rows_.clear();
    deleted_.clear();
    // Must come before `width_` and the block sizes are set for the new columns: releaseCells uses
    // the old ones to know how many cells to destroy and how the blocks were obtained.
    releaseCells();
    try {
        p.statement->execute(values);
        width_ = p.statement->columns().size();
        // As many whole rows as fit in one pooled chunk, and at least one. If a chunk held 4096
        // values, a 10-column row would give 409 rows per block. A row wider than a chunk makes
        // the division 0, so the block holds that one row and is allocated on its own.
        rowsPerBlock_ = static_cast<std::uint32_t>(std::max<std::size_t>(1, chunks::kBytes / sizeof(Value) / std::max<std::size_t>(width_, 1)));
        largeBlocks_ = width_ * sizeof(Value) > chunks::kBytes;
        addFetchedRows(*p.statement);
        // Slot numbers start again from 0 with each opening, so a transaction that ends later must
        // not settle its changes on these rows; it compares this number to find out.
        ++generation_;
    } catch (...) {
        rows_.clear();
        releaseCells();
        throw;
    }
    keepLimit(limit);
    // Comes after the fetch because a column of unknown type takes its type from the values in the
    // rows.
    buildFields(p.statement->columns());
    state_ = DatasetState::Browse;
    modified_ = false;
    cursor_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    // Listeners are told once state, cursor and fields agree, as they may read the dataset from
    // inside the call.
    notify(DatasetEvent::Reset);
    if (afterOpen) afterOpen(*this);
}

void Query::setRowLimit(int rows)
{
    // Takes effect at the next opening; rows already held stay. A negative limit counts as 0, no
    // limit.
    pageRows_ = std::max(rows, 0);
}

// Runs the statement again with a larger limit, checks that the rows already held come back
// unchanged and appends the ones after them. Returns false if nothing was run; true does not
// promise new rows.
bool Query::fetchMoreRows(bool toTheEnd)
{
    // Refused during an edit or with changes waiting: the held rows would then differ from the
    // database's, and reopening would throw the changes away.
    if (!isOpen() || !moreRows_ || state_ != DatasetState::Browse || updatesPending()) return false;
    // The limit grows fourfold, so 100 rows become 400 and then 1600. Above a quarter of the int
    // range the product would overflow, and the limit is lifted instead.
    const int limit = toTheEnd || heldLimit_ > std::numeric_limits<int>::max() / 4 ? 0 : heldLimit_ * 4;
    Prepared &p = prepareStatement(selectText(limit), *select_);
    const std::vector<Value> values = boundValues(p);
    p.statement->execute(values);
    const int held = recordCount();
    bool same = true;
    {
        std::vector<Value> row(width_);
        TextArena scratch;
        for (int r = 0; r < held && same; ++r) {
            // Rows are read past one by one, which also leaves the statement standing at the first
            // new row for addFetchedRows. Fewer rows than are held counts as a difference.
            same = p.statement->fetch(row.data(), scratch);
            const Value *have = cells(rows_[static_cast<std::size_t>(r)]);
            for (std::size_t c = 0; c < width_ && same; ++c) same = row[c] == have[c];
        }
    }
    // The data changed in the meantime, so appending could repeat or skip rows. The dataset is
    // read anew and the cursor returns to the same row number, or to the last row if there are
    // fewer. close destroys the prepared statement, so `p` must not be used after it.
    if (!same) {
        const int at = cursor_;
        close();
        openWith(limit);
        if (!rows_.empty() && at > 0) moveTo(std::min(at, recordCount() - 1));
        return true;
    }
    addFetchedRows(*p.statement);
    keepLimit(limit);
    // The cursor may have stood at the end of the shorter list; with rows after it now, it no
    // longer does.
    if (cursor_ >= 0 && cursor_ + 1 < recordCount()) eof_ = false;
    if (recordCount() > held) notify(DatasetEvent::RowsAppended, held);
    return true;
}

void Query::addFetchedRows(Statement &statement)
{
    // Reads from where the statement stands to its end. A slot is needed before it is known
    // whether a row follows, so the last one taken is handed back: three rows take slots 0 to 3
    // and leave `slots_` at 3.
    const std::uint32_t first = slots_;
    for (;;) {
        const std::uint32_t slot = newSlot();
        if (!statement.fetch(cells(slot), arena_)) {
            --slots_;
            break;
        }
    }
    // Rows are made once their number is known (one allocation, no regrowth),
    // and only once every row was read: a failure half-way adds none.
    rows_.reserve(rows_.size() + (slots_ - first));
    for (std::uint32_t slot = first; slot < slots_; ++slot) rows_.emplace_back(slot);
}

void Query::keepLimit(int limit)
{
    // A full page is taken as a sign that more may follow. With exactly 100 rows and a limit of
    // 100 this guess is wrong, and the next fetch, finding 100 under a limit of 400, corrects it.
    heldLimit_ = limit;
    moreRows_ = limit > 0 && recordCount() >= limit;
}

void Query::close()
{
    // Runs while rows and state are still in place, so the handler can read the dataset it is
    // about to lose.
    if (state_ != DatasetState::Inactive && beforeClose) beforeClose(*this);
    const bool wasOpen = state_ != DatasetState::Inactive;
    state_ = DatasetState::Inactive;
    moreRows_ = false;
    // Waiting changes go with the rows; nothing here posts or applies them. `fields_` is left as
    // it is, so that the next opening can take over the settings made on the fields.
    rows_.clear();
    deleted_.clear();
    releaseCells();
    editValues_.clear();
    spareExtras_.clear();
    cursor_ = -1;
    bof_ = eof_ = true;
    modified_ = false;
    // Prepared statements belong to the connection's handle, which may go away.
    select_.reset();
    for (auto &u : updates_) u.reset();
    if (wasOpen) notify(DatasetEvent::Reset);
}

// Runs the statement for its effect and returns the number of rows affected. It borrows the
// prepared slot of the select, but leaves the dataset's rows and state alone.
std::int64_t Query::execute()
{
    if (sql_.count() == 0) throw Error("no statement" + (objectName.empty() ? "" : " in " + objectName));
    db_.open();
    syncParams();
    if (!select_) select_ = std::make_unique<Prepared>();
    Prepared &p = prepareStatement(sql_.text(), *select_);
    p.statement->execute(boundValues(p));
    rowsAffected_ = p.statement->rowsAffected();
    return rowsAffected_;
}

void Query::refresh()
{
    // Taken before close, which sets the cursor to -1. Opening reads just the first page again, so
    // from row 250 with a limit of 100 the cursor lands on row 99. Waiting changes are dropped.
    const int at = cursor_;
    close();
    open();
    if (!rows_.empty() && at > 0) moveTo(std::min(at, recordCount() - 1));
}

// ---------------------------------------------------------------- navigation

void Query::requireOpen(const char *what) const
{
    if (!isOpen())
        throw Error(std::string("cannot ") + what + ": dataset " + (objectName.empty() ? "" : objectName + " ") +
                    "is closed");
}

// Settles the current edit before the cursor leaves it: a changed record is posted, an untouched
// one cancelled. If the post throws, the caller's move does not happen. Cancelling a new row
// removes it, so positions must be read after this call, not before.
void Query::checkBrowseMode()
{
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        if (modified_)
            post();
        else
            cancel();
    }
}

void Query::first()
{
    requireOpen("move");
    checkBrowseMode();
    cursor_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    scrolled();
}

void Query::last()
{
    requireOpen("move");
    checkBrowseMode();
    cursor_ = static_cast<int>(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
    scrolled();
}

void Query::moveNext()
{
    requireOpen("move");
    checkBrowseMode();
    // Past the last row the cursor stays where it is and only the end flag is set, so a loop that
    // tests the flag sees the last row once. On an empty dataset the cursor is -1 and the flag is
    // set as well.
    if (cursor_ + 1 < recordCount()) {
        ++cursor_;
        bof_ = false;
        eof_ = false;
    } else {
        eof_ = true;
    }
    scrolled();
}

void Query::prior()
{
    requireOpen("move");
    checkBrowseMode();
    if (cursor_ > 0) {
        --cursor_;
        eof_ = false;
        bof_ = false;
    } else {
        bof_ = true;
    }
    scrolled();
}

void Query::moveTo(int row)
{
    requireOpen("move");
    if (row < 0 || row >= recordCount()) throw Error("row " + std::to_string(row) + " out of range");
    if (row == cursor_ && state_ == DatasetState::Browse) return;
    // Settling the current record may drop an untouched new row and shift the
    // others: the target is the row that was asked for, wherever it now stands.
    if (row == cursor_) {
        checkBrowseMode();
        // The settled row was an untouched new one and there was no other row to stand on.
        if (cursor_ < 0) return;
        scrolled();
        return;
    }
    // Goes by bookmark, taken before the current edit is settled, because a row number may mean
    // another row afterwards.
    gotoBookmark(bookmarkOf(rows_[static_cast<std::size_t>(row)]));
}

bool Query::locate(const std::string &fields, const std::vector<Value> &values, int options)
{
    // Finds the first row, from the top, whose listed fields match the values given in the same
    // order; "city;name" needs two values. It looks at rows already in memory and fetches no more.
    // When nothing matches the cursor stays, though an open edit has been settled.
    requireOpen("locate");
    checkBrowseMode();
    std::vector<int> columns;
    std::size_t start = 0;
    // `<=` lets the last name through, whose end is the end of the string. A trailing semicolon
    // yields an empty name, which fieldByName refuses.
    while (start <= fields.size()) {
        std::size_t end = fields.find(';', start);
        if (end == std::string::npos) end = fields.size();
        columns.push_back(fieldByName(fields.substr(start, end - start)).index());
        start = end + 1;
    }
    if (columns.size() != values.size()) throw Error("locate: " + std::to_string(columns.size()) + " fields but " +
                                                     std::to_string(values.size()) + " values");
    const bool ci = options & LocateCaseInsensitive, partial = options & LocatePartialKey;
    for (int r = 0; r < recordCount(); ++r) {
        const Row &row = rows_[static_cast<std::size_t>(r)];
        bool match = true;
        for (std::size_t i = 0; i < columns.size() && match; ++i)
            match = sameValue(cells(row)[columns[i]], values[i], ci, partial);
        if (match) {
            cursor_ = r;
            bof_ = eof_ = false;
            scrolled();
            return true;
        }
    }
    return false;
}

Bookmark Query::bookmark() const
{
    // 0 stands for no record, and bookmarkValid treats it as invalid.
    if (rows_.empty() || cursor_ < 0) return 0;
    return bookmarkOf(currentRow());
}

bool Query::bookmarkValid(Bookmark b) const
{
    return b != 0 && std::any_of(rows_.begin(), rows_.end(), [&](const Row &r) { return bookmarkOf(r) == b; });
}

void Query::gotoBookmark(Bookmark b)
{
    requireOpen("move");
    // Checked before settling, so a wrong bookmark does not post the current edit as a side
    // effect.
    if (!bookmarkValid(b)) throw Error("record not found");
    // Going to the record one already stands on leaves its edit open.
    if (b != bookmark()) checkBrowseMode();
    // Searched again rather than reusing the earlier match, since settling may have moved the
    // rows.
    for (int r = 0; r < recordCount(); ++r)
        if (bookmarkOf(rows_[static_cast<std::size_t>(r)]) == b) {
            cursor_ = r;
            bof_ = eof_ = false;
            scrolled();
            return;
        }
    // The row asked for was the untouched new row that settling dropped.
    throw Error("record not found");
}

// ---------------------------------------------------------------- fields

Field &Query::field(int i)
{
    if (i < 0 || i >= fieldCount()) throw Error("field index " + std::to_string(i) + " out of range");
    return *fields_[static_cast<std::size_t>(i)];
}

Field *Query::findField(const std::string &name)
{
    for (auto &f : fields_)
        if (equalsNoCase(f->name(), name)) return f.get();
    return nullptr;
}

Field &Query::fieldByName(const std::string &name)
{
    if (Field *f = findField(name)) return *f;
    throw Error("field '" + name + "' not found" + (objectName.empty() ? "" : " in " + objectName));
}

const Value &Query::valueAt(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
        throw Error("cell (" + std::to_string(row) + ", " + std::to_string(column) + ") out of range");
    // A reference to the cell itself: it shows later edits and is gone once the cells are
    // released.
    return cells(rows_[static_cast<std::size_t>(row)])[column];
}

// Hands out the next slot with its cells constructed. With 100 rows per block, slot 250 lies in
// block 2, the third one. The slot of a removed row is not given out again; its cells stay until
// releaseCells.
std::uint32_t Query::newSlot()
{
    const std::uint32_t slot = slots_;
    if (slot / rowsPerBlock_ >= blocks_.size()) {
        const std::size_t count = static_cast<std::size_t>(rowsPerBlock_) * std::max<std::size_t>(width_, 1);
        void *raw = largeBlocks_ ? ::operator new(count * sizeof(Value)) : chunks::take();
        // Until the block is in the list nothing else owns it, so if the list cannot grow it goes
        // back the way it came, to the heap or to the pool.
        try {
            blocks_.push_back(static_cast<Value *>(raw));
        } catch (...) {
            if (largeBlocks_)
                ::operator delete(raw);
            else
                chunks::give(raw);
            throw;
        }
    }
    // Made as the row is: its cells are written next, while still in the
    // cache, instead of a whole block made ahead and gone from it by then.
    std::uninitialized_default_construct_n(cells(slot), width_);
    // Counted once the cells exist, because releaseCells destroys the cells of as many slots as
    // are counted.
    ++slots_;
    return slot;
}

// Destroys the cells and returns the blocks. The width, rows per block and kind of block must
// still be those the blocks were made with. Rows refer to cells by slot, so their lists must be
// cleared or about to go as well.
void Query::releaseCells()
{
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const std::size_t first = b * rowsPerBlock_;
        // The last block may be part full: 250 slots at 100 per block give 100, 100 and 50 rows to
        // destroy.
        const std::size_t made = slots_ > first ? std::min<std::size_t>(rowsPerBlock_, slots_ - first) : 0;
        std::destroy_n(blocks_[b], made * width_);
        if (largeBlocks_)
            ::operator delete(blocks_[b]);
        else
            chunks::give(blocks_[b]);
    }
    blocks_.clear();
    arena_.clear();
    slots_ = 0;
}

void Query::copyCells(const Row &row, std::vector<Value> &into) const
{
    const Value *c = cells(row);
    into.resize(width_);
    for (std::size_t i = 0; i < width_; ++i) into[i].copyCell(c[i]);
}

// Gives the row its record of changes, made when first needed and taken from the spare ones if
// there are some. Unchanged rows carry none, which keeps them small and lets settle pass over
// them.
Query::RowExtra &Query::extraOf(Row &row)
{
    if (!row.extra) {
        if (spareExtras_.empty()) {
            row.extra = std::make_unique<RowExtra>();
        } else {
            row.extra = std::move(spareExtras_.back());
            spareExtras_.pop_back();
        }
    }
    return *row.extra;
}

// Blanks the record and keeps it for another row, with the room its vectors have. A member added
// to RowExtra must be reset here too, or the next row would inherit its value.
void Query::dropExtra(Row &row)
{
    if (!row.extra) return;
    RowExtra &x = *row.extra;
    x.original.clear();
    x.blobModified.clear();
    x.seq = 0;
    x.deletedAt = -1;
    x.written.clear();
    x.writtenSeq = 0;
    spareExtras_.push_back(std::move(row.extra));
}

Query::Row &Query::currentRow()
{
    // Needs a cursor on a row; callers test for an empty dataset first or are in a state that
    // implies a row.
    return rows_[static_cast<std::size_t>(cursor_)];
}

const Query::Row &Query::currentRow() const
{
    return rows_[static_cast<std::size_t>(cursor_)];
}

UpdateKind Query::updateStatus() const
{
    if (rows_.empty() || cursor_ < 0) return UpdateKind::None;
    return currentRow().status;
}

// The value as the database had it, and the order of the tests matters. New rows have none. A row
// with an original returns that even during a further edit: read as A, posted as B and now being
// typed as C, it gives A. Without an original, a first edit has the value in the copy made by
// edit.
const Value &Query::oldValueAt(const Row &row, int column) const
{
    const auto c = static_cast<std::size_t>(column);
    if (row.status == UpdateKind::Inserted) return kNull;
    if (state_ == DatasetState::Insert && &row == &currentRow()) return kNull;
    if (const auto *o = row.original()) return (*o)[c];
    if (state_ == DatasetState::Edit && &row == &currentRow()) return editValues_[c];
    return cells(row)[column];
}

// ---------------------------------------------------------------- editing

void Query::checkEditable()
{
    // Cached changes need no update object until they are applied, when writeRow asks for it.
    if (!cached_ && !update_)
        throw Error("cannot modify a read-only dataset" + (objectName.empty() ? "" : " (" + objectName + ")"));
}

void Query::setFieldValue(int column, Value v)
{
    Field &f = field(column);
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw Error("dataset " + (objectName.empty() ? "" : objectName + " ") + "is not in edit or insert mode");
    if (f.readOnly()) throw Error("field '" + f.name() + "' cannot be modified");
    Row &row = currentRow();
    const auto c = static_cast<std::size_t>(column);
    // The conversion may throw; nothing has been marked by then, so the record stays as it was.
    cells(row)[column] = coerce(std::move(v), f.type(), f.name());
    if (f.isBlob()) {
        auto &flags = extraOf(row).blobModified;
        if (flags.size() < width_) flags.resize(width_);
        flags[c] = true;
    }
    modified_ = true;
    notify(DatasetEvent::RowChanged, cursor_, column);
    // Runs last, so the handler finds the new value stored and the record marked as modified.
    if (f.onChange) f.onChange(f);
}

void Query::insert()
{
    requireOpen("insert");
    checkEditable();
    checkBrowseMode();
    // Places the new row before the current one. The cursor is read after the earlier edit was
    // settled, which may have moved it.
    insertRowAt(cursor_ < 0 ? 0 : cursor_);
}

void Query::append()
{
    requireOpen("append");
    checkEditable();
    checkBrowseMode();
    insertRowAt(recordCount());
}

void Query::insertRowAt(int at)
{
    // Inserting shifts the rows and may move the list in memory, so pointers and references to
    // rows do not survive it. The cells stay in place.
    rows_.insert(rows_.begin() + at, Row(newSlot()));
    cursor_ = at;
    bof_ = eof_ = false;
    state_ = DatasetState::Insert;
    modified_ = false;
    notify(DatasetEvent::RowInserted, cursor_);
    notify(DatasetEvent::StateChanged, cursor_);
    if (afterInsert) afterInsert(*this);
    // What the new row got from its dataset (keys, parent keys) is no change
    // of the user's: a new row nobody typed into is given up, not posted.
    modified_ = false;
}

void Query::edit()
{
    requireOpen("edit");
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return;
    checkEditable();
    if (rows_.empty()) throw Error("cannot edit: dataset " + (objectName.empty() ? "" : objectName + " ") + "is empty");
    // Two things are saved because an edit touches both: the Row with its status and change
    // record, where blob flags are set, and the cell values, which lie elsewhere.
    editBackup_ = currentRow();
    copyCells(currentRow(), editValues_);
    state_ = DatasetState::Edit;
    modified_ = false;
    notify(DatasetEvent::StateChanged, cursor_);
}

void Query::post()
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
    // Controls write what was typed but not yet stored before the record is checked.
    notify(DatasetEvent::UpdateRecord, cursor_);
    // A listener may have ended the edit while writing its value, and there is then nothing left
    // to post.
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
    if (beforePost) beforePost(*this);
    Row &row = currentRow();
    const bool inserting = state_ == DatasetState::Insert;
    if (cached_) {
        if (inserting) {
            // The sequence number fixes the place of this change among the others when they are
            // applied.
            row.status = UpdateKind::Inserted;
            extraOf(row).seq = ++changeSeq_;
        } else if (!std::equal(editValues_.begin(), editValues_.end(), cells(row))) {
            // The original is taken at the first change alone. Later edits keep it, since it must
            // go on describing what was read, and a new row changed again remains an insert.
            if (row.status == UpdateKind::None) {
                row.status = UpdateKind::Modified;
                // The values as read become the row's original; the room
                // they leave is taken for the next edit.
                extraOf(row).original.swap(editValues_);
            }
            // A row changed again is a new change, even if an earlier one of
            // it waits or was written in a transaction still open.
            extraOf(row).seq = ++changeSeq_;
        }
    } else {
        // Written at once; a failure leaves the record in its editing state.
        writeRow(row, inserting ? UpdateKind::Inserted : UpdateKind::Modified, inserting ? nullptr : editValues_.data());
        // The row is now what the database holds, so blob flags and other traces of the change go.
        dropExtra(row);
        row.status = UpdateKind::None;
    }
    // Reached when the row was stored or written without error; an exception above leaves the edit
    // open with what was typed.
    state_ = DatasetState::Browse;
    modified_ = false;
    editBackup_ = Row{};
    editValues_.clear();
    notify(DatasetEvent::RowChanged, cursor_);
    notify(DatasetEvent::StateChanged, cursor_);
    if (afterPost) afterPost(*this);
}

void Query::cancel()
{
    const int at = cursor_;
    const bool inserting = state_ == DatasetState::Insert;
    if (inserting) {
        // The cursor ends up on the row that followed the new one, or on the last row, or at -1 if
        // none is left.
        rows_.erase(rows_.begin() + cursor_);
        if (cursor_ >= recordCount()) cursor_ = recordCount() - 1;
        eof_ = rows_.empty();
    } else if (state_ == DatasetState::Edit) {
        // Restores the cells and then the Row, undoing the blob flags and anything else the edit
        // recorded.
        Value *c = cells(currentRow());
        std::move(editValues_.begin(), editValues_.end(), c);
        currentRow() = std::move(editBackup_);
    } else {
        // Outside an edit this does nothing, so callers need not test the state first.
        return;
    }
    editBackup_ = Row{};
    editValues_.clear();
    state_ = DatasetState::Browse;
    modified_ = false;
    notify(inserting ? DatasetEvent::RowRemoved : DatasetEvent::RowChanged, at);
    notify(DatasetEvent::StateChanged, cursor_);
}

void Query::remove()
{
    requireOpen("delete");
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    checkEditable();
    if (rows_.empty()) throw Error("cannot delete: dataset " + (objectName.empty() ? "" : objectName + " ") + "is empty");
    // Undoes typed values first, so that the delete looks for the row by the values it was read
    // with.
    if (state_ == DatasetState::Edit) cancel();
    if (beforeDelete) beforeDelete(*this);
    Row &row = currentRow();
    if (cached_) {
        // A new row already written in a transaction still open must be deleted too.
        if (row.status != UpdateKind::Inserted || (row.extra && !row.extra->written.empty())) {
            // A cached delete moves the row to a list of its own, where applyUpdates finds it. A
            // new row the database has not seen is simply forgotten.
            Row gone = row;
            RowExtra &x = extraOf(gone);
            // The values as read serve the WHERE of the delete and the return of the row in
            // cancelUpdates. A row modified before already has them; its cells hold the newer
            // values.
            if (x.original.empty()) copyCells(gone, x.original);
            gone.status = UpdateKind::Deleted;
            x.seq = ++changeSeq_;
            x.deletedAt = cursor_;
            deleted_.push_back(std::move(gone));
        }
    } else {
        // A refusal throws before the row is erased, so the dataset goes on showing it.
        writeRow(row, UpdateKind::Deleted, cells(row));
    }
    const int at = cursor_;
    rows_.erase(rows_.begin() + cursor_);
    if (cursor_ >= recordCount()) cursor_ = recordCount() - 1;
    eof_ = rows_.empty();
    bof_ = cursor_ <= 0;
    notify(DatasetEvent::RowRemoved, at);
    notify(DatasetEvent::CursorMoved, cursor_);
    if (afterDelete) afterDelete(*this);
}

// Runs the update object's statement for one row: parameters named after a
// column take the row's value, OLD_<column> the value read.
void Query::writeRow(const Row &row, UpdateKind kind, const Value *before)
{
    if (!update_) throw Error("no update object for " + (objectName.empty() ? std::string("the dataset") : objectName));
    const SqlLines &lines = kind == UpdateKind::Modified ? update_->modifySql
                            : kind == UpdateKind::Inserted ? update_->insertSql
                                                           : update_->deleteSql;
    if (lines.count() == 0) throw Error(std::string("no ") + kindName(kind) + " statement in the update object");
    // One slot per kind of statement, so inserts, modifies and deletes do not push out each
    // other's prepared statement.
    auto &slot = updates_[kind == UpdateKind::Modified ? 0 : kind == UpdateKind::Inserted ? 1 : 2];
    if (!slot) slot = std::make_unique<Prepared>();
    Prepared &p = *slot;
    // Prepared again when there is no statement, when the lines belong to another update object or
    // when their text has changed.
    if (!p.statement || p.lines != &lines || p.version != lines.version()) {
        prepareStatement(lines.text(), p);
        p.bindings.clear();
        for (const std::string &name : p.parsed.names) {
            // OLD_name binds the value read for the field name, while name binds the present one.
            // The length test leaves a bare "OLD_" to be looked up as a plain field.
            const bool old = name.size() > 4 && equalsNoCase(std::string_view(name).substr(0, 4), "OLD_");
            const Field *f = findField(old ? name.substr(4) : name);
            if (!f) {
                // The bindings are incomplete at this point. Without a statement the next call
                // builds them again instead of running with too few values.
                p.statement.reset();
                throw Error("update parameter '" + name + "' matches no field" +
                            (objectName.empty() ? "" : " of " + objectName));
            }
            p.bindings.emplace_back(f->index(), old);
        }
        p.keys.clear();
        if (kind == UpdateKind::Modified)
            for (const std::string &k : update_->keys)
                if (const Field *f = findField(k)) p.keys.push_back(f->index());
        p.lines = &lines;
        p.version = lines.version();
    }
    std::vector<Value> &values = bindBuffer_;
    values.clear();
    const Value *now = cells(row);
    // The statements of forTable leave the key out of SET, so a changed key would be lost without
    // notice; it is refused here. The key list is empty for inserts and deletes.
    if (before)
        for (const int k : p.keys)
            if (!sameValue(now[k], before[k], false, false))
                throw Error("the key " + field(k).name() + " of a row cannot be changed" +
                            (objectName.empty() ? std::string() : " in " + objectName));
    // The bindings follow the parameters of the statement, so the values come out in its order. An
    // OLD_ parameter without earlier values, as in an insert, is bound empty.
    for (const auto &[c, old] : p.bindings) {
        if (!old)
            values.push_back(now[c]);
        else if (before)
            values.push_back(before[c]);
        else
            values.push_back(Value());
    }
    try {
        p.statement->execute(values);
    } catch (const DatabaseError &e) {
        // A delete writes no new values, so a long one cannot be the reason. If no column is too
        // long, the database's own error passes on.
        const int column = kind == UpdateKind::Deleted ? -1 : tooLongColumn(row, p);
        if (column < 0) throw;
        const Field &f = field(column);
        giveUpValue(row, column);
        throw ValueTooLongError(e, f.displayLabel(), f.size());
    }
    // The WHERE of a modify or delete can compare the values read, so no row affected means that
    // the row was changed or removed meanwhile. An insert searches for no row and is not tested.
    if (kind != UpdateKind::Inserted && p.statement->rowsAffected() == 0) throw RowChangedError();
}

// The column whose new value is longer than the column holds: why the
// database refused the row, whatever words it used (SQLite names a check,
// PostgreSQL names the type but not the column). -1 when none is.
int Query::tooLongColumn(const Row &row, const Prepared &statement) const
{
    const Value *now = cells(row);
    for (const auto &[c, old] : statement.bindings) {
        const Field &f = *fields_[static_cast<std::size_t>(c)];
        const std::optional<std::string_view> text = now[c].text();
        // Old values came from the database and are not being stored, and a size of 0 means no
        // known limit.
        if (old || f.size() <= 0 || !text) continue;
        // Characters, not bytes: a continuation byte of UTF-8 starts none.
        const auto characters = std::count_if(text->begin(), text->end(),
                                              [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; });
        // "ação" has 6 bytes but 4 characters, so it fits a column of size 4.
        if (characters > f.size()) return c;
    }
    return -1;
}

// A value the database cannot hold is dropped: the row shows again what the
// database holds, and the user types it anew within the limit.
void Query::giveUpValue(const Row &row, int column)
{
    // A row written by post is still being edited, and its earlier value is in the copy made by
    // edit. A row written by applyUpdates has it in its original. A new row has neither and gets
    // an empty value.
    const bool editing = (state_ == DatasetState::Edit || state_ == DatasetState::Insert) && &row == &currentRow();
    Value *c = cells(row);
    if (editing)
        c[column] = state_ == DatasetState::Edit ? editValues_[static_cast<std::size_t>(column)] : Value();
    else
        c[column] = row.original() ? (*row.original())[static_cast<std::size_t>(column)] : Value();
    // Applies when the refused value was the sole change. A row already written in the open
    // transaction keeps its mark, as the database holds something other than the original there.
    if (!editing && row.status == UpdateKind::Modified && row.extra->written.empty() &&
        std::equal(row.extra->original.begin(), row.extra->original.end(), c)) {
        // Nothing else was changed: no change waits any more.
        Row &r = const_cast<Row &>(row);
        r.status = UpdateKind::None;
        dropExtra(r);
    }
    const auto at = &row - rows_.data();
    if (at >= 0 && at < static_cast<std::ptrdiff_t>(rows_.size())) notify(DatasetEvent::RowChanged, static_cast<int>(at), column);
}

// ---------------------------------------------------------------- cached updates

void Query::setCachedUpdates(bool on)
{
    if (on == cached_) return;
    // Without caching post writes just the row at hand, so changes already waiting would be left
    // behind.
    if (!on && updatesPending()) throw Error("cannot turn cached updates off while changes are pending");
    cached_ = on;
}

bool Query::updatesPending() const
{
    // Deleted rows are no longer among the rows, so their list is looked at separately. An edit
    // still open does not count until it is posted.
    if (!deleted_.empty()) return true;
    return std::any_of(rows_.begin(), rows_.end(), [](const Row &r) { return r.status != UpdateKind::None; });
}

// One change written by an apply, and what the row's record of writes was
// before it, to go back to if the transaction is undone.
struct Query::Applied {
    // Identifies the row even after it has moved, as a slot stays with its row.
    std::uint32_t slot;
    // Where the row stood when it was written (in the rows, or among the
    // cached deletions): where it still stands unless rows were inserted or
    // removed before it meanwhile.
    std::uint32_t at;
    bool deletion;
    // The number of the change that was written. If the row has a higher one at the end of the
    // transaction, it was changed again since.
    std::uint64_t seq;
    std::vector<Value> previousWritten;
    std::uint64_t previousSeq;
};

void Query::applyUpdates()
{
    Transaction scope(db_);
    applyUpdates(scope);
    // Reached after all writes went through; an exception from one of them skips the commit.
    scope.commit();
}

void Query::applyUpdates(Transaction &scope)
{
    requireOpen("apply updates");
    if (&scope.connection() != &db_) throw Error("the saving transaction belongs to another connection");
    // Posts an open edit, so that what the user sees is part of what is saved.
    checkBrowseMode();
    // Pointers into `rows_` and `deleted_`: neither list may grow, shrink or move until the writes
    // are done, which binds the beforeApply handler as well.
    std::vector<Row *> pending;
    // A change already written in this open transaction is not written twice.
    for (Row &r : rows_)
        if (r.status != UpdateKind::None && r.extra->writtenSeq != r.extra->seq) pending.push_back(&r);
    for (Row &r : deleted_)
        if (r.extra->writtenSeq != r.extra->seq) pending.push_back(&r);
    if (pending.empty()) return;
    // Changes are written in the order they were made. Deleting a row with code 5 and then adding
    // a new one with code 5 works in that order, while the reverse could violate a unique key.
    const auto bySeq = [](const Row *a, const Row *b) { return a->extra->seq < b->extra->seq; };
    if (!std::is_sorted(pending.begin(), pending.end(), bySeq)) std::sort(pending.begin(), pending.end(), bySeq);
    if (beforeApply) beforeApply(*this);

    // Told of the end before the first write: a failure half-way is undone
    // with the transaction, and the rows written so far learn it.
    auto applied = std::make_shared<std::vector<Applied>>();
    applied->reserve(pending.size());
    // The transaction may end after this query was destroyed or reopened. The weak pointer covers
    // the first case and the generation the second; the list is shared, as it is filled after this
    // call.
    db_.onTransactionEnd([alive = std::weak_ptr<Query *>(alive_), generation = generation_, applied](bool committed) {
        const std::shared_ptr<Query *> q = alive.lock();
        if (q && (*q)->generation_ == generation) (*q)->settle(*applied, committed);
    });
    for (Row *r : pending) {
        RowExtra &x = *r->extra;
        UpdateKind kind = r->status;
        const Value *before = nullptr;
        if (!x.written.empty()) {
            // Written earlier in this same transaction: the database holds that now.
            before = x.written.data();
            // The new row is already in the database within this transaction, so inserting it
            // again would duplicate it. Later changes go out as a modify against the values
            // written: after B was stored and C typed, the WHERE must look for B.
            if (kind == UpdateKind::Inserted) kind = UpdateKind::Modified;
        } else if (const auto *o = r->original()) {
            before = o->data();
        }
        writeRow(*r, kind, before);
        const bool deletion = r->status == UpdateKind::Deleted;
        const auto at = static_cast<std::uint32_t>(r - (deletion ? deleted_.data() : rows_.data()));
        // What the row held written before (none, unless it was written
        // earlier in this transaction); the room of an empty one is kept.
        applied->push_back({r->slot, at, deletion, x.seq, x.written.empty() ? std::vector<Value>{} : std::move(x.written),
                            x.writtenSeq});
        // Records what the database now holds for this row: nothing after a delete, the present
        // values otherwise. Equal sequence numbers then keep a second apply from writing the same
        // change again.
        if (kind == UpdateKind::Deleted)
            x.written.clear();
        else
            copyCells(*r, x.written);
        x.writtenSeq = x.seq;
    }
}

void Query::settle(const std::vector<Applied> &applied, bool committed)
{
    if (applied.empty()) return;
    // A written row is found where it stood when it was written. When rows
    // were inserted or removed before it since, the rows with a change (the
    // only ones with anything to settle) are ordered by slot once and the
    // rest found by a binary search: an apply may have written every row of
    // the dataset, and nothing here grows with the rows that did not change.
    std::vector<std::pair<std::uint32_t, Row *>> changed;
    const auto bySlot = [](const auto &a, const auto &b) { return a.first < b.first; };
    const auto rowOf = [&](const Applied &a) -> Row * {
        std::vector<Row> &list = a.deletion ? deleted_ : rows_;
        // The position is a hint and the slot is the proof, so the cheap path is taken only when
        // both agree.
        if (a.at < list.size() && list[a.at].slot == a.slot) return &list[a.at];
        if (changed.empty()) {
            // Both lists are searched, because a row written as a modify may have been deleted
            // since. The pointers hold during the loop, as no row is erased until it is over.
            for (std::vector<Row> *rows : {&rows_, &deleted_})
                for (Row &r : *rows)
                    if (r.extra) changed.emplace_back(r.slot, &r);
            std::sort(changed.begin(), changed.end(), bySlot);
        }
        const auto found = std::lower_bound(changed.begin(), changed.end(),
                                            std::pair<std::uint32_t, Row *>(a.slot, nullptr), bySlot);
        return found != changed.end() && found->first == a.slot ? found->second : nullptr;
    };

    std::vector<std::size_t> stored;  // deleted rows whose delete is now in the database
    for (const Applied &a : applied) {
        Row *r = rowOf(a);
        // The row is gone or has no change record left, so there is nothing to settle.
        if (!r || !r->extra) continue;
        RowExtra &x = *r->extra;
        // Undone: the record of writes returns to what it was before this apply. Status and
        // original were not touched, so the change still waits.
        if (!committed) {
            x.written = a.previousWritten;
            x.writtenSeq = a.previousSeq;
            continue;
        }
        if (x.seq == a.seq) {
            // Stored as it stands: no longer a change.
            if (r->status == UpdateKind::Deleted) {
                stored.push_back(static_cast<std::size_t>(r - deleted_.data()));
            } else {
                r->status = UpdateKind::None;
                dropExtra(*r);
            }
            continue;
        }
        // Changed again since: what was written is now what the database holds.
        if (!x.written.empty()) x.original = std::move(x.written);
        // The insert itself is now stored, so what remains is a modify.
        if (r->status == UpdateKind::Inserted) r->status = UpdateKind::Modified;
        x.written.clear();
        x.writtenSeq = 0;
    }
    // Erased from the highest index down, so that the indexes still to come stay right: with 1 and
    // 3, erasing 1 first would shift 3 to 2.
    std::sort(stored.begin(), stored.end(), std::greater<>());
    stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
    for (std::size_t i : stored) deleted_.erase(deleted_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Reads the current row again by wrapping the statement in a select filtered on the key. It needs
// a row with no edit open and no change waiting, which the new values would overwrite.
void Query::refreshRecord(const std::string &keyField)
{
    requireOpen("refresh a record");
    if (state_ != DatasetState::Browse)
        throw Error("cannot refresh a record being edited" + (objectName.empty() ? "" : " in " + objectName));
    if (rows_.empty() || cursor_ < 0) return;
    if (currentRow().status != UpdateKind::None)
        throw Error("cannot refresh a record with changes waiting" + (objectName.empty() ? "" : " in " + objectName));
    const Field &key = fieldByName(keyField);
    Query fresh(db_);
    fresh.objectName = objectName;
    // The line breaks around the inner statement keep a closing `--` comment from swallowing the
    // parenthesis.
    fresh.sql().setText("SELECT * FROM (\n" + sql_.text() + "\n) korva_registro WHERE korva_registro." +
                        db_.dialect().quoteIdentifier(key.name()) + " = :korva_chave_registro");
    syncParams();
    // The inner statement has the same parameters, so the new query needs the same values to look
    // in the same result.
    for (const auto &p : params_)
        if (p->isBound()) fresh.param(p->name()).setValue(p->value());
    fresh.param("korva_chave_registro").setValue(key.value());
    fresh.open();
    // The row is no longer in the result. It leaves the dataset and listeners are told before the
    // error is thrown, so the caller finds the dataset already up to date.
    if (fresh.isEmpty()) {
        const int at = cursor_;
        rows_.erase(rows_.begin() + cursor_);
        if (cursor_ >= recordCount()) cursor_ = recordCount() - 1;
        eof_ = rows_.empty();
        bof_ = cursor_ <= 0;
        notify(DatasetEvent::RowRemoved, at);
        notify(DatasetEvent::CursorMoved, cursor_);
        throw RowChangedError();
    }
    // Values are copied by position, which makes sense only if the number of columns is the same.
    if (fresh.fieldCount() != fieldCount()) throw Error("the refreshed record has other columns");
    Value *c = cells(currentRow());
    for (int i = 0; i < fieldCount(); ++i) c[i] = fresh.valueAt(0, i);
    notify(DatasetEvent::RowChanged, cursor_);
}

void Query::cancelUpdates()
{
    if (!isOpen()) return;
    cancel();
    // Taken once the open edit is undone, to return to the same record after the list is rebuilt.
    const Bookmark at = bookmark();
    std::vector<Row> kept;
    kept.reserve(rows_.size() + deleted_.size());
    for (Row &r : rows_) {
        // New rows are left out of the rebuilt list; rows with a modification get their original
        // values back.
        if (r.status == UpdateKind::Inserted) continue;
        if (r.status == UpdateKind::Modified && r.original())
            std::move(r.extra->original.begin(), r.extra->original.end(), cells(r));
        dropExtra(r);
        r.status = UpdateKind::None;
        kept.push_back(std::move(r));
    }
    // Deleted rows go back where they stood, latest deletion first.
    for (auto it = deleted_.rbegin(); it != deleted_.rend(); ++it) {
        Row r = std::move(*it);
        // Each position was valid when that row was deleted, so deletions are undone in reverse.
        // From A B C D, deleting B and then C records 1 both times; putting C back first and then
        // B restores A B C D. The clamp is for lists made shorter by dropped new rows.
        const int pos = std::clamp(r.extra->deletedAt, 0, static_cast<int>(kept.size()));
        std::move(r.extra->original.begin(), r.extra->original.end(), cells(r));
        dropExtra(r);
        r.status = UpdateKind::None;
        kept.insert(kept.begin() + pos, std::move(r));
    }
    deleted_.clear();
    rows_ = std::move(kept);
    cursor_ = rows_.empty() ? -1 : 0;
    // If the record was a dropped new row the cursor stays on the first row.
    for (int i = 0; i < recordCount(); ++i)
        if (bookmarkOf(rows_[static_cast<std::size_t>(i)]) == at) cursor_ = i;
    bof_ = cursor_ <= 0;
    eof_ = rows_.empty();
    notify(DatasetEvent::Reset);
}

}  // namespace korva::data

#pragma once
// A query dataset: a statement as lines, bound parameters, the fetched rows in
// memory with a cursor, editing with events, and cached updates applied through
// an update object.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/sql_text.h"
#include "data/value.h"

namespace korva::data {

class Query;

enum class DatasetState { Inactive, Browse, Edit, Insert };
enum class UpdateKind { None, Modified, Inserted, Deleted };

// One column of the open query, seen at the current row.
class Field {
public:
    const std::string &name() const { return name_; }
    int index() const { return index_; }
    FieldType type() const { return type_; }
    bool isBlob() const { return type_ == FieldType::Blob; }

    // The value at the current row: while editing, the new value.
    const Value &value() const;
    Value oldValue() const;  // as read (or as last applied); null for an inserted row
    const Value &newValue() const { return value(); }
    bool isNull() const { return value().isNull(); }
    std::string asText() const { return value().toText(); }
    double asFloat() const { return value().toFloat(); }
    std::int64_t asInteger() const { return value().toInteger(); }
    DateTime asDateTime() const { return value().toDateTime(); }
    Value asVariant() const { return value(); }
    bool asBool() const { return value().toBool(); }

    // Writing needs the dataset in edit or insert state. Empty text is stored as null.
    void setValue(Value v);
    void setText(const std::string &v) { setValue(Value(v)); }
    void setFloat(double v) { setValue(Value(v)); }
    void setInteger(std::int64_t v) { setValue(Value(v)); }
    void setDateTime(DateTime v) { setValue(Value(v)); }
    void clear() { setValue(Value()); }
    bool blobModified() const;

    // A mask such as "#,##0.00" that the grids and editors use to show the value.
    const std::string &displayFormat() const { return displayFormat_; }
    void setDisplayFormat(std::string f) { displayFormat_ = std::move(f); }
    const std::string &displayLabel() const { return displayLabel_.empty() ? name_ : displayLabel_; }
    bool hasDisplayLabel() const { return !displayLabel_.empty(); }
    void setDisplayLabel(std::string l) { displayLabel_ = std::move(l); }
    // The characters a text column holds, as the database declares it; 0 when unknown or unlimited.
    int size() const { return size_; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }

    // Runs when a value is set through this field (after the change).
    std::function<void(Field &)> onChange;

private:
    friend class Query;
    Field(Query *q, int index, std::string name, FieldType type, int size)
        : query_(q), index_(index), name_(std::move(name)), type_(type), size_(size) {}
    Query *query_;
    int index_;
    std::string name_;
    FieldType type_;
    int size_;
    std::string displayFormat_;
    std::string displayLabel_;
    bool readOnly_ = false;
};

// A parameter of the statement; one value however often its name occurs.
class Param {
public:
    const std::string &name() const { return name_; }
    void setValue(Value v) { value_ = std::move(v); bound_ = true; }
    void setText(const std::string &v) { setValue(Value(v)); }
    void setFloat(double v) { setValue(Value(v)); }
    void setInteger(std::int64_t v) { setValue(Value(v)); }
    void setDateTime(DateTime v) { setValue(Value(v)); }
    void clear() { setValue(Value()); }
    const Value &value() const { return value_; }
    bool isBound() const { return bound_; }

private:
    friend class Query;
    explicit Param(std::string name) : name_(std::move(name)) {}
    std::string name_;
    Value value_;
    bool bound_ = false;
};

// The statements that write a query's cached changes: parameters named after the
// columns take the new values, OLD_<column> the values read.
class UpdateSql {
public:
    SqlLines modifySql;
    SqlLines insertSql;
    SqlLines deleteSql;

    // The statements of a dataset that writes `columns` of `table` (keys
    // included), named as its fields: the modify and the delete find the row by
    // its key as read and only while every written column still holds the
    // value read (NULL-safe), so a row another session changed meanwhile is
    // refused with RowChangedError, never overwritten. Without `insertAndDelete`
    // only the modify is made.
    //
    // The modify does not set the key: a key in the SET list makes SQLite
    // look for the rows of every table that refers to it at each save (all
    // 100,000 prices of a period). A row whose key was changed is refused
    // instead of written without it.
    void forTable(std::string_view table, const std::vector<std::string> &keys,
                  const std::vector<std::string> &columns, bool insertAndDelete = true);

    // The key columns the modify finds its row by and does not change.
    std::vector<std::string> keys;
};

using Bookmark = std::uint64_t;

// What changed in a dataset, for the views that show it.
struct DatasetEvent {
    enum Kind {
        Reset,        // opened, closed, or rows replaced wholesale
        RowChanged,   // values of `row` changed (`column`, or -1 for several)
        RowInserted,  // a row now stands at `row`
        RowRemoved,   // the row at `row` is gone
        CursorMoved,  // the current row is now `row`
        StateChanged, // browse, edit or insert
        UpdateRecord, // a post begins: controls write their pending input now
        RowsAppended  // rows were read after the last one, the first now at `row`
    };
    Kind kind;
    int row = -1;
    int column = -1;
};

enum LocateOption { LocateCaseInsensitive = 1, LocatePartialKey = 2 };

class Query {
public:
    explicit Query(Connection &db);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Connection &connection() const { return db_; }
    std::string objectName;  // for messages

    // The statement; any change closes the query.
    SqlLines &sql() { return sql_; }
    const SqlLines &sql() const { return sql_; }

    // Parameters of the current statement, found by name without case.
    Param &param(const std::string &name);
    Param *findParam(const std::string &name);
    std::vector<Param *> params();

    void open();
    void close();
    bool isOpen() const { return state_ != DatasetState::Inactive; }
    // Runs a statement that returns no rows; returns the rows affected.
    std::int64_t execute();
    std::int64_t rowsAffected() const { return rowsAffected_; }
    // Closes and opens again, keeping the cursor on the same row number.
    void refresh();

    // Reads at most `rows` rows at an opening (0, the default: every row), so
    // that a long list shows at once. The statement must take a LIMIT clause
    // at its end (a lookup's, which wraps the caller's statement, does).
    void setRowLimit(int rows);
    int rowLimit() const { return pageRows_; }
    // Whether the limit may have cut the rows short.
    bool hasMoreRows() const { return moreRows_; }
    // Reads further: the statement again with a limit four times as large
    // (`toTheEnd`: with none). While the rows held are still its first rows,
    // the rest is added after them (RowsAppended); when another session
    // changed them meanwhile, the rows are read again whole (Reset), the
    // cursor kept on its row number. Nothing is held open between the two:
    // no cursor, no transaction. Refused (false) while a row is being edited
    // or changes wait.
    bool fetchMoreRows(bool toTheEnd = false);

    // Navigation.
    void first();
    void last();
    void next()
    {
        // Browsing with rows ahead, the common case of a walk: nothing to
        // post or cancel first.
        if (state_ == DatasetState::Browse && cursor_ + 1 < recordCount()) {
            ++cursor_;
            bof_ = false;
            eof_ = false;
            scrolled();
            return;
        }
        moveNext();
    }
    void prior();
    void moveTo(int row);  // 0-based
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const { return rows_.empty(); }
    int recordCount() const { return static_cast<int>(rows_.size()); }
    int recNo() const { return cursor_; }  // 0-based; -1 when empty
    // Field names separated by ';'; moves to the first matching row.
    bool locate(const std::string &fields, const std::vector<Value> &values, int options = 0);
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const;
    void gotoBookmark(Bookmark b);

    // Fields.
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field &field(int i);
    Field &fieldByName(const std::string &name);  // throws naming the missing field
    Field *findField(const std::string &name);
    // The value of a column at any row without moving the cursor.
    const Value &valueAt(int row, int column) const;
    UpdateKind updateStatus() const;  // of the current row

    // Editing.
    DatasetState state() const { return state_; }
    void insert();  // before the current row
    void append();  // after the last row
    void edit();
    void post();
    void cancel();
    void remove();  // the current row
    bool modified() const { return modified_; }

    std::function<void(Query &)> beforePost;
    std::function<void(Query &)> afterInsert;
    std::function<void(Query &)> afterPost;
    std::function<void(Query &)> beforeDelete;
    std::function<void(Query &)> afterDelete;
    std::function<void(Query &)> afterOpen;
    std::function<void(Query &)> beforeClose;
    std::function<void(Query &)> afterScroll;
    // Told of every change of rows, cursor or state (the data source listens here).
    std::function<void(Query &, const DatasetEvent &)> listener;

    // Cached updates. Without them, a posted or deleted row is written at once
    // through the update object.
    void setCachedUpdates(bool on);
    bool cachedUpdates() const { return cached_; }
    void setUpdateObject(UpdateSql *u) { update_ = u; }
    UpdateSql *updateObject() const { return update_; }
    // Whether changes wait to be written, or were written in a transaction
    // that has not committed yet.
    bool updatesPending() const;
    // The one way to save: runs the update statements of every pending change
    // in order inside `scope`, and forgets them from the cache only once the
    // outermost transaction has committed. On any failure, or when that
    // transaction is rolled back later, the cache stays pending, as it was.
    void applyUpdates(Transaction &scope);
    // The same in a scope of its own: a transaction when none is open, a
    // savepoint inside the open one otherwise.
    void applyUpdates();
    // Drops the pending changes: rows come back as they were read.
    void cancelUpdates();
    // Runs inside the saving transaction before the first pending change is
    // written, for work that belongs with the change (and is undone with it).
    std::function<void(Query &)> beforeApply;

    // Reads the current row again from the database through the query's own
    // statement, found by the value of `keyField`: what the user is about to
    // edit is the row as stored now. A row that is gone is removed from the
    // dataset and reported as changed by another user. Refused while the row
    // has changes waiting.
    void refreshRecord(const std::string &keyField);

private:
    friend class Field;
    // What only a changed row needs, kept apart so that the rows as read stay small.
    struct RowExtra {
        std::vector<Value> original;  // as read or last committed
        std::vector<bool> blobModified;
        std::uint64_t seq = 0;  // order of the pending change
        int deletedAt = -1;     // where a cached deletion stood
        // What an apply wrote in a transaction still open: the row's values
        // in the database now, for a later write in the same transaction.
        std::vector<Value> written;
        std::uint64_t writtenSeq = 0;  // the change that wrote them
    };
    struct Applied;
    // A row's values live in the cell store at `slot`; rows never move their cells,
    // and a slot is never reused while the query is open.
    struct Row {
        std::uint32_t slot = 0;
        UpdateKind status = UpdateKind::None;
        std::unique_ptr<RowExtra> extra;

        Row() = default;
        explicit Row(std::uint32_t s) : slot(s) {}
        Row(Row &&) = default;
        Row &operator=(Row &&) = default;
        Row(const Row &o)
            : slot(o.slot), status(o.status), extra(o.extra ? std::make_unique<RowExtra>(*o.extra) : nullptr) {}
        Row &operator=(const Row &o)
        {
            if (this != &o) *this = Row(o);
            return *this;
        }
        const std::vector<Value> *original() const
        {
            return extra && !extra->original.empty() ? &extra->original : nullptr;
        }
    };
    struct Prepared;
    // What a cell shows where there is none: no row, a new row's values as read.
    static inline const Value kNull;

    void sqlChanged();
    void syncParams();
    Prepared &prepareStatement(const std::string &sql, Prepared &slot);
    std::vector<Value> boundValues(const Prepared &p) const;
    void requireOpen(const char *what) const;
    void requireBrowse(const char *what);
    void checkEditable();
    Row &currentRow();
    const Row &currentRow() const;
    void setFieldValue(int column, Value v);
    void writeRow(const Row &row, UpdateKind kind, const Value *before);
    int tooLongColumn(const Row &row, const Prepared &statement) const;
    void giveUpValue(const Row &row, int column);
    void settle(const std::vector<Applied> &applied, bool committed);
    Bookmark bookmarkOf(const Row &row) const { return (Bookmark{generation_} << 32) + row.slot + 1; }
    Value *cells(std::uint32_t slot) const
    {
        return blocks_[slot / rowsPerBlock_] + static_cast<std::size_t>(slot % rowsPerBlock_) * width_;
    }
    Value *cells(const Row &row) const { return cells(row.slot); }
    std::uint32_t newSlot();
    // The row's values into `into` (its room reused), sharing the text kept
    // in the dataset's arena.
    void copyCells(const Row &row, std::vector<Value> &into) const;
    // A row's record of its change; a settled row's record is kept for the
    // next change (with the room its copies took), so that saving changes
    // row after row allocates nothing once the first save has run.
    RowExtra &extraOf(Row &row);
    void dropExtra(Row &row);
    void notify(DatasetEvent::Kind kind, int row = -1, int column = -1)
    {
        if (listener) listener(*this, DatasetEvent{kind, row, column});
    }
    void scrolled()
    {
        if (afterScroll) afterScroll(*this);
        notify(DatasetEvent::CursorMoved, cursor_);
    }
    void moveNext();
    void checkBrowseMode();
    void insertRowAt(int at);
    const Value &oldValueAt(const Row &row, int column) const;
    void buildFields(const std::vector<ColumnInfo> &columns);
    void openWith(int limit);
    std::string selectText(int limit) const;
    void addFetchedRows(Statement &statement);
    void keepLimit(int limit);

    Connection &db_;
    SqlLines sql_;
    std::vector<std::unique_ptr<Param>> params_;
    bool paramsStale_ = true;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<Row> rows_;
    std::vector<Row> deleted_;  // cached deletions, in order
    std::vector<Value *> blocks_;  // the cells of every row, by slot, in pooled chunks
    std::uint32_t slots_ = 0;
    std::uint32_t rowsPerBlock_ = 1;
    bool largeBlocks_ = false;     // rows too wide for a pooled chunk
    void releaseCells();
    TextArena arena_;
    std::size_t width_ = 0;
    std::unique_ptr<Prepared> select_;
    std::unique_ptr<Prepared> updates_[3];
    int cursor_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    DatasetState state_ = DatasetState::Inactive;
    bool modified_ = false;
    std::vector<std::unique_ptr<RowExtra>> spareExtras_;
    Row editBackup_;
    std::vector<Value> editValues_;  // the row's values when editing began
    std::vector<Value> bindBuffer_;  // values of the update statement being run
    bool cached_ = false;
    UpdateSql *update_ = nullptr;
    std::uint32_t generation_ = 0;  // tells bookmarks of an earlier opening apart
    std::int64_t rowsAffected_ = 0;
    std::uint64_t changeSeq_ = 0;
    int pageRows_ = 0;   // the limit of an opening; 0: none
    int heldLimit_ = 0;  // the limit the rows held were read under
    bool moreRows_ = false;
    // Lets a transaction that ends after the query is gone skip it.
    std::shared_ptr<Query *> alive_ = std::make_shared<Query *>(this);
};

inline const Value &Field::value() const
{
    if (query_->rows_.empty() || query_->cursor_ < 0) return Query::kNull;
    return query_->cells(query_->rows_[static_cast<std::size_t>(query_->cursor_)])[index_];
}

}  // namespace korva::data

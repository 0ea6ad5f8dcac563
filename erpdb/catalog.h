#pragma once
// The ERP database's objects, described once and turned into DDL by each
// backend. Names are upper case as the ERP spells them; an empty schema is the
// default one (SQLite's main file, PostgreSQL's public schema), home of DUAL.

#include <string>
#include <vector>

namespace korva::erpdb {

// "a, b, c": the items with `sep` between them, for the DDL and SQL built here.
inline std::string join(const std::vector<std::string> &items, const std::string &sep = ", ")
{
    std::string r;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) r += sep;
        r += items[i];
    }
    return r;
}

enum class ColumnType { Number, Text, Date, Timestamp, Blob };

struct Column {
    std::string name;
    ColumnType type = ColumnType::Number;
    int size = 0;         // characters, for text
    bool notNull = false;
    // Text compared character code by character code whatever the database's
    // collation: tree codes, where "4.1.01" sorts before "4.10" and a range
    // finds the codes under a node. Linguistic collations skip the dots.
    bool bytewise = false;
    // A whole number the database assigns itself, in increasing order, on insert.
    bool identity = false;
};

enum class RefAction { NoAction, Cascade };

// A reference to another table. One inside the same schema is a foreign key on
// every backend. One across schemas is documentation only: the ERP's schemas
// belong to different subsystems, and the costing windows expect rows that point
// at vanished products, accounts or lines (they simply are not listed).
struct Reference {
    std::string name;
    std::vector<std::string> columns;
    std::string refSchema;
    std::string refTable;
    std::vector<std::string> refColumns;
    RefAction onDelete = RefAction::NoAction;
    RefAction onUpdate = RefAction::NoAction;
};

struct Check {
    std::string name;
    std::string expression;  // portable SQL over the table's columns
};

struct Index {
    std::string name;
    std::vector<std::string> columns;
    bool unique = false;
    std::string where;  // partial index condition, portable SQL
};

struct Table {
    std::string schema;
    std::string name;
    std::vector<Column> columns;
    std::vector<std::string> primaryKey;
    std::vector<Reference> references;
    std::vector<Check> checks;
    std::vector<Index> indexes;
    // Each database session sees and removes only the rows it wrote itself
    // (the session hand-over rows, the staging rows of an import).
    bool sessionPrivate = false;
    // Every insert, update and delete of the table is recorded in the change
    // history of its schema by the database itself, in the changing
    // transaction: of every column, or only of `historyColumns` when given.
    bool keepsHistory = false;
    std::vector<std::string> historyColumns;
    // The change history of its schema: rows only the database writes.
    bool isHistory = false;
    // Rows rewritten in bulk (a month's price list updates every price) keep
    // room on their pages for the new versions: a PostgreSQL storage setting,
    // 0 for the default.
    int fillFactor = 0;
    // Text columns the lookups search for a part of ("Contendo", in upper
    // case): PostgreSQL keeps a trigram index of each where the server has
    // pg_trgm.
    std::vector<std::string> searchedByPart;

    std::string qualifiedName() const { return schema.empty() ? name : schema + "." + name; }
    const Column *column(const std::string &name) const;
    bool isEnforced(const Reference &r) const { return r.refSchema == schema; }
    // The single numeric key column, or empty when the key is composite or text.
    std::string singleNumericKey() const;

    // A history row carries the row's key, its period, unit and allocation
    // group (its ID_BASE_CUSTO, ID_UNIDADE and ID_GRUPO_RATEIO, where it has
    // them) and its identity: the period or group it hangs from (the parent)
    // and what tells it apart there (a line's ID_LINHA, a price's ID_PRODUTO),
    // the rest of the table's unique index over that parent. Both empty where
    // the key is all there is.
    std::string historyParent() const;
    std::vector<std::string> historyIdentity() const;
    // The columns whose changes are recorded.
    std::vector<std::string> trackedColumns() const;
    // What an insert or a delete records: the tracked columns but the key,
    // the parent and the identity, which the history row holds by themselves.
    std::vector<std::string> recordedOnInsertAndDelete() const;

private:
    const Index *historyParentIndex(std::string *parent) const;
};

// The change history of a schema: one row per changed column.
inline constexpr const char *kHistoryTable = "HISTORICO_ALTERACAO";
// What the history of every schema shows as one, in the costing schema.
inline constexpr const char *kHistoryView = "V_HISTORICO_ALTERACAO";

struct Sequence {
    std::string schema;
    std::string name;   // SQ_<table>
    std::string table;  // the table whose key it fills, empty when none
    std::string qualifiedName() const { return schema + "." + name; }
};

// A view. `select` is portable SQL with schema-qualified names; `crossSchema`
// says whether it reads other schemas than its own (SQLite cannot store such a
// view in the schema's file and serves it through the routines' extension).
struct View {
    std::string schema;
    std::string name;
    std::vector<Column> columns;  // in the order of the select list
    std::string select;
    bool crossSchema = false;
    std::string qualifiedName() const { return schema + "." + name; }
};

struct Catalog {
    std::vector<std::string> schemas;  // the ERP schemas, each its own SQLite file
    std::vector<Table> tables;         // in creation order: parents before children
    std::vector<Sequence> sequences;
    std::vector<View> views;

    const Table &table(const std::string &schema, const std::string &name) const;  // throws when absent
    const Table *findTable(const std::string &schema, const std::string &name) const;
    const Sequence *findSequence(const std::string &schema, const std::string &name) const;
    // The tables of the costing schema that hang from a period (their rows
    // reference BASE_CUSTO), parents before children.
    std::vector<const Table *> periodDetailTables() const;
    // The tables whose changes are recorded, in creation order.
    std::vector<const Table *> historyTables() const;
};

const Catalog &catalog();

const char *typeName(ColumnType t);

}  // namespace korva::erpdb

// Views that read several schemas. SQLite keeps a view in one file and such a
// view cannot name another file's tables, nor can a TEMP view be reached under
// the schema name the ERP's statements use (KORVA_VEN.V_PRODUTO). So the view
// stored in the schema's file selects from a table function served here, which
// runs the catalog's statement on the same connection. Equality and IS NULL
// conditions on the view's columns are handed down to that statement.

#include <cstdlib>
#include <cstring>
#include <new>

#include "erpdb/catalog.h"
#include "erpdb/sqlite/ext/api.h"
#include "erpdb/sqlite/schema.h"

namespace korva::erpdb::ext {

namespace {

struct ViewTable {
    sqlite3_vtab base;
    const View *view;
    sqlite3 *db;
};

struct ViewCursor {
    sqlite3_vtab_cursor base;
    sqlite3_stmt *st = nullptr;
    bool eof = true;
    sqlite3_int64 row = 0;
};

int connect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **err)
{
    const View *view = static_cast<const View *>(aux);
    std::string decl = "CREATE TABLE x(";
    for (std::size_t i = 0; i < view->columns.size(); ++i) {
        const Column &c = view->columns[i];
        decl += (i ? ", " : "") + c.name + " " + typeName(c.type);
    }
    decl += ")";
    const int rc = sqlite3_declare_vtab(db, decl.c_str());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    // It only reads, so a view may use it even when the schema is not trusted.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto *t = new (std::nothrow) ViewTable{};
    if (!t) return SQLITE_NOMEM;
    t->view = view;
    t->db = db;
    *out = &t->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab *vt)
{
    delete reinterpret_cast<ViewTable *>(vt);
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    std::string used;
    int n = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable || c.iColumn < 0) continue;
        if (c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            info->aConstraintUsage[i].argvIndex = ++n;
            used += std::to_string(c.iColumn) + ",";
        } else if (c.op == SQLITE_INDEX_CONSTRAINT_ISNULL) {
            // No value to hand down: the condition itself lets a partial index serve.
            used += std::to_string(c.iColumn) + "n,";
        } else {
            continue;
        }
        info->aConstraintUsage[i].omit = 0;  // SQLite checks again: comparisons stay SQLite's own
    }
    info->idxStr = sqlite3_mprintf("%s", used.c_str());
    info->needToFreeIdxStr = 1;
    info->estimatedCost = n ? 10.0 : 1.0e6;
    info->estimatedRows = n ? 10 : 100000;
    return SQLITE_OK;
}

int open(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    auto *c = new (std::nothrow) ViewCursor{};
    if (!c) return SQLITE_NOMEM;
    *out = &c->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor *cur)
{
    auto *c = reinterpret_cast<ViewCursor *>(cur);
    sqlite3_finalize(c->st);
    delete c;
    return SQLITE_OK;
}

int setError(sqlite3_vtab *vt, sqlite3 *db)
{
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(db));
    return sqlite3_extended_errcode(db);
}

int advance(ViewCursor *c, ViewTable *t)
{
    const int rc = sqlite3_step(c->st);
    if (rc == SQLITE_ROW) {
        c->eof = false;
        ++c->row;
        return SQLITE_OK;
    }
    c->eof = true;
    return rc == SQLITE_DONE ? SQLITE_OK : setError(&t->base, t->db);
}

int filter(sqlite3_vtab_cursor *cur, int, const char *idxStr, int argc, sqlite3_value **argv)
{
    auto *c = reinterpret_cast<ViewCursor *>(cur);
    auto *t = reinterpret_cast<ViewTable *>(cur->pVtab);
    sqlite3_finalize(c->st);
    c->st = nullptr;
    c->row = 0;

    // Only the catalog's column names go into the text; the values are bound.
    std::string sql = "SELECT * FROM (" + t->view->select + ")";
    int k = 0;
    int terms = 0;
    for (const char *p = idxStr ? idxStr : ""; *p;) {
        const int column = std::atoi(p);
        const char *end = std::strchr(p, ',');
        if (!end) break;
        const bool isNull = end > p && end[-1] == 'n';
        p = end + 1;
        if (column < 0 || column >= static_cast<int>(t->view->columns.size())) return SQLITE_ERROR;
        sql += (terms++ ? " AND " : " WHERE ") + t->view->columns[static_cast<std::size_t>(column)].name +
               (isNull ? " IS NULL" : " = ?");
        if (!isNull) ++k;
    }
    if (sqlite3_prepare_v2(t->db, sql.c_str(), -1, &c->st, nullptr) != SQLITE_OK) return setError(&t->base, t->db);
    for (int i = 0; i < argc && i < k; ++i) sqlite3_bind_value(c->st, i + 1, argv[i]);
    return advance(c, t);
}

int next(sqlite3_vtab_cursor *cur)
{
    return advance(reinterpret_cast<ViewCursor *>(cur), reinterpret_cast<ViewTable *>(cur->pVtab));
}

int eof(sqlite3_vtab_cursor *cur) { return reinterpret_cast<ViewCursor *>(cur)->eof ? 1 : 0; }

int column(sqlite3_vtab_cursor *cur, sqlite3_context *ctx, int i)
{
    sqlite3_result_value(ctx, sqlite3_column_value(reinterpret_cast<ViewCursor *>(cur)->st, i));
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor *cur, sqlite3_int64 *out)
{
    *out = reinterpret_cast<ViewCursor *>(cur)->row;
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m;
    std::memset(&m, 0, sizeof m);
    m.iVersion = 0;
    m.xCreate = nullptr;  // eponymous only: it exists without CREATE VIRTUAL TABLE
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
}

const sqlite3_module kModule = makeModule();

}  // namespace

void registerViews(sqlite3 *db)
{
    for (const View &v : catalog().views) {
        if (!v.crossSchema) continue;
        const std::string name = sqlite::viewModuleName(v);
        const int rc = sqlite3_create_module_v2(db, name.c_str(), &kModule, const_cast<View *>(&v), nullptr);
        if (rc != SQLITE_OK) throw SqlError("cannot register " + name + ": " + sqlite3_errmsg(db), rc);
    }
}

}  // namespace korva::erpdb::ext

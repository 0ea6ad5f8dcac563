#include "erpdb/sqlite/ext/init.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "erpdb/catalog.h"
#include "erpdb/sqlite/ext/api.h"

namespace korva::erpdb::ext {

namespace {

namespace fs = std::filesystem;

constexpr const char *kMainFile = "erp.db";

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string quoted(const std::string &name)
{
    std::string r = "\"";
    for (char c : name) r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

struct Attached {
    std::string name;
    std::string file;
};

std::vector<Attached> attached(sqlite3 *db)
{
    std::vector<Attached> list;
    Stmt q(db, "PRAGMA database_list");
    while (q.step()) list.push_back({q.text(1), q.text(2)});
    return list;
}

// Opened as DIR/erp.db without its schemas (the sqlite3 shell, say): attach the
// schema files that lie beside it, as the data layer's opener would.
void attachMissingSchemas(sqlite3 *db)
{
    const char *main = sqlite3_db_filename(db, "main");
    if (!main || !*main) return;
    const fs::path mainFile(main);
    if (mainFile.filename() != kMainFile) return;
    const std::vector<Attached> present = attached(db);
    for (const std::string &schema : catalog().schemas) {
        bool found = false;
        for (const Attached &a : present)
            if (lower(a.name) == lower(schema)) found = true;
        const fs::path file = mainFile.parent_path() / (schema + ".db");
        if (found || !fs::exists(file)) continue;
        Stmt attach(db, "ATTACH DATABASE ?1 AS " + schema);
        attach.bind(1, std::string_view(file.string())).run();
        // Another connection may hold it in WAL mode; the check below then refuses it by name.
        sqlite3_exec(db, ("PRAGMA " + schema + ".journal_mode = DELETE").c_str(), nullptr, nullptr, nullptr);
    }
}

// A commit that spans schema files is atomic only with a real main file and a
// rollback journal in every file.
void checkAtomicCommits(sqlite3 *db)
{
    const char *main = sqlite3_db_filename(db, "main");
    if (!main || !*main)
        fail("the main database is in memory or temporary: a commit across schemas would not be atomic");
    for (const Attached &a : attached(db)) {
        if (a.name == "temp") continue;
        if (a.file.empty())
            fail("database '" + a.name + "' is in memory: a commit across schemas would not be atomic");
        Stmt q(db, "PRAGMA " + quoted(a.name) + ".journal_mode");
        const std::string mode = q.step() ? lower(q.text(0)) : std::string();
        if (mode == "wal" || mode == "off" || mode == "memory")
            fail("database '" + a.name + "' uses journal mode " + mode +
                 ": a commit across schemas would not be atomic");
        // SQLite leaves a file with synchronous OFF out of the super-journal, so
        // a crash may keep its part of a commit and lose the others'.
        Stmt sync(db, "PRAGMA " + quoted(a.name) + ".synchronous");
        if (sync.step() && sync.integer(0) == 0)
            fail("database '" + a.name + "' has synchronous OFF: a commit across schemas would not be atomic");
    }
}

// Keeps the connection from switching later to settings that break those commits.
int authorizer(void *, int action, const char *pragma, const char *value, const char *, const char *)
{
    if (action == SQLITE_PRAGMA && pragma && value) {
        const std::string name = lower(pragma), setting = lower(trim(value));
        if (name == "journal_mode" && (setting == "wal" || setting == "off" || setting == "memory")) return SQLITE_DENY;
        if (name == "synchronous" && (setting == "off" || setting == "0")) return SQLITE_DENY;
    }
    return SQLITE_OK;
}

// Unique across connections and processes: it tags the rows a session keeps to itself.
std::string newSessionId(sqlite3 *db)
{
    static const std::uint64_t process = [] {
        std::random_device rd;
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return (static_cast<std::uint64_t>(rd()) << 32 | rd()) ^ now ^
               static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    }();
    static std::atomic<std::uint64_t> counter{0};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%016llx-%08llx-%08llx", static_cast<unsigned long long>(process),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(db) & 0xffffffffu),
                  static_cast<unsigned long long>(++counter));
    return buf;
}

void releaseSession(void *p)
{
    auto *s = static_cast<Session *>(p);
    if (--s->refs == 0) delete s;
}

// The kept statements go before SQLite checks that none is left, or the
// connection would never close.
int finalizeKept(unsigned event, void *session, void *, void *)
{
    if (event == SQLITE_TRACE_CLOSE) {
        auto *s = static_cast<Session *>(session);
        for (auto &[sql, st] : s->statements) sqlite3_finalize(st);
        s->statements.clear();
    }
    return 0;
}

void registerFunctions(sqlite3 *db)
{
    std::vector<RoutineEntry> all = sessionFunctions();
    for (auto part : {costingFunctions(), accountingFunctions(), historyFunctions()})
        all.insert(all.end(), part.begin(), part.end());

    auto *s = new Session;
    s->id = newSessionId(db);
    for (const RoutineEntry &f : all) {
        ++s->refs;  // SQLite releases it also when the registration fails
        const int rc = sqlite3_create_function_v2(db, f.name, f.args, SQLITE_UTF8 | f.flags, s, f.fn, nullptr, nullptr,
                                                  releaseSession);
        if (rc != SQLITE_OK) throw SqlError(std::string("cannot register ") + f.name + ": " + sqlite3_errmsg(db), rc);
    }
    sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, finalizeKept, s);
    watchTransactions(db, *s);
}

}  // namespace

int init(sqlite3 *db, char **error)
{
    try {
        attachMissingSchemas(db);
        checkAtomicCommits(db);
        sqlite3_set_authorizer(db, authorizer, nullptr);
        registerViews(db);
        registerFunctions(db);
        return SQLITE_OK;
    } catch (const SqlError &e) {
        if (error) *error = sqlite3_mprintf("%s", e.what());
        return e.code();
    } catch (const std::exception &e) {
        if (error) *error = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
}

}  // namespace korva::erpdb::ext

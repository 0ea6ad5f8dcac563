// What only the SQLite backend has to prove: a commit across schema files is
// atomic even when the writer dies, the setups that would break that are
// refused, and any opener that loads the extension gets the routines.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "data/error.h"
#include "data/sqlite_driver.h"
#include "erpdb/erpdb.h"
#include "support/temp_dir.h"

extern char **environ;

namespace korva::test {
namespace {

const char *const kSchemas[] = {"KORVA", "KORVA_CST", "KORVA_FIS"};

struct Handle {
    sqlite3 *db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
};

std::string text(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return std::string("error: ") + sqlite3_errmsg(db);
    std::string r;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_text(st, 0)) r = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) r = std::string("error: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return r;
}

std::string loadExtension(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *err = nullptr;
    const int rc = sqlite3_load_extension(db, erpdb::extensionFile().c_str(), nullptr, &err);
    std::string message = rc == SQLITE_OK ? "" : (err ? err : "failed");
    sqlite3_free(err);
    return message;
}

TEST(AtomicCommits, AKilledWriterLeavesEveryCommitInAllSchemaFilesOrInNone)
{
    TempDir dir;
    {
        Handle h{data::sqlite::openFolder(dir.str(), {}, true, {"KORVA", "KORVA_CST", "KORVA_FIS"})};
        for (const char *s : kSchemas) {
            const std::string sql = std::string("CREATE TABLE ") + s + ".T (N INTEGER PRIMARY KEY, PAYLOAD BLOB); " +
                                    "CREATE TABLE " + s + ".C (ID INTEGER PRIMARY KEY, N INTEGER, PAYLOAD BLOB); " +
                                    "INSERT INTO " + s + ".C VALUES (1, 0, randomblob(9000));";
            ASSERT_EQ(sqlite3_exec(h.db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
    }

    std::mt19937 rng(20251215);  // the engine's sequence is fixed by the standard
    const auto begun = std::chrono::steady_clock::now();
    int rounds = 0;
    long long commits = 0;
    int progressed = 0;  // rounds in which a commit got through
    std::string folder = dir.str();
    char *const args[] = {const_cast<char *>(KORVA_CRASH_WRITER), folder.data(), nullptr};
    // A few hundred kills, bounded in time on a slow machine. A commit waits for
    // the disk several times, so most kills land inside one, at any stage of it.
    for (; rounds < 300 && std::chrono::steady_clock::now() - begun < std::chrono::seconds(30); ++rounds) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, KORVA_CRASH_WRITER, &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        ASSERT_EQ(spawned, 0);
        char signal = 0;
        const bool opened = read(ready[0], &signal, 1) == 1;  // the writer has opened the folder
        close(ready[0]);
        // Mostly within the first commit or two; every third round later, so that
        // commits get through on a slow disk too.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % (rounds % 3 == 1 ? 150000 : 40000)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(opened && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

        // Opening rolls back what the killed writer left half done.
        Handle h{data::sqlite::openFolder(folder, {}, false, {"KORVA", "KORVA_CST", "KORVA_FIS"})};
        std::string first;
        for (const char *s : kSchemas) {
            ASSERT_EQ(text(h.db, std::string("PRAGMA ") + s + ".integrity_check"), "ok") << s << " after round " << rounds;
            const std::string state = text(h.db, std::string("SELECT COALESCE(MAX(N), 0) || ' ' || COUNT(*) || ' ' || "
                                                             "COALESCE(SUM(N), 0) || ' ' || (SELECT N FROM ") +
                                                     s + ".C) FROM " + s + ".T");
            if (first.empty()) first = state;
            ASSERT_EQ(state, first) << s << " differs from " << kSchemas[0] << " after round " << rounds;
        }
        const long long now = std::stoll(first);
        if (now > commits) ++progressed;
        commits = now;
    }
    EXPECT_GE(rounds, 100);
    // Kills that never let a commit through would prove nothing.
    // Kills that cut the first commit try the rollback of all files; the rounds
    // that let commits through also try keeping one in all of them.
    EXPECT_GE(progressed, 10);
}

TEST(RefusedSetups, AnInMemoryMainDatabase)
{
    Handle h;
    ASSERT_EQ(sqlite3_open(":memory:", &h.db), SQLITE_OK);
    EXPECT_NE(loadExtension(h.db).find("in memory"), std::string::npos);
    EXPECT_THROW(erpdb::registerRoutines(h.db), data::Error);
}

TEST(RefusedSetups, ASchemaFileInWalModeAndASwitchToIt)
{
    TempDir dir;
    erpdb::initSqlite(dir.str(), {0.01});
    {
        // Another process holds the file in WAL mode, so it cannot be switched back.
        Handle wal;
        ASSERT_EQ(sqlite3_open((dir.path() / "KORVA_CST.db").c_str(), &wal.db), SQLITE_OK);
        ASSERT_EQ(text(wal.db, "PRAGMA journal_mode = WAL"), "wal");
        ASSERT_EQ(text(wal.db, "SELECT COUNT(*) FROM BASE_CUSTO").empty(), false);

        Handle raw;
        ASSERT_EQ(sqlite3_open((dir.path() / "erp.db").c_str(), &raw.db), SQLITE_OK);
        const std::string message = loadExtension(raw.db);  // it attaches the schema files itself
        EXPECT_NE(message.find("wal"), std::string::npos) << message;
        EXPECT_THROW(sqlite3_close_v2(erpdb::openSqliteFolder(dir.str())), data::Error);
    }
    // Once nobody holds it, opening the folder puts the file back on a rollback journal.
    Handle h{erpdb::openSqliteFolder(dir.str())};
    EXPECT_EQ(text(h.db, "PRAGMA KORVA_CST.journal_mode"), "delete");
    EXPECT_NE(text(h.db, "PRAGMA KORVA_CST.journal_mode = WAL").find("not authorized"), std::string::npos);
    EXPECT_EQ(text(h.db, "PRAGMA KORVA_CST.journal_mode"), "delete");
    // Without synchronous writes SQLite drops the file from the super-journal.
    EXPECT_NE(text(h.db, "PRAGMA KORVA_FIS.synchronous = OFF").find("not authorized"), std::string::npos);
    EXPECT_NE(text(h.db, "PRAGMA KORVA_FIS.synchronous").find("error"), 0u);
    EXPECT_NE(text(h.db, "PRAGMA KORVA_FIS.synchronous"), "0");
}

// A sanitizer build's extension needs the sanitizer runtimes loaded first in a
// program that was not built with them.
std::string sanitizerPreload()
{
    std::ifstream maps("/proc/self/maps");
    std::string line, asan, ubsan;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.find("/libasan.so") != std::string::npos) asan = path;
        if (path.find("/libubsan.so") != std::string::npos) ubsan = path;
    }
    if (asan.empty() && ubsan.empty()) return {};
    // The address sanitizer insists on coming first.
    return "LD_PRELOAD='" + asan + (asan.empty() || ubsan.empty() ? "" : " ") + ubsan + "' ASAN_OPTIONS=detect_leaks=0 ";
}

TEST(Openers, TheSqliteShellGetsTheRoutinesAndTheSchemasWithLoad)
{
    TempDir dir;
    erpdb::initSqlite(dir.str(), {0.01});
    const std::filesystem::path script = dir.path() / "script.sql";
    {
        std::ofstream f(script);
        f << ".load " << erpdb::extensionFile() << "\n"
          << "SELECT \"korva.pkg_korva.get_no_delete\"(), UPPER('ação'), (SELECT COUNT(*) > 0 FROM KORVA_VEN.V_PRODUTO);\n";
    }
    const std::string cmd = sanitizerPreload() + "sqlite3 -batch '" + (dir.path() / "erp.db").string() + "' < '" +
                            script.string() + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512] = {};
    std::string out;
    while (fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_EQ(out, "1|AÇÃO|1\n");
}

}  // namespace
}  // namespace korva::test

// What the change history's triggers ask of the connection (the operation,
// its time, the users) and the summary rows of the copy and the import.

#include <cstdio>
#include <cstdlib>

#if defined(__unix__)
#include <pwd.h>
#include <unistd.h>
#endif

#include "erpdb/catalog.h"
#include "erpdb/sqlite/ext/api.h"
#include "erpdb/sqlite/schema.h"

namespace korva::erpdb::ext {

namespace {

// Every change of one transaction belongs to one operation, numbered and
// timed at its first change; the transaction's end closes it (see
// watchTransactions).
const Session::Operation &operation(sqlite3 *db, Session &s)
{
    if (!s.operation.id.empty()) return s.operation;
    Stmt now(db, "SELECT datetime('now', 'localtime')", s);
    now.step();
    s.operation.time = now.text(0);
    // Of a fixed width, so that a session's operations sort in their order.
    char number[24];
    std::snprintf(number, sizeof number, "%010llu", static_cast<unsigned long long>(++s.operations));
    s.operation.id = s.id + "-" + number;
    return s.operation;
}

void operationId(sqlite3_context *ctx, int, sqlite3_value **)
{
    guarded(ctx, [&] { resultText(ctx, operation(dbOf(ctx), session(ctx)).id); });
}

void operationTime(sqlite3_context *ctx, int, sqlite3_value **)
{
    guarded(ctx, [&] { resultText(ctx, operation(dbOf(ctx), session(ctx)).time); });
}

// SQLite has no logins: the nearest thing to a database user is the
// operating-system account whose process opened the file.
std::string accountName()
{
    for (const char *name : {"USER", "LOGNAME", "USERNAME"})
        if (const char *v = std::getenv(name); v && *v) return std::string(v).substr(0, 64);
#if defined(__unix__)
    // A service or a container often runs without those variables.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name) return std::string(pw->pw_name).substr(0, 64);
#endif
    return {};
}

void systemUser(sqlite3_context *ctx, int, sqlite3_value **)
{
    guarded(ctx, [&] {
        static const std::string account = accountName();
        if (account.empty())
            sqlite3_result_null(ctx);
        else
            resultText(ctx, account);
    });
}

int endOperation(void *s)
{
    static_cast<Session *>(s)->operation = {};
    return 0;  // the commit goes on
}

void endOperationOnRollback(void *s) { endOperation(s); }

void recordSummary(sqlite3 *db, Session &s, const std::string &table, const std::string &routine, double period,
                   const std::string &description)
{
    const Session::Operation &op = operation(db, s);
    Stmt insert(db, std::string("INSERT INTO KORVA_CST.") + kHistoryTable +
                        " (ID_OPERACAO, DATA_ALTERACAO, USUARIO_BANCO, USUARIO_ERP, TABELA, ACAO, CHAVE, REGISTRO, "
                        "ID_BASE_CUSTO, ID_UNIDADE, VALOR_NOVO) "
                        "SELECT ?1, ?2, \"korva.usuario_sistema\"(), \"korva.current_user\"(), ?3, 'R', ?4, ?5, ?4, "
                        "ID_UNIDADE, ?6 FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = ?4");
    insert.bind(1, std::string_view(op.id)).bind(2, std::string_view(op.time)).bind(3, std::string_view(table));
    insert.bind(4, period).bind(5, std::string_view(routine)).bind(6, std::string_view(description)).run();
}

// Whether the running routine records the history of the named table itself.
// Every change of a recorded table asks: no copies, nothing that can fail.
void recordedByRoutine(sqlite3_context *ctx, int, sqlite3_value **argv) noexcept
{
    const std::string &own = session(ctx).ownHistory;
    const auto *table = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    sqlite3_result_int(ctx, !own.empty() && table && own == table ? 1 : 0);
}

constexpr int kSession = SQLITE_INNOCUOUS;

// What the triggers of `t`'s file that writing `t` and its history table
// can fire say of a routine that records its own rows: whether the update
// trigger skips them (the history is on, and its triggers know to skip), and
// whether the only such triggers are `t`'s three history triggers, all
// skipping, and the history table's guards against updates and removals.
// (Temporary triggers run whatever the connection's switch says.)
struct HistoryTriggers {
    bool skipRoutineRows = false;
    bool onlyThose = false;
};

HistoryTriggers historyTriggersOf(sqlite3 *db, const Table &t)
{
    const Table *history = catalog().findTable(t.schema, kHistoryTable);
    Stmt triggers(db, "SELECT name, sql, upper(tbl_name) = upper(?2) FROM \"" + t.schema +
                          "\".sqlite_master WHERE type = 'trigger' AND (upper(tbl_name) = upper(?1) OR "
                          "upper(tbl_name) = upper(?2))");
    triggers.bind(1, std::string_view(t.name)).bind(2, std::string_view(kHistoryTable));
    HistoryTriggers found;
    int skipping = 0;
    bool others = !history;
    while (triggers.step()) {
        const std::string name = triggers.text(0);
        if (triggers.integer(2)) {
            others = others || (name != sqlite::historyGuardName(*history, "UPDATE") &&
                                name != sqlite::historyGuardName(*history, "DELETE"));
            continue;
        }
        const bool skips = triggers.text(1).find(sqlite::kOwnHistoryFunction) != std::string::npos;
        if (name == sqlite::historyTriggerName(t, 'A')) found.skipRoutineRows = skips;
        if (skips && (name == sqlite::historyTriggerName(t, 'I') || name == sqlite::historyTriggerName(t, 'A') ||
                      name == sqlite::historyTriggerName(t, 'E')))
            ++skipping;
        else
            others = true;
    }
    found.onlyThose = !others && skipping == 3;
    return found;
}

}  // namespace

void recordCopy(sqlite3 *db, Session &s, double period, double source)
{
    std::int64_t rows = 0;
    for (const Table *t : catalog().periodDetailTables()) {
        Stmt count(db, "SELECT COUNT(*) FROM " + t->qualifiedName() + " WHERE ID_BASE_CUSTO = ?1");
        count.bind(1, period).step();
        rows += count.integer(0);
    }
    Stmt reference(db, "SELECT COALESCE(PERIODO, '') FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = ?1");
    reference.bind(1, source).step();
    recordSummary(db, s, "KORVA_CST.BASE_CUSTO", "COPIA", period,
                  "Cópia do período " + formatNumber(source) + " (" + reference.text(0) + "): " +
                      std::to_string(rows) + " linhas de detalhe");
}

void recordImport(sqlite3 *db, Session &s, const std::string &mode, double period)
{
    Stmt count(db, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = ?1");
    count.bind(1, period).step();
    recordSummary(db, s, "KORVA_CST.BASE_CUSTO_REFERENCIA", "IMPORTA_BASE_CUSTO_REFERENCIA", period,
                  std::string("Importação de preços de referência (") + (mode == "S" ? "Sobrepor" : "Atualizar") +
                      "): " + std::to_string(count.integer(0)) + " preços no período");
}

OwnHistory::OwnHistory(sqlite3 *db, Session &s, const Table &t) : session_(s)
{
    const std::vector<std::string> recorded = t.recordedOnInsertAndDelete();
    const std::vector<std::string> identity = t.historyIdentity();
    const Column *value = recorded.size() == 1 ? t.column(recorded[0]) : nullptr;
    const Column *id = identity.size() == 1 ? t.column(identity[0]) : nullptr;
    if (!value || value->type != ColumnType::Number || !id || id->type != ColumnType::Number ||
        !t.historyColumns.empty() || t.singleNumericKey().empty() || !t.column("ID_BASE_CUSTO") ||
        t.column("ID_UNIDADE") || t.column("ID_GRUPO_RATEIO") || !s.ownHistory.empty())
        return;
    const HistoryTriggers triggers = historyTriggersOf(db, t);
    if (!triggers.skipRoutineRows) return;

    db_ = db;
    schema_ = t.schema;
    // What every row of the routine shares: its operation, its users, its
    // table and the recorded column.
    const Session::Operation &op = operation(db, s);
    Stmt users(db, "SELECT \"korva.usuario_sistema\"(), \"korva.current_user\"()");
    users.step();
    shared_ = {op.id,
               op.time,
               users.isNull(0) ? std::nullopt : std::optional<std::string>(users.text(0)),
               users.isNull(1) ? std::nullopt : std::optional<std::string>(users.text(1)),
               t.qualifiedName(),
               value->name};
    batch_ = prepare(kBatch);
    session_.ownHistory = t.qualifiedName();

    int on = 0;
    if (triggers.onlyThose && sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &on) == SQLITE_OK &&
        on == 1)
        triggersPaused_ = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &on) == SQLITE_OK && on == 0;
}

OwnHistory::~OwnHistory()
{
    resumeTriggers();
    if (batch_) session_.ownHistory.clear();
}

void OwnHistory::resumeTriggers()
{
    if (!triggersPaused_) return;
    int on = 0;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, &on);
    triggersPaused_ = on != 1;
}

// An insert of `rows` history rows: the shared values are parameters 1 to 5,
// each row's own seven follow, its values already made text (see asStored).
std::unique_ptr<Stmt> OwnHistory::prepare(std::size_t rows) const
{
    auto p = [](std::size_t i) { return "?" + std::to_string(i); };
    std::string sql = "INSERT INTO \"" + schema_ + "\"." + kHistoryTable +
                      " (ID_OPERACAO, DATA_ALTERACAO, USUARIO_BANCO, USUARIO_ERP, TABELA, ACAO, CHAVE, REGISTRO, "
                      "ID_BASE_CUSTO, ID_UNIDADE, ID_GRUPO_RATEIO, COLUNA, VALOR_ANTERIOR, VALOR_NOVO) VALUES ";
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t b = kShared + 1 + r * kPerRow;
        sql += std::string(r ? ", " : "") + "(?1, ?2, ?3, ?4, ?5, " + p(b) + ", " + p(b + 1) + ", " + p(b + 2) + ", " +
               p(b + 3) + ", NULL, NULL, " + p(b + 4) + ", " + p(b + 5) + ", " + p(b + 6) + ")";
    }
    auto st = std::make_unique<Stmt>(db_, sql);
    st->bind(1, std::string_view(shared_.operation)).bind(2, std::string_view(shared_.time));
    st->bind(3, shared_.databaseUser).bind(4, shared_.erpUser);
    st->bind(5, std::string_view(shared_.table));
    return st;
}

namespace {

// A number as a history trigger writes it once the table has stored it: an
// integral value fits the column as an integer (12.0 as 12), any other in
// 15 significant digits without trailing zeros, by SQLite's own formatting.
std::string_view asStored(double v, char (&buffer)[40])
{
    // Within the integers' range, its ends excluded, as SQLite converts.
    if (v > -9223372036854775808.0 && v < 9223372036854775808.0 && v == static_cast<double>(static_cast<std::int64_t>(v)))
        return sqlite3_snprintf(sizeof buffer, buffer, "%lld", static_cast<long long>(v));
    return sqlite3_snprintf(sizeof buffer, buffer, "%.15g", v);
}

}  // namespace

void OwnHistory::record(char action, std::int64_t key, const std::optional<double> &identity, double period,
                        const std::optional<double> &before, const std::optional<double> &after)
{
    if (!batch_) return;
    pending_.push_back({action, key, identity, period, before, after});
    if (pending_.size() == kBatch) write(*batch_);
}

void OwnHistory::finish()
{
    if (batch_ && !pending_.empty()) write(*prepare(pending_.size()));
    resumeTriggers();
}

void OwnHistory::write(Stmt &insert)
{
    insert.reset(true);
    int i = kShared + 1;
    char text[40];
    auto bindValue = [&](int at, const std::optional<double> &v) {
        if (v)
            insert.bind(at, asStored(*v, text));
        else
            insert.bindNull(at);
    };
    for (const Row &r : pending_) {
        insert.bind(i, std::string_view(&r.action, 1)).bind(i + 1, r.key);
        insert.bind(i + 2, r.identity ? asStored(*r.identity, text) : std::string_view(""));
        insert.bind(i + 3, r.period);
        // A change names its column; an insert or a removal without a value does not.
        if (r.action == 'A' || r.before || r.after)
            insert.bind(i + 4, std::string_view(shared_.column));
        else
            insert.bindNull(i + 4);
        bindValue(i + 5, r.before);
        bindValue(i + 6, r.after);
        i += kPerRow;
    }
    insert.run();
    pending_.clear();
}

void watchTransactions(sqlite3 *db, Session &s)
{
    sqlite3_commit_hook(db, endOperation, &s);
    sqlite3_rollback_hook(db, endOperationOnRollback, &s);
}

std::vector<RoutineEntry> historyFunctions()
{
    return {
        {"korva.historico_operacao", 0, operationId, kSession},
        {"korva.historico_data", 0, operationTime, kSession},
        {"korva.usuario_sistema", 0, systemUser, kSession},
        {sqlite::kOwnHistoryFunction, 1, recordedByRoutine, kSession},
    };
}

}  // namespace korva::erpdb::ext

// Trees of accounts and cost objects, and the online posting's inconsistency
// package.

#include "erpdb/sqlite/ext/api.h"

namespace korva::erpdb::ext {

namespace {

// The depth of a classification code: "4" is 1, "4.1.01" is 3.
void nivel(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        const std::string code = trim(argText(argv[0]).value_or(""));
        int segments = 0;
        bool inSegment = false;
        for (char c : code) {
            if (c == '.') {
                inSegment = false;
            } else if (!inSegment) {
                inSegment = true;
                ++segments;
            }
        }
        if (segments == 0)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_int(ctx, segments);
    });
}

// An account has children when another account of its company's chart has a
// classification that extends its own ("4.1" has "4.1.01"). NULL for an unknown key.
void contaPossuiFilhos(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        const std::optional<double> key = argNumber(argv[0], "Conta contábil");
        if (!key) {
            sqlite3_result_null(ctx);
            return;
        }
        Stmt account(dbOf(ctx),
                     "SELECT CODIGO_EMPRESA, CLASSIFICACAO FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_CONTA_CONTABIL = ?1",
                     session(ctx));
        account.bind(1, *key);
        if (!account.step()) {
            sqlite3_result_null(ctx);
            return;
        }
        // '/' follows '.' in every collation SQLite uses here, so the range holds exactly the codes under it.
        Stmt child(dbOf(ctx),
                   "SELECT EXISTS (SELECT 1 FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = ?1 "
                   "AND CLASSIFICACAO > ?2 || '.' AND CLASSIFICACAO < ?2 || '/')",
                   session(ctx));
        child.bind(1, account.value(0)).bind(2, account.value(1)).step();
        sqlite3_result_int(ctx, static_cast<int>(child.integer(0)));
    });
}

void objetoPossuiFilhos(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        const std::optional<double> key = argNumber(argv[0], "Objeto de custo");
        if (!key) {
            sqlite3_result_null(ctx);
            return;
        }
        Stmt q(dbOf(ctx),
               "SELECT (SELECT 1 FROM KORVA_GER.OBJETO_CUSTO WHERE CODIGO_OBJETO_CUSTO = ?1), "
               "EXISTS (SELECT 1 FROM KORVA_GER.OBJETO_CUSTO WHERE CODIGO_OBJETO_CUSTO_PAI = ?1)",
               session(ctx));
        q.bind(1, *key).step();
        if (q.isNull(0))
            sqlite3_result_null(ctx);
        else
            sqlite3_result_int(ctx, static_cast<int>(q.integer(1)));
    });
}

// The online posting notes each inconsistency here as it finds it. The list is
// session state, not a table row, so it outlives the rollback of the posting's
// transaction until the error handler records it (grava) and clears it (zera).
void registra(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        Inconsistency i;
        i.company = argNumber(argv[0], "Empresa");
        if (const auto d = argDate(argv[1], "Data")) i.date = isoDate(*d);
        i.key = argNumber(argv[2], "Chave");
        i.kind = argText(argv[3]);
        i.document = argText(argv[4]);
        i.description = argText(argv[5]);
        session(ctx).pending.push_back(std::move(i));
        sqlite3_result_null(ctx);
    });
}

// Ends a posting: raises the posting error when inconsistencies were noted.
void verifica(sqlite3_context *ctx, int, sqlite3_value **)
{
    guarded(ctx, [&] {
        const std::size_t n = session(ctx).pending.size();
        if (n > 0)
            fail("CTB_ONLINE: a contabilização on-line encontrou " + std::to_string(n) + " inconsistência(s).");
        sqlite3_result_int(ctx, 0);
    });
}

void gravaInconsistencia(sqlite3_context *ctx, int, sqlite3_value **)
{
    guarded(ctx, [&] {
        sqlite3 *db = dbOf(ctx);
        const Session &s = session(ctx);
        if (!s.pending.empty()) {
            Savepoint sp(db);
            std::int64_t step = 1;
            std::int64_t key = reserveSequence(db, "KORVA_FIS.SQ_INCONSISTENCIA_CONTABILIZACAO",
                                               static_cast<std::int64_t>(s.pending.size()), &step);
            Stmt insert(db, "INSERT INTO KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO (ID_INCONSISTENCIA, CODIGO_EMPRESA, "
                            "DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO, USUARIO, DATA_REGISTRO) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, datetime('now', 'localtime'))");
            for (const Inconsistency &i : s.pending) {
                insert.reset();
                insert.bind(1, key).bind(2, i.company).bind(3, i.date).bind(4, i.key).bind(5, i.kind);
                insert.bind(6, i.document).bind(7, i.description);
                if (s.user.empty())
                    insert.bindNull(8);
                else
                    insert.bind(8, std::string_view(s.user));
                insert.run();
                key += step;
            }
            sp.release();
        }
        sqlite3_result_null(ctx);
    });
}

void zeraInconsistencia(sqlite3_context *ctx, int, sqlite3_value **)
{
    guarded(ctx, [&] {
        session(ctx).pending.clear();
        sqlite3_result_null(ctx);
    });
}

constexpr int kReads = SQLITE_INNOCUOUS;
constexpr int kWrites = SQLITE_DIRECTONLY;
constexpr int kPure = SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

}  // namespace

std::vector<RoutineEntry> accountingFunctions()
{
    return {
        {"korva_fis.pkg_conta_contabil.nivel", 1, nivel, kPure},
        {"korva_fis.pkg_conta_contabil.possui_filhos", 1, contaPossuiFilhos, kReads},
        {"korva_ger.pkg_objeto_custo.possui_filhos", 1, objetoPossuiFilhos, kReads},
        {"korva_fis.pkg_inconsistencia_contabil.registra", 6, registra, kWrites},
        {"korva_fis.pkg_inconsistencia_contabil.verifica", 0, verifica, kWrites},
        {"korva_fis.pkg_inconsistencia_contabil.grava_inconsistencia", 0, gravaInconsistencia, kWrites},
        {"korva_fis.pkg_inconsistencia_contabil.zera_inconsistencia", 0, zeraInconsistencia, kWrites},
    };
}

}  // namespace korva::erpdb::ext

// The costing schema's packages: costing-run counts, the copy of a period and
// the import of reference prices.

#include <cstdio>
#include <map>

#include "erpdb/catalog.h"
#include "erpdb/sqlite/ext/api.h"
#include "erpdb/sqlite/schema.h"

namespace korva::erpdb::ext {

namespace {

// How many costing runs of a unit started within a period: "G" every run
// generated, "F" those of them that were closed. An open period (no final
// date) takes every run from its start on.
void qtdeCusteio(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        const std::optional<double> unit = argNumber(argv[0], "Unidade");
        const std::optional<long> from = argDate(argv[1], "Data inicial");
        const std::optional<long> to = argDate(argv[2], "Data final");
        const std::string kind = upperAscii(trim(argText(argv[3]).value_or("")));
        if (kind != "G" && kind != "F") fail("Tipo de custeio inválido: '" + kind + "' (use G ou F).");
        if (!unit || !from) {
            sqlite3_result_null(ctx);
            return;
        }
        // Both ends bound, so that the index reads only the runs of the period.
        Stmt q(dbOf(ctx),
               "SELECT COUNT(*) FROM KORVA_CST.CUSTEIO WHERE ID_UNIDADE = ?1 "
               "AND DATA_INICIAL BETWEEN ?2 AND COALESCE(?3, '9999-12-31') AND (?4 = 'G' OR SITUACAO = 'F')",
               session(ctx));
        q.bind(1, *unit).bind(2, std::string_view(isoDate(*from)));
        if (to)
            q.bind(3, std::string_view(isoDate(*to)));
        else
            q.bindNull(3);
        q.bind(4, std::string_view(kind));
        q.step();
        sqlite3_result_int64(ctx, q.integer(0));
    });
}

// A new open period of the destination unit (the source period's own unit
// when none is given), valid from the given day, with the source's figures and
// a copy of every row that hangs from it; production lines only where they are
// the destination's. The destination's chain must stay sound: no other open
// period, and the new period starts the day after its last one ends.
void copia(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        sqlite3 *db = dbOf(ctx);
        const std::optional<double> source = argNumber(argv[0], "Período de origem");
        const std::optional<long> start = argDate(argv[1], "Data inicial");
        const std::optional<double> destination = argc > 2 ? argNumber(argv[2], "Unidade de destino") : std::nullopt;
        if (!source) fail("Informe o período de custo a copiar.");
        if (!start) fail("Informe a data inicial do novo período.");

        Stmt src(db, "SELECT ID_UNIDADE FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = ?1");
        src.bind(1, *source);
        if (!src.step()) fail("Período de custo " + formatNumber(*source) + " não cadastrado.");
        const double sourceUnit = src.real(0);
        const double unit = destination.value_or(sourceUnit);
        if (unit != sourceUnit) {
            Stmt known(db, "SELECT 1 FROM KORVA_CST.UNIDADE WHERE ID_UNIDADE = ?1");
            known.bind(1, unit);
            if (!known.step()) fail("Unidade " + formatNumber(unit) + " não cadastrada.");
        }

        Stmt open(db, "SELECT DATA_INICIAL FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = ?1 AND DATA_FINAL IS NULL");
        open.bind(1, unit);
        if (open.step()) {
            const std::string began = brDate(parseIsoDate(open.text(0)).value_or(0));
            fail("A unidade " + formatNumber(unit) + " possui o período iniciado em " + began +
                 " em aberto. Encerre-o antes de copiar os parâmetros.");
        }
        Stmt last(db, "SELECT MAX(DATA_FINAL) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = ?1");
        last.bind(1, unit);
        last.step();
        if (!last.isNull(0)) {
            const long lastDay = parseIsoDate(last.text(0)).value_or(0);
            if (*start != lastDay + 1)
                fail("O novo período da unidade " + formatNumber(unit) + " deve iniciar em " + brDate(lastDay + 1) +
                     ", o dia seguinte ao fim do seu último período.");
        }

        const Catalog &cat = catalog();
        const Table &period = cat.table("KORVA_CST", "BASE_CUSTO");
        std::vector<std::string> copied;
        for (const Column &c : period.columns) {
            const std::string &n = c.name;
            if (n != "ID_BASE_CUSTO" && n != "PERIODO" && n != "DATA_INICIAL" && n != "DATA_FINAL" &&
                n != "DATA_APURACAO" && n != "USUARIO_APURACAO")
                copied.push_back(n);
        }
        int y = 0, m = 0, d = 0;
        civilFromDays(*start, y, m, d);
        char reference[16];
        std::snprintf(reference, sizeof reference, "%02d/%04d", m, y);

        Savepoint sp(db);
        const std::int64_t id = reserveSequence(db, "KORVA_CST.SQ_BASE_CUSTO", 1);
        std::erase(copied, std::string("ID_UNIDADE"));
        Stmt insert(db, "INSERT INTO KORVA_CST.BASE_CUSTO (ID_BASE_CUSTO, ID_UNIDADE, PERIODO, DATA_INICIAL, " +
                            join(copied) + ") SELECT ?1, ?5, ?2, ?3, " + join(copied) +
                            " FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = ?4");
        insert.bind(1, id).bind(2, std::string_view(reference)).bind(3, std::string_view(isoDate(*start)));
        insert.bind(4, *source).bind(5, unit).run();

        for (const Table *t : cat.periodDetailTables()) {
            const std::string key = t->singleNumericKey();
            const Sequence *seq = cat.findSequence(t->schema, "SQ_" + t->name);
            if (key.empty() || !seq) fail("Tabela " + t->qualifiedName() + " sem chave de sequência.");
            std::vector<std::string> rest;
            for (const Column &c : t->columns)
                if (c.name != key && c.name != "ID_BASE_CUSTO") rest.push_back(c.name);

            // Another unit takes only the production lines that are its own.
            const std::string own = t->name == "BASE_CUSTO_LINHA" && unit != sourceUnit
                                        ? " AND ID_LINHA IN (SELECT ID_LINHA_PRODUCAO FROM KORVA_PCP.LINHA_PRODUCAO "
                                          "WHERE CODIGO_EMPRESA = " + formatNumber(unit) + ")"
                                        : "";
            Stmt count(db, "SELECT COUNT(*) FROM " + t->qualifiedName() + " WHERE ID_BASE_CUSTO = ?1" + own);
            count.bind(1, *source).step();
            const std::int64_t n = count.integer(0);
            if (n == 0) continue;
            std::int64_t step = 1;
            const std::int64_t first = reserveSequence(db, seq->qualifiedName(), n, &step);
            Stmt rows(db, "INSERT INTO " + t->qualifiedName() + " (" + key + ", ID_BASE_CUSTO, " + join(rest) +
                              ") SELECT ?1 + (ROW_NUMBER() OVER (ORDER BY " + key + ") - 1) * ?2, ?3, " + join(rest) +
                              " FROM " + t->qualifiedName() + " WHERE ID_BASE_CUSTO = ?4" + own);
            rows.bind(1, first).bind(2, step).bind(3, id).bind(4, *source).run();
        }

        // The change history's summary of the copy; the tables' triggers wrote its rows.
        recordCopy(db, session(ctx), static_cast<double>(id), *source);
        sp.release();
        sqlite3_result_null(ctx);
    });
}

// Moves this session's staged prices into a period: mode "S" replaces the
// period's prices by the staged ones, mode "A" updates the staged products'
// prices and adds the products the period lacks. A product staged more than
// once takes the price staged last; new rows take keys in the order of their
// products; the staged rows go once moved.
void importaReferencia(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        sqlite3 *db = dbOf(ctx);
        const std::string mode = upperAscii(trim(argText(argv[0]).value_or("")));
        const std::optional<double> period = argNumber(argv[1], "Período");
        if (mode != "S" && mode != "A") fail("Modo de importação inválido: '" + mode + "' (use S ou A).");
        if (!period) fail("Informe o período de custo da importação.");
        Stmt exists(db, "SELECT 1 FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = ?1");
        exists.bind(1, *period);
        if (!exists.step()) fail("Período de custo " + formatNumber(*period) + " não cadastrado.");

        // By product: the period's rows are then written in the order of its
        // indexes, and new keys follow the products.
        std::map<double, std::optional<double>> price;
        Stmt staged(db, std::string("SELECT ID_PRODUTO, PRECO_UNITARIO FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP") +
                            sqlite::kSessionRowsSuffix + " WHERE ID_SESSAO = ?1 ORDER BY rowid");
        staged.bind(1, std::string_view(session(ctx).id));
        Stmt product(db, "SELECT 1 FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = ?1");
        while (staged.step()) {
            if (staged.isNull(0)) fail("Há uma linha importada sem produto.");
            const double p = staged.real(0);
            if (!price.count(p)) {
                product.reset();
                product.bind(1, p);
                if (!product.step()) fail("Produto " + formatNumber(p) + " não cadastrado.");
            }
            price[p] = staged.number(1);
        }

        // Only what differs is written: a product the list keeps at its price
        // keeps its row (and its key), a changed price is updated in place, and
        // in mode "S" the products the list lacks go. The history then shows the
        // real changes, and a list much like the last one writes little.
        Savepoint sp(db);
        // A period's price as read before the import.
        struct Row {
            std::int64_t rowid;
            std::int64_t key;
            std::optional<double> product;
            std::optional<double> price;
        };
        std::vector<Row> gone;
        std::vector<std::pair<Row, std::optional<double>>> changed;
        Stmt current(db, "SELECT rowid, ID_BASE_CUSTO_REFERENCIA, ID_PRODUTO, PRECO_UNITARIO "
                         "FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = ?1");
        current.bind(1, *period);
        while (current.step()) {
            const Row row{current.integer(0), current.integer(1), current.number(2), current.number(3)};
            const auto it = row.product ? price.find(*row.product) : price.end();
            if (it == price.end()) {
                if (mode == "S") gone.push_back(row);
                continue;
            }
            // A product is in a period once: what stays in `price` is new to it.
            if (row.price != it->second) changed.emplace_back(row, it->second);
            price.erase(it);
        }

        // The new rows' keys, in the order of their products.
        std::int64_t step = 1;
        std::int64_t key = price.empty() ? 0
                                         : reserveSequence(db, "KORVA_CST.SQ_BASE_CUSTO_REFERENCIA",
                                                           static_cast<std::int64_t>(price.size()), &step);

        // Each written price is recorded in the change history as the table's
        // triggers would record it, by the routine itself (see OwnHistory).
        // Until history.finish(), only the prices and their history are written.
        const Table *table = catalog().findTable("KORVA_CST", "BASE_CUSTO_REFERENCIA");
        if (!table) fail("Tabela KORVA_CST.BASE_CUSTO_REFERENCIA fora do catálogo.");
        OwnHistory history(db, session(ctx), *table);
        if (!gone.empty()) {
            Stmt del(db, "DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE rowid = ?1");
            for (const Row &row : gone) {
                del.reset();
                del.bind(1, row.rowid).run();
                history.record('E', row.key, row.product, *period, row.price, std::nullopt);
            }
        }
        if (!changed.empty()) {
            Stmt update(db, "UPDATE KORVA_CST.BASE_CUSTO_REFERENCIA SET PRECO_UNITARIO = ?1 WHERE rowid = ?2");
            for (const auto &[row, v] : changed) {
                update.reset();
                update.bind(1, v).bind(2, row.rowid).run();
                history.record('A', row.key, row.product, *period, row.price, v);
            }
        }
        if (!price.empty()) {
            Stmt insert(db, "INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA "
                            "(ID_BASE_CUSTO_REFERENCIA, ID_BASE_CUSTO, ID_PRODUTO, PRECO_UNITARIO) VALUES (?1, ?2, ?3, ?4)");
            for (const auto &[p, v] : price) {
                insert.reset();
                insert.bind(1, key).bind(2, *period).bind(3, p).bind(4, v).run();
                history.record('I', key, p, *period, std::nullopt, v);
                key += step;
            }
        }
        history.finish();
        // What was staged has been moved: nothing is left for a later import to find.
        Stmt consumed(db, std::string("DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP") + sqlite::kSessionRowsSuffix +
                              " WHERE ID_SESSAO = ?1");
        consumed.bind(1, std::string_view(session(ctx).id)).run();

        // The change history's summary of the import; the table's triggers wrote its rows.
        recordImport(db, session(ctx), mode, *period);
        sp.release();
        sqlite3_result_null(ctx);
    });
}

constexpr int kReads = SQLITE_INNOCUOUS;
constexpr int kWrites = SQLITE_DIRECTONLY;

}  // namespace

std::vector<RoutineEntry> costingFunctions()
{
    return {
        {"korva_cst.pkg_base_custo.qtde_custeio", 4, qtdeCusteio, kReads},
        {"korva_cst.pkg_base_custo.copia", 2, copia, kWrites},
        {"korva_cst.pkg_base_custo.copia", 3, copia, kWrites},
        {"korva_cst.pkg_base_custo_referencia.importa_base_custo_referencia", 2, importaReferencia, kWrites},
    };
}

}  // namespace korva::erpdb::ext

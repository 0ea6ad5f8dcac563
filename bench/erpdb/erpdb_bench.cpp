// Figures of the ERP database stand-in: building the demo data at scales 1 and
// 10, and the routines the costing windows call, on each database built; on
// SQLite, and on PostgreSQL too when KORVA_TEST_PG names a server.
// Usage: erpdb_bench [SCALE...]   (default: 1 10)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/query.h"
#include "data/sqlite_driver.h"
#include "erpdb/erpdb.h"
#include "support/temp_dir.h"
#include "support/test_databases.h"

namespace {

using namespace korva;
using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()> &f)
{
    const auto t = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The first value of the statement's first row; `p` bound when given.
double scalar(data::Connection &db, const std::string &sql, std::optional<double> p = {})
{
    // An empty result gives 0, which the caller cannot tell from a stored 0. One binding serves
    // every :p in the statement, such as the six in the row count of the copied period.
    data::Query q(db);
    q.sql().setText(sql);
    if (p) q.param("p").setFloat(*p);
    q.open();
    return q.isEmpty() ? 0 : q.field(0).asFloat();
}

// Runs the three reading statements first and the two writing routines after them, so the reads
// see the demo data as built. The copy and the import before it are committed, so the database is
// changed afterwards and each call should get a freshly built one.
void routines(data::Connection &db)
{
    // The dialect writes the routine calls in the backend's own form, which lets the same code run
    // on SQLite and PostgreSQL.
    const auto &d = db.dialect();

    int rows = 0;
    double t = seconds([&] {
        data::Query q(db);
        // Calls the counting function twice for every period, once with 'G' and once with 'F', so
        // its cost weighs double in the figure.
        q.sql().setText("SELECT b.ID_BASE_CUSTO, " +
                        d.callFunction("KORVA_CST.PKG_BASE_CUSTO.QTDE_CUSTEIO",
                                       "b.ID_UNIDADE, b.DATA_INICIAL, b.DATA_FINAL, 'G'") +
                        " G, " +
                        d.callFunction("KORVA_CST.PKG_BASE_CUSTO.QTDE_CUSTEIO",
                                       "b.ID_UNIDADE, b.DATA_INICIAL, b.DATA_FINAL, 'F'") +
                        " F FROM KORVA_CST.BASE_CUSTO b ORDER BY b.DATA_INICIAL DESC, b.ID_UNIDADE");
        q.open();
        rows = q.recordCount();
    });
    std::printf("  periods with costing-run counts   %8d rows  %8.3f s\n", rows, t);

    t = seconds([&] {
        data::Query q(db);
        // The inner query leaves one row per family, group and ICMS group; the window count then
        // tells how many of those share a family and group, and DISTINCT folds them. A pair found
        // in three ICMS groups makes three inner rows, each counting 3, and comes out as one row.
        q.sql().setText(
            "SELECT DISTINCT TMP.CODIGO_FAMILIA, TMP.FAMILIA, TMP.CODIGO_GRUPO, TMP.GRUPO, COUNT(1) OVER "
            "(PARTITION BY TMP.CODIGO_FAMILIA, TMP.CODIGO_GRUPO) QTDE_GRUPO FROM (SELECT P.CODIGO_FAMILIA, P.FAMILIA, "
            "P.CODIGO_GRUPO, P.GRUPO, P.SEQUENCIAL_GRUPO_ICMS FROM KORVA_VEN.V_PRODUTO P WHERE P.ATIVO = 'D' AND "
            "P.SEQUENCIAL_GRUPO_ICMS IN (SELECT I.SEQUENCIAL_GRUPO_ICMS FROM KORVA_VEN.ITEM_GRUPO_ICMS I WHERE "
            "I.DESTINO = 'SP' AND I.SEQUENCIAL_CATEGORIA_PEDIDO = 1) GROUP BY P.CODIGO_FAMILIA, P.FAMILIA, "
            "P.CODIGO_GRUPO, P.GRUPO, P.SEQUENCIAL_GRUPO_ICMS) TMP ORDER BY 1, 3");
        q.open();
        rows = q.recordCount();
    });
    std::printf("  ICMS family/group check on view   %8d rows  %8.3f s\n", rows, t);

    t = seconds([&] {
        data::Query q(db);
        // Two routine calls per active cost object, so the time grows with the objects as well as
        // with the work inside each call.
        q.sql().setText("SELECT o.CODIGO_OBJETO_CUSTO, " +
                        d.callFunction("KORVA_GER.PKG_OBJETO_CUSTO.POSSUI_FILHOS", "o.CODIGO_OBJETO_CUSTO") + ", " +
                        d.callFunction("KORVA_FIS.PKG_CONTA_CONTABIL.NIVEL", "o.CLASSIFICACAO") +
                        " FROM KORVA_GER.OBJETO_CUSTO o WHERE o.ATIVO = 1 ORDER BY o.CLASSIFICACAO");
        q.open();
        rows = q.recordCount();
    });
    std::printf("  cost objects with tree routines   %8d rows  %8.3f s\n", rows, t);

    // The copy is committed, as the window commits it: on a server with fsync
    // on, the commit is part of what the user waits for.
    {
        // The period with the most reference prices, copied into its own unit
        // after the unit's open period.
        const double big = scalar(db, "SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO_REFERENCIA GROUP BY ID_BASE_CUSTO "
                                      "ORDER BY COUNT(*) DESC, ID_BASE_CUSTO");
        const double unit = scalar(db, "SELECT ID_UNIDADE FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :p", big);
        // The period of that unit that has no end date yet; it is closed below to make room for
        // the copy.
        const double open = scalar(db, "SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = :p AND "
                                       "DATA_FINAL IS NULL", unit);
        // A price list of 50,000 products imported into it first, as users import them.
        {
            // Committed before the timing starts, so the copy's figure holds none of the import's
            // work.
            data::Transaction tr(db);
            db.execute("DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP");
            // Prices run from 10 to 16: product 50 gets 10 + 50 mod 7 = 11. A database with fewer
            // than 50,000 products stages as many as it has.
            db.execute("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) "
                       "SELECT SEQUENCIAL_PRODUTO, 10 + MOD(SEQUENCIAL_PRODUTO, 7) FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO <= 50000");
            data::Query q(db);
            q.sql().setText(d.callProcedure("KORVA_CST.PKG_BASE_CUSTO_REFERENCIA.IMPORTA_BASE_CUSTO_REFERENCIA",
                                            "'S', :id"));
            q.param("id").setFloat(big);
            q.open();
            tr.commit();
        }
        const double refs = scalar(db, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = " +
                                           data::formatNumber(big));
        // Adds up the period's rows in six dependent tables, after the import and before the copy.
        // This is the size of the source that is printed beside the time, not a count of rows the
        // copy wrote.
        const double rows = scalar(db, "SELECT (SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :p)"
                                       " + (SELECT COUNT(*) FROM KORVA_CST.PRODUTO_MERCADO WHERE ID_BASE_CUSTO = :p)"
                                       " + (SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_GRUPO WHERE ID_BASE_CUSTO = :p)"
                                       " + (SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = :p)"
                                       " + (SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_MERCADO WHERE ID_BASE_CUSTO = :p)"
                                       " + (SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_UF WHERE ID_BASE_CUSTO = :p) FROM DUAL",
                                   big);
        // The open period closes before the new one starts, as the periods window closes it.
        db.execute("UPDATE KORVA_CST.BASE_CUSTO SET DATA_FINAL = '2030-12-31' WHERE ID_BASE_CUSTO = " +
                   data::formatNumber(open));
        t = seconds([&] {
            data::Transaction tr(db);
            data::Query q(db);
            q.sql().setText(d.callProcedure("KORVA_CST.PKG_BASE_CUSTO.COPIA", ":id, :d, :u"));
            q.param("id").setFloat(big);
            q.param("d").setDateTime(data::DateTime::fromDate(2031, 1, 1));
            q.param("u").setFloat(unit);
            q.open();
            tr.commit();
        });
        std::printf("  COPIA of a period, committed      %8.0f rows  %8.3f s  (%.0f reference prices)\n", rows, t, refs);
    }
    {
        // No commit follows in this block, so unlike the copy's figure this one covers only the
        // staging and the import call.
        data::Transaction tr(db);
        const double period = scalar(db, "SELECT MAX(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO");
        db.execute("DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP");
        const int staged = 5000;
        t = seconds([&] {
            data::Query ins(db);
            ins.sql().setText("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) "
                              "VALUES (:p, :v)");
            // One statement executed 5,000 times with new values, so the figure includes the cost
            // per row of staging from the client. The products are every third id, 3 to 15000; the
            // eighth row is product 24 at 10 + 8 % 7 = 11.
            for (int i = 1; i <= staged; ++i) {
                ins.param("p").setFloat(i * 3);
                ins.param("v").setFloat(10 + i % 7);
                ins.execute();
            }
            data::Query q(db);
            q.sql().setText(d.callProcedure("KORVA_CST.PKG_BASE_CUSTO_REFERENCIA.IMPORTA_BASE_CUSTO_REFERENCIA",
                                            "'A', :id"));
            q.param("id").setFloat(period);
            q.open();
        });
        // The count printed is the number of rows staged, whatever number the import then wrote.
        std::printf("  staging and IMPORTA mode A        %8d rows  %8.3f s\n", staged, t);
    }
}

// Prints the build time that the initialiser measured itself, not one taken here. The product
// table must be among the counted ones: at() throws if it is missing, and main turns that into
// exit code 1.
void report(const char *backend, double scale, const erpdb::InitResult &result)
{
    std::int64_t total = 0;
    for (const auto &[table, n] : result.rows) total += n;
    std::printf("erpdb init %s --scale %g: %lld products, %lld rows in %.2f s\n", backend, scale,
                static_cast<long long>(result.rows.at("KORVA_VEN.PRODUTO")), static_cast<long long>(total),
                result.seconds);
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<double> scales;
    for (int i = 1; i < argc; ++i) scales.push_back(std::stod(argv[i]));
    if (scales.empty()) scales = {1, 10};
    try {
        // Only tested for being set and not empty; the connection text used below comes from the
        // test database object.
        const char *pg = std::getenv("KORVA_TEST_PG");
        for (double scale : scales) {
            {
                // A new folder for every scale, because routines changes the data it measures.
                // Declared before the connection, it is also destroyed after it.
                test::TempDir dir;
                report("--sqlite", scale, erpdb::initSqlite(dir.str(), {scale}));
                data::Connection db("Bench");
                db.setParams({"SERVER NAME=" + dir.str(), "SQLITE EXTENSION=" + erpdb::extensionFile()});
                db.open();
                // On SQLite the user is set by a statement once the connection is open; the
                // PostgreSQL connection below names the same user in its parameters.
                db.execute("SELECT \"korva.set_user\"('ANA.SILVA') FROM DUAL");
                routines(db);
            }
            if (pg && *pg) {
                test::PgTestDatabase database;
                report("--pg", scale, erpdb::initPostgres(database.conninfo(), {scale}));
                data::Connection db("Bench");
                db.setDriverName("POSTGRES");
                db.setParams({"SERVER NAME=" + database.conninfo(), "USER NAME=ANA.SILVA"});
                db.open();
                routines(db);
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "erpdb_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}

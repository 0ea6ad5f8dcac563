// Several users at once: imports staged at the same time from different
// sessions, and a row deleted by one session while another edits it. Each test
// builds a database of its own, since the sessions commit.

#include <latch>
#include <map>
#include <thread>

#include "data/query.h"
#include "erpdb/erp_fixture.h"

namespace korva::test {
namespace {

using data::Value;
using Prices = std::map<double, double>;

constexpr const char *kImporta = "KORVA_CST.PKG_BASE_CUSTO_REFERENCIA.IMPORTA_BASE_CUSTO_REFERENCIA";

Prices pricesOf(data::Connection &db, double period)
{
    Prices p;
    for (const auto &r : rows(db, "SELECT ID_PRODUTO, PRECO_UNITARIO FROM KORVA_CST.BASE_CUSTO_REFERENCIA "
                                  "WHERE ID_BASE_CUSTO = :id",
                              {{"id", Value(period)}}))
        p[r[0].toFloat()] = r[1].toFloat();
    return p;
}

class ConcurrentSessions : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        erp = makeErpDatabase(GetParam(), 0.01);
        a = erp->connect("ANA.SILVA");
        b = erp->connect("JOAO.PEREIRA");
    }
    std::vector<double> column(const std::string &sql)
    {
        std::vector<double> v;
        for (const auto &r : rows(*a, sql)) v.push_back(r[0].toFloat());
        return v;
    }

    std::unique_ptr<ErpDatabase> erp;
    std::unique_ptr<data::Connection> a, b;
};

// ------------------------------------------------------------------ staging

// What the import dialog does: empty the staging table, stage each line, each
// statement committed on its own, then call the import in a transaction.
struct Import {
    data::Connection *db;
    double period;
    Prices lines;
    std::string error;

    void stage(std::latch &staged)
    {
        error = failureOf([&] {
            exec(*db, "DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP");
            for (const auto &[product, price] : lines)
                exec(*db, "INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO) VALUES (:p, :v)",
                     {{"p", Value(product)}, {"v", Value(price)}});
        });
        staged.arrive_and_wait();
    }
    void import()
    {
        if (!error.empty()) return;
        error = failureOf([&] {
            db->startTransaction();
            try {
                callProcedure(*db, kImporta, {Value("S"), Value(period)});
                db->commit();
            } catch (...) {
                db->rollback();
                throw;
            }
        });
    }
};

// Staged lines of a session: products from `first` on, each with a price that
// tells the session apart.
Prices linesOf(const std::vector<double> &products, std::size_t first, std::size_t n, double price)
{
    Prices p;
    for (std::size_t i = first; i < first + n; ++i) p[products.at(i)] = price + static_cast<double>(i) / 100;
    return p;
}

TEST_P(ConcurrentSessions, ImportsStagedAtTheSameTimeEachMoveExactlyTheirOwnRows)
{
    const auto products = column("SELECT SEQUENCIAL_PRODUTO FROM KORVA_VEN.PRODUTO ORDER BY 1");
    const auto periods = column("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 ORDER BY 1");
    ASSERT_GE(periods.size(), 2u);
    // The two spreadsheets share products, so rows taken from the other session would show.
    Import mine{a.get(), periods[0], linesOf(products, 0, 40, 1.0), {}};
    Import theirs{b.get(), periods[1], linesOf(products, 20, 40, 2.0), {}};

    std::latch staged(2);
    std::thread other([&] {
        theirs.stage(staged);
        theirs.import();
    });
    mine.stage(staged);
    mine.import();
    other.join();

    EXPECT_EQ(mine.error, "");
    EXPECT_EQ(theirs.error, "");
    EXPECT_EQ(pricesOf(*a, mine.period), mine.lines);
    EXPECT_EQ(pricesOf(*a, theirs.period), theirs.lines);
    // Each import took its own staged rows away, and only those.
    EXPECT_EQ(count(*a, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP"), 0);
    EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP"), 0);
}

// Two imports that replace one period's prices at the same moment end as if
// one ran after the other: the period holds one of the two spreadsheets, never
// a mix, and neither fails.
TEST_P(ConcurrentSessions, ImportsIntoOnePeriodAtTheSameTimeLeaveOneOfThem)
{
    const auto products = column("SELECT SEQUENCIAL_PRODUTO FROM KORVA_VEN.PRODUTO ORDER BY 1");
    const double period = column("SELECT MAX(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1").at(0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Import mine{a.get(), period, linesOf(products, 0, 30, 1.0 + round), {}};
        Import theirs{b.get(), period, linesOf(products, 10, 30, 5.0 + round), {}};
        std::latch staged(2);
        std::thread other([&] {
            theirs.stage(staged);
            theirs.import();
        });
        mine.stage(staged);
        mine.import();
        other.join();

        EXPECT_EQ(mine.error, "");
        EXPECT_EQ(theirs.error, "");
        const Prices now = pricesOf(*a, period);
        EXPECT_TRUE(now == mine.lines || now == theirs.lines) << now.size() << " prices";
    }
}

// ------------------------------------------------------------------ a row deleted under an edit

enum class Edit { Change, Delete };
enum class Write { CachedInTransaction, AtOnce };
enum class Deleted { RowBefore, RowWhileWaiting, PeriodBefore, PeriodWhileWaiting };

struct EditCase {
    Edit edit;
    Write write;
    Deleted deleted;
};

std::string describe(const EditCase &c)
{
    const char *deleted[] = {"row deleted before", "row deleted while waiting", "period deleted before",
                             "period deleted while waiting"};
    return std::string(c.edit == Edit::Change ? "change" : "delete") + ", " +
           (c.write == Write::AtOnce ? "written at once" : "cached") + ", " + deleted[static_cast<int>(c.deleted)];
}

// A production-line row of a period, as the unit-details window edits it: the
// other session deletes the row, or the whole period (its lines go with it),
// and commits before the edit is written or while the write waits for its
// lock. The write must fail as a row changed by another user and leave the row
// deleted.
TEST_P(ConcurrentSessions, ARowDeletedUnderAnotherSessionsEditIsNeverSavedSilently)
{
    std::vector<EditCase> cases;
    for (Edit e : {Edit::Change, Edit::Delete})
        for (Write w : {Write::CachedInTransaction, Write::AtOnce})
            for (Deleted d : {Deleted::RowBefore, Deleted::RowWhileWaiting, Deleted::PeriodBefore,
                              Deleted::PeriodWhileWaiting})
                cases.push_back({e, w, d});
    // A line of a different period for each case.
    const auto lines = rows(*a, "SELECT MIN(ID_BASE_CUSTO_LINHA), ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO_LINHA "
                                "GROUP BY ID_BASE_CUSTO ORDER BY 2");
    ASSERT_GE(lines.size(), cases.size());

    data::UpdateSql update;
    update.modifySql.setText("UPDATE KORVA_CST.BASE_CUSTO_LINHA SET MOD_LINHA = :MOD_LINHA, CIF_LINHA = :CIF_LINHA "
                             "WHERE ID_BASE_CUSTO_LINHA = :OLD_ID_BASE_CUSTO_LINHA");
    update.deleteSql.setText("DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = :OLD_ID_BASE_CUSTO_LINHA");

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const EditCase &c = cases[i];
        SCOPED_TRACE(describe(c));
        const double line = lines[i][0].toFloat(), period = lines[i][1].toFloat();

        data::Query q(*a);
        q.sql().setText("SELECT * FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = :id");
        q.param("id").setFloat(line);
        q.setUpdateObject(&update);
        q.setCachedUpdates(c.write == Write::CachedInTransaction);
        q.open();
        ASSERT_EQ(q.recordCount(), 1);
        const auto edit = [&] {
            if (c.edit == Edit::Delete) {
                q.remove();
                return;
            }
            q.edit();
            q.fieldByName("MOD_LINHA").setFloat(123.45);
            q.post();
        };
        const auto write = [&] {
            if (c.write == Write::AtOnce) {
                edit();  // each post or delete writes its row
                return;
            }
            a->startTransaction();
            try {
                q.applyUpdates();
                a->commit();
            } catch (...) {
                a->rollback();
                throw;
            }
        };
        if (c.write == Write::CachedInTransaction) edit();

        const bool wholePeriod = c.deleted == Deleted::PeriodBefore || c.deleted == Deleted::PeriodWhileWaiting;
        const bool waiting = c.deleted == Deleted::RowWhileWaiting || c.deleted == Deleted::PeriodWhileWaiting;
        b->startTransaction();
        if (wholePeriod)
            exec(*b, "DELETE FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :id", {{"id", Value(period)}});
        else
            exec(*b, "DELETE FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = :id", {{"id", Value(line)}});

        std::string error;
        if (waiting) {
            // The write starts while the delete holds its locks, and waits for them.
            std::thread writer([&] { error = failureOf(write); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            b->commit();
            writer.join();
        } else {
            b->commit();
            error = failureOf(write);
        }
        EXPECT_EQ(error, "the row was changed or deleted by another user");
        EXPECT_EQ(count(*a, "SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO_LINHA = :id",
                        {{"id", Value(line)}}),
                  0);
        if (c.write == Write::CachedInTransaction) {
            EXPECT_TRUE(q.updatesPending());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Erp, ConcurrentSessions, ::testing::ValuesIn(demoBackends()), BackendParamName());

}  // namespace
}  // namespace korva::test

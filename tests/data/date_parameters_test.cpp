// Date parameters in every place the windows put them: one value, shared by all
// occurrences of its name, against date and timestamp columns alike.

#include "data/error.h"
#include "db_fixture.h"

using namespace korva::data;
using korva::test::DbTest;

namespace {

DateTime at(int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return DateTime::fromParts(2024, month, day, hour, minute, second);
}

class DateParameters : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db->execute(ddl("CREATE TABLE KORVA_CST.AGENDA (ID NUMBER PRIMARY KEY, DIA DATE, MOMENTO TIMESTAMP)"));
        db->execute(ddl("CREATE TABLE DUAL (DUMMY VARCHAR2(1))"));
        db->execute("INSERT INTO DUAL VALUES ('X')");
        Query q(*db);
        q.sql().setText("INSERT INTO KORVA_CST.AGENDA (ID, DIA, MOMENTO) VALUES (:id, :dia, :momento)");
        const std::tuple<int, DateTime, DateTime> rows[] = {
            {1, at(1, 30), at(1, 30, 8)},
            {2, at(1, 31), at(1, 31, 10, 20, 30)},
            {3, at(2, 1), at(2, 1)},
        };
        for (const auto &[id, dia, momento] : rows) {
            q.param("id").setInteger(id);
            q.param("dia").setDateTime(dia);
            q.param("momento").setDateTime(momento);
            q.execute();
        }
    }

    std::vector<double> ids(Query &q)
    {
        std::vector<double> r;
        for (q.first(); !q.eof(); q.next()) r.push_back(q.field(0).asFloat());
        return r;
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, DateParameters, ::testing::ValuesIn(korva::test::backends()),
                         korva::test::BackendName());

TEST_P(DateParameters, FilterDateAndTimestampColumns)
{
    const Value none;
    const struct {
        const char *where;
        std::vector<std::pair<Value, std::vector<double>>> runs;  // :d and the ids found
    } cases[] = {
        {"DIA >= :d", {{at(1, 31), {2, 3}}, {at(1, 31, 12), {3}}, {none, {}}, {at(1, 30), {1, 2, 3}}}},
        {"MOMENTO >= :d", {{at(1, 31), {2, 3}}, {at(1, 31, 10, 20, 30), {2, 3}}, {at(1, 31, 10, 20, 31), {3}}}},
        // The same value against both kinds of column: its time of day counts in both.
        {"DIA <= :d AND MOMENTO < :d", {{at(1, 31), {1}}, {at(1, 31, 12), {1, 2}}, {at(2, 1), {1, 2}}}},
        {"MOMENTO < :d AND DIA <= :d", {{at(1, 31, 12), {1, 2}}, {at(1, 31), {1}}}},
        {"DIA = :d OR MOMENTO = :d", {{at(2, 1), {3}}, {at(1, 31, 10, 20, 30), {2}}, {at(1, 30), {1}}}},
        {"COALESCE(:d, DIA) = DIA", {{none, {1, 2, 3}}, {at(1, 31), {2}}, {none, {1, 2, 3}}}},
        {"MOMENTO BETWEEN :d AND :d", {{at(2, 1), {3}}, {at(1, 31, 10, 20, 30), {2}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        Query q(*db);
        q.sql().setText(std::string("SELECT ID FROM KORVA_CST.AGENDA WHERE ") + c.where + " ORDER BY ID");
        for (const auto &[d, expected] : c.runs) {
            SCOPED_TRACE(d.isNull() ? "null" : d.toDateTime().toIso());
            q.param("d").setValue(d);
            q.open();
            EXPECT_EQ(ids(q), expected);
            q.close();
        }
    }
}

TEST_P(DateParameters, SelectedCoalescedAndTruncated)
{
    const Value none;
    const struct {
        std::string sql;
        std::vector<std::pair<Value, Value>> runs;  // :d and the value read
    } cases[] = {
        {"SELECT :d FROM DUAL", {{at(1, 31), at(1, 31)}, {at(1, 31, 10, 20, 30), at(1, 31, 10, 20, 30)}, {none, none}}},
        {"SELECT COALESCE(:d, DIA) FROM KORVA_CST.AGENDA WHERE ID = 1",
         {{at(1, 31), at(1, 31)}, {none, at(1, 30)}, {at(3, 1, 9), at(3, 1, 9)}}},
        {"SELECT COALESCE(:d, MOMENTO) FROM KORVA_CST.AGENDA WHERE ID = 2",
         {{at(1, 31, 12), at(1, 31, 12)}, {none, at(1, 31, 10, 20, 30)}, {at(2, 29), at(2, 29)}}},
        {"SELECT " + db->dialect().firstDayOfMonth(":d") + " FROM DUAL",
         {{at(1, 31, 12), at(1, 1)}, {at(2, 29), at(2, 1)}, {none, none}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        Query q(*db);
        q.sql().setText(c.sql);
        for (const auto &[d, expected] : c.runs) {
            SCOPED_TRACE(d.isNull() ? "null" : d.toDateTime().toIso());
            q.param("d").setValue(d);
            q.open();
            const Value got = q.field(0).value();
            EXPECT_EQ(got.isNull(), expected.isNull());
            if (!expected.isNull()) {
                EXPECT_EQ(got.toDateTime(), expected.toDateTime()) << got.toText();
                // The server knows the column as a date, so it reads as one, not as text.
                if (postgres()) {
                    EXPECT_EQ(got.type(), ValueType::DateTime);
                }
            }
            q.close();
        }
    }
}

// The same statements run again and again: from the second run on, the server
// has them prepared, and a value of another kind (a day, a moment, null) must
// still fit.
TEST_P(DateParameters, WrittenIntoDateAndTimestampColumns)
{
    Query ins(*db);
    ins.sql().setText("INSERT INTO KORVA_CST.AGENDA (ID, DIA, MOMENTO) VALUES (:id, :d, :d)");
    Query upd(*db);
    upd.sql().setText("UPDATE KORVA_CST.AGENDA SET MOMENTO = :t WHERE DIA = :d AND MOMENTO <= :d");
    const Value none;
    const struct {
        int id;
        Value d, t;  // the day written into both columns, then the moment set on the row
    } rows[] = {
        {4, at(2, 5), at(2, 5, 9, 15)},
        {5, at(2, 6), at(2, 6, 18)},
        {6, at(2, 7, 8, 30), at(2, 7, 23, 59, 59)},
        {7, none, none},
        {8, at(2, 8), at(2, 8, 0, 0, 1)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.id);
        ins.param("id").setInteger(r.id);
        ins.param("d").setValue(r.d);
        ins.execute();
        upd.param("t").setValue(r.t);
        upd.param("d").setValue(r.d.isNull() ? r.d : Value(r.d.toDateTime().date()));
        upd.execute();
        // A moment written into a date column keeps its day; a null matches nothing.
        EXPECT_EQ(upd.rowsAffected(), r.d.isNull() || r.d.toDateTime().hasTime() ? 0 : 1);

        Query q(*db);
        q.sql().setText("SELECT DIA, MOMENTO FROM KORVA_CST.AGENDA WHERE ID = " + std::to_string(r.id));
        q.open();
        EXPECT_EQ(q.field(0).isNull(), r.d.isNull());
        EXPECT_EQ(q.field(0).asDateTime().date(), r.d.toDateTime().date());
        if (r.d.isNull() || r.d.toDateTime().hasTime())
            EXPECT_EQ(q.field(1).asDateTime(), r.d.toDateTime());
        else
            EXPECT_EQ(q.field(1).asDateTime(), r.t.toDateTime());
    }
}

}  // namespace

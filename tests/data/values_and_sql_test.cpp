/*
 * Checks the parts of the data layer that need no database: the scan for SQL parameters, the
 * editable list of SQL lines, the conversions of values and dates, and text quoting. Each test
 * builds its own objects and shares no state, so they can run in any order. The parameter tests
 * replace each marker with its numbered slot, which shows in one string both where a marker was
 * found and which slot it got.
 */
#include <gtest/gtest.h>

#include "data/dialect.h"
#include "data/error.h"
#include "data/sql_text.h"
#include "data/value.h"

using namespace korva::data;

namespace {

// The slot passed to the callback counts from zero, hence the + 1: slot 0 is written as ?1.
std::string rewrite(const std::string &sql)
{
    return parseSql(sql, [](int, int slot) { return "?" + std::to_string(slot + 1); }).text;
}

}  // namespace

TEST(SqlParameters, FoundOnlyOutsideLiteralsIdentifiersCommentsAndCasts)
{
    // The names are expected in order of first use and in the spelling first met: :id, :ID and :Id
    // give the single name "id".
    struct Case {
        const char *sql;
        const char *rewritten;
        std::vector<std::string> names;
    };
    // Text that is no parameter must come back unchanged. An unterminated literal runs to the end
    // of the statement, so the :x inside it is not found.
    const Case cases[] = {
        {"select * from t where a = :a and b = :B", "select * from t where a = ?1 and b = ?2", {"a", "B"}},
        {"where x = :id or y = :ID or z = :Id", "where x = ?1 or y = ?1 or z = ?1", {"id"}},
        {"where x = :1 and y = :2", "where x = ?1 and y = ?2", {"1", "2"}},
        {"where s = ':notparam' and t = :p", "where s = ':notparam' and t = ?1", {"p"}},
        {"where s = 'it''s :x' and t = :p", "where s = 'it''s :x' and t = ?1", {"p"}},
        {"select \"a:b\" from t where c = :c", "select \"a:b\" from t where c = ?1", {"c"}},
        {"select 1 -- :comment\nfrom t where c = :c", "select 1 -- :comment\nfrom t where c = ?1", {"c"}},
        {"select /* :x */ 1 from t /* Clausula WHERE */", "select /* :x */ 1 from t /* Clausula WHERE */", {}},
        {"select a::numeric from t where b = :b", "select a::numeric from t where b = ?1", {"b"}},
        {"select $q$ :x $q$ from t where b = :b", "select $q$ :x $q$ from t where b = ?1", {"b"}},
        {"x := 1", "x := 1", {}},
        {"where a = 'unterminated :x", "where a = 'unterminated :x", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        ParsedSql p = parseSql(c.sql, [](int, int slot) { return "?" + std::to_string(slot + 1); });
        EXPECT_EQ(p.text, c.rewritten);
        EXPECT_EQ(p.names, c.names);
    }
    // A repeated name takes its first slot again, so the slots here are 0, 1, 0.
    EXPECT_EQ(rewrite(":a,:b,:a"), "?1,?2,?1");
}

TEST(SqlLines, EditingOperations)
{
    SqlLines l;
    int changes = 0;
    // Set before the first setText, so that call is counted too.
    l.setChangeHook([&] { ++changes; });
    l.setText("select *\nfrom t\r\n/* Clausula WHERE */");
    EXPECT_EQ(l.count(), 3);
    EXPECT_EQ(l.line(1), "from t");
    l.add("order by 1");
    l.remove(0);
    l.insert(0, "select a");
    l.setLine(1, "from u");
    // Line breaks read as \r\n come back as \n, and the last line gets one as well.
    EXPECT_EQ(l.text(), "select a\nfrom u\n/* Clausula WHERE */\norder by 1\n");
    EXPECT_EQ(l.indexOf("/* Clausula WHERE */"), 2);
    EXPECT_EQ(l.indexOf("nothing"), -1);
    EXPECT_THROW(l.line(9), Error);
    EXPECT_THROW(l.remove(-1), Error);
    // One call each for setText, add, remove, insert and setLine; reads and the refused remove(-1)
    // add none.
    EXPECT_EQ(changes, 5);
}

TEST(Values, Conversions)
{
    EXPECT_EQ(Value(12.0).toText(), "12");
    EXPECT_EQ(Value(-0.5).toText(), "-0.5");
    EXPECT_EQ(Value(0.1 + 0.2).toFloat(), 0.1 + 0.2);
    EXPECT_EQ(Value("  42.5 ").toFloat(), 42.5);
    EXPECT_EQ(Value("+7").toInteger(), 7);
    // A half rounds up to 3 here, not to the even neighbour 2.
    EXPECT_EQ(Value(2.5).toInteger(), 3);
    EXPECT_EQ(Value().toText(), "");
    // Null reads as zero, while an empty text, tested below, is refused.
    EXPECT_EQ(Value().toFloat(), 0);
    EXPECT_THROW(Value("12abc").toFloat(), ConversionError);
    EXPECT_THROW(Value("inf").toFloat(), ConversionError);
    EXPECT_THROW(Value("").toFloat(), ConversionError);
    EXPECT_TRUE(Value("1").toBool());
    EXPECT_FALSE(Value(0.0).toBool());
    EXPECT_THROW(Value("talvez").toBool(), ConversionError);
}

TEST(Values, DateTimes)
{
    const DateTime d = DateTime::fromDate(2024, 2, 29);
    EXPECT_EQ(d.toIso(), "2024-02-29");
    EXPECT_FALSE(d.hasTime());
    EXPECT_EQ(DateTime::fromDate(1899, 12, 30).days, 0);
    // Day 0 is 30 December 1899, so 1 January 1900 is two days on.
    EXPECT_EQ(DateTime::fromDate(1900, 1, 1).days, 2);
    const DateTime t = DateTime::fromParts(2024, 12, 31, 23, 59, 58);
    EXPECT_EQ(t.toIso(), "2024-12-31 23:59:58");
    EXPECT_EQ(t.date(), DateTime::fromDate(2024, 12, 31));
    // Three hours are 3 / 24 = 0.125 of a day.
    EXPECT_NEAR(DateTime::fromParts(2024, 1, 1, 3, 0, 0).days - DateTime::fromDate(2024, 1, 1).days, 0.125, 1e-12);
    EXPECT_EQ(DateTime::parseIso("2024-03-01T10:20")->toIso(), "2024-03-01 10:20:00");
    EXPECT_EQ(DateTime::parseIso("2024-03-01 10:20:30.250")->toIso(), "2024-03-01 10:20:30");
    // parseIso answers bad input with an empty optional, where fromDate and toDateTime throw.
    for (const char *bad : {"2023-02-29", "2024-13-01", "24-01-01", "2024-01-01 25:00", "01/02/2024", ""})
        EXPECT_FALSE(DateTime::parseIso(bad).has_value()) << bad;
    EXPECT_THROW(DateTime::fromDate(2023, 2, 29), ConversionError);
    EXPECT_EQ(Value("2024-05-06").toDateTime(), DateTime::fromDate(2024, 5, 6));
    EXPECT_THROW(Value("06/05/2024").toDateTime(), ConversionError);
}

TEST(Dialect, QuotingDoublesQuotes)
{
    EXPECT_EQ(Dialect::quoteText("D'Ávila"), "'D''Ávila'");
    // Two quotes doubled make four, and the enclosing pair makes six.
    EXPECT_EQ(Dialect::quoteText("''"), "''''''");
}

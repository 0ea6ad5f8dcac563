// The demo data keeps the rules the windows keep, has every case they handle,
// and is the same every time it is built.

#include <algorithm>
#include <map>
#include <set>

#include "erpdb/catalog.h"
#include "erpdb/demo/demo.h"
#include "erpdb/erp_fixture.h"

namespace korva::test {
namespace {

using data::Value;

// The parameter is a backend name. Tests of one backend share one built database, so they query it
// and leave its rows alone; the sequence test does draw values, but that moves a sequence further
// ahead and upsets no other check.
class DemoData : public ::testing::TestWithParam<std::string> {
protected:
    // Used both to build the data and to compute the expected product count, so the two must stay
    // the same constant.
    static constexpr double kScale = 1.0;

    void SetUp() override
    {
        // A reference into the map: a backend seen for the first time gets a null entry, and the
        // assignment below stores the new database there for later tests.
        auto &slot = built()[GetParam()];
        if (!slot) slot = makeErpDatabase(GetParam(), kScale);
        db = slot->connect("ANA.SILVA");
    }
    // The function-local static is built on first use and lives until the program exits, so the
    // databases outlast each test's connection to them.
    static std::map<std::string, std::unique_ptr<ErpDatabase>> &built()
    {
        static std::map<std::string, std::unique_ptr<ErpDatabase>> m;
        return m;
    }
    std::int64_t n(const std::string &sql) { return count(*db, sql); }

    // Opened anew for each test and closed with the fixture, while the database behind it stays in
    // the map.
    std::unique_ptr<data::Connection> db;
};

TEST_P(DemoData, PeriodChainsKeepThePeriodRules)
{
    // An open period has a null DATA_FINAL, which makes the comparison null, so it is not counted
    // here.
    EXPECT_EQ(n("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE DATA_FINAL < DATA_INICIAL"), 0);
    // Grouping the open periods by unit leaves a row just for units with two or more. The alias x
    // is there because some PostgreSQL versions reject a derived table without one.
    EXPECT_EQ(n("SELECT COUNT(*) FROM (SELECT ID_UNIDADE FROM KORVA_CST.BASE_CUSTO WHERE DATA_FINAL IS NULL "
                "GROUP BY ID_UNIDADE HAVING COUNT(*) > 1) x"),
              0);
    // Every unit with periods has its open one, but the plant that closed.
    EXPECT_EQ(n("SELECT COUNT(DISTINCT b.ID_UNIDADE) FROM KORVA_CST.BASE_CUSTO b WHERE NOT EXISTS (SELECT 1 FROM "
                "KORVA_CST.BASE_CUSTO o WHERE o.ID_UNIDADE = b.ID_UNIDADE AND o.DATA_FINAL IS NULL)"),
              1);
    // This counts inactive branches without an open period, including one that would have no
    // periods at all, so exactly one such row may exist.
    EXPECT_EQ(n("SELECT COUNT(*) FROM KORVA_FIS.FILIAL f WHERE f.ATIVO = 0 AND NOT EXISTS (SELECT 1 FROM "
                "KORVA_CST.BASE_CUSTO o WHERE o.ID_UNIDADE = f.CODIGO_EMPRESA_FILIAL AND o.DATA_FINAL IS NULL)"),
              1);

    // Each period starts the day after the one before it ends.
    const auto periods = rows(*db, "SELECT ID_UNIDADE, DATA_INICIAL, DATA_FINAL FROM KORVA_CST.BASE_CUSTO "
                                   "ORDER BY ID_UNIDADE, DATA_INICIAL");
    // Keeps the loop below from passing on too little data.
    ASSERT_GT(periods.size(), 100u);
    for (std::size_t i = 1; i < periods.size(); ++i) {
        // The rows are sorted by unit and then by start, so a change of unit means this is a
        // unit's first period and has no predecessor to compare with.
        if (periods[i][0] != periods[i - 1][0]) continue;
        // Stops the test before the next line reads a date from a null.
        ASSERT_FALSE(periods[i - 1][2].isNull()) << "an open period is followed by another";
        // Compares whole day numbers: after an end on day 100 the next start must be day 101,
        // since 100 would overlap and 102 would leave a gap.
        EXPECT_EQ(periods[i][1].toDateTime().days, periods[i - 1][2].toDateTime().days + 1)
            << "unit " << periods[i][0].toText() << " at " << periods[i][1].toText();
    }

    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE DATA_APURACAO IS NOT NULL"), 0);
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE DATA_APURACAO IS NULL AND DATA_FINAL IS NOT NULL"), 0);
    // A period with DATA_APURACAO set must be closed, and that date may equal DATA_FINAL but not
    // precede it.
    EXPECT_EQ(n("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE DATA_APURACAO IS NOT NULL AND "
                "(DATA_FINAL IS NULL OR DATA_APURACAO < DATA_FINAL)"),
              0);
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO WHERE MODO_CUSTO_INDIRETO = 'CF'"), 0);
}

TEST_P(DemoData, CompaniesAndUnitsCoverEveryCaseTheWindowsHandle)
{
    // A parent company with active and inactive branches and an associated company.
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_FIS.FILIAL WHERE ATIVO = 1 AND COLIGADA = 0 "
                "AND CODIGO_EMPRESA <> CODIGO_EMPRESA_FILIAL"),
              0);
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_FIS.FILIAL WHERE ATIVO = 0 AND COLIGADA = 0"), 0);
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_FIS.FILIAL WHERE COLIGADA = 1"), 0);
    // Parent companies: not a branch of another company.
    EXPECT_GE(n("SELECT COUNT(*) FROM KORVA_FIS.EMPRESA e WHERE NOT EXISTS (SELECT 1 FROM KORVA_FIS.FILIAL f "
                "WHERE f.CODIGO_EMPRESA_FILIAL = e.CODIGO_EMPRESA AND f.CODIGO_EMPRESA <> f.CODIGO_EMPRESA_FILIAL "
                "AND f.COLIGADA = 0)"),
              2);

    // Each string is a whole WHERE condition, and is printed on failure to show which kind of unit
    // is absent.
    for (const char *kind : {"U_ABATE_SUINO = 1", "U_ABATE_BOVINO = 1", "U_ABATE_SUINO = 0 AND U_ABATE_BOVINO = 0",
                             "U_REVENDA = 1", "U_REVENDA = 0"})
        EXPECT_GT(n(std::string("SELECT COUNT(*) FROM KORVA_CST.UNIDADE WHERE ") + kind), 0) << kind;
    // Units without a PARAMETROS row must exist, so that the missing row is a case the data
    // exercises.
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_CST.UNIDADE u WHERE NOT EXISTS "
                "(SELECT 1 FROM KORVA_CST.PARAMETROS p WHERE p.ID_UNIDADE = u.ID_UNIDADE)"),
              0);
    // Production lines in and out of costing.
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_PCP.LINHA_PRODUCAO l WHERE EXISTS "
                "(SELECT 1 FROM KORVA_CST.LINHA_INDUSTRIAL i WHERE i.ID_LINHA = l.ID_LINHA_PRODUCAO)"),
              0);
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_PCP.LINHA_PRODUCAO l WHERE NOT EXISTS "
                "(SELECT 1 FROM KORVA_CST.LINHA_INDUSTRIAL i WHERE i.ID_LINHA = l.ID_LINHA_PRODUCAO)"),
              0);
    // Users with full and with restricted rights.
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA.DIREITO_USUARIO WHERE NO_INSERT = 0 AND NO_UPDATE = 0 AND NO_DELETE = 0"), 0);
    // One flag set is enough to count as restricted, whereas the check above needs all three at 0.
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA.DIREITO_USUARIO WHERE NO_INSERT = 1 OR NO_UPDATE = 1 OR NO_DELETE = 1"), 0);
}

TEST_P(DemoData, ProductsMarketsAndTaxes)
{
    EXPECT_EQ(n("SELECT COUNT(*) FROM KORVA_VEN.PRODUTO"), erpdb::demoProductCount(kScale));
    // Checks the computed count alone; no database of scale 10 is built here.
    EXPECT_GE(erpdb::demoProductCount(10), 200000);
    // Grouping folds equal descriptions together, so the counts agree just when no two products
    // share one: 1000 products with one repeated description would give 999.
    EXPECT_EQ(n("SELECT COUNT(*) FROM (SELECT DESCRICAO FROM KORVA_VEN.PRODUTO GROUP BY DESCRICAO) x"),
              erpdb::demoProductCount(kScale));
    EXPECT_GE(n("SELECT COUNT(DISTINCT CODIGO_FAMILIA) FROM KORVA_VEN.PRODUTO"), 5);
    // COUNT(DISTINCT) skips nulls, so the products without a group, required below, do not add to
    // this number.
    EXPECT_GE(n("SELECT COUNT(DISTINCT ID_GRUPO) FROM KORVA_VEN.PRODUTO"), 20);
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_VEN.PRODUTO WHERE ID_GRUPO IS NULL"), 0);
    EXPECT_GE(n("SELECT COUNT(DISTINCT DESTINO) FROM KORVA_VEN.ITEM_GRUPO_ICMS"), 10);
    EXPECT_GE(n("SELECT COUNT(DISTINCT SEQUENCIAL_CATEGORIA_PEDIDO) FROM KORVA_VEN.ITEM_GRUPO_ICMS"), 5);
    EXPECT_GE(n("SELECT COUNT(DISTINCT ID_MERCADO) FROM KORVA_CST.PRODUTO_MERCADO"), 2);
    EXPECT_GE(n("SELECT COUNT(DISTINCT ID_MERCADO) FROM KORVA_CST.BASE_CUSTO_GRUPO"), 2);
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_CST.MERCADO WHERE DESCRICAO LIKE 'EXPORTACAO%'"), 0);
}

TEST_P(DemoData, TreesAndAllocationGroups)
{
    // Each backend may spell a call to a package function differently, so the dialect writes it.
    const auto &d = db->dialect();
    // Both answers must occur in each tree: 0 for a leaf and 1 for a node with children.
    for (const char *v : {"0", "1"}) {
        EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_FIS.CONTA_CONTABIL c WHERE " +
                    d.callFunction("KORVA_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS", "c.CODIGO_CONTA_CONTABIL") + " = " + v),
                  0);
        EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_GER.OBJETO_CUSTO o WHERE " +
                    d.callFunction("KORVA_GER.PKG_OBJETO_CUSTO.POSSUI_FILHOS", "o.CODIGO_OBJETO_CUSTO") + " = " + v),
                  0);
    }
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_CST.GRUPO_RATEIO WHERE SITUACAO = 'P'"), 0);
    // Without a group in state F the sum check below would find nothing and pass. That check has
    // no tolerance: three shares of 33.33 against 100 give 99.99 and fail.
    EXPECT_GT(n("SELECT COUNT(*) FROM KORVA_CST.GRUPO_RATEIO WHERE SITUACAO = 'F'"), 0);
    // A closed group's shares add up, per unit, to exactly what it distributes.
    EXPECT_EQ(n("SELECT COUNT(*) FROM (SELECT g.ID_GRUPO_RATEIO, d.ID_UNIDADE FROM KORVA_CST.GRUPO_RATEIO g "
                "JOIN KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO d ON d.ID_GRUPO_RATEIO = g.ID_GRUPO_RATEIO "
                "WHERE g.SITUACAO = 'F' GROUP BY g.ID_GRUPO_RATEIO, d.ID_UNIDADE, g.PERCENTUAL_DISTRIBUIR "
                "HAVING SUM(d.VALOR_DISTRIBUICAO) <> g.PERCENTUAL_DISTRIBUIR) x"),
              0);
    // Distributions name analytic cost objects only.
    EXPECT_EQ(n("SELECT COUNT(*) FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO d WHERE " +
                d.callFunction("KORVA_GER.PKG_OBJETO_CUSTO.POSSUI_FILHOS", "d.CODIGO_OBJETO_CUSTO") + " <> 0"),
              0);
}

TEST_P(DemoData, EveryReferencePointsAtAnExistingRowAndEverySequenceIsAheadOfItsKeys)
{
    // Walks the catalog instead of a fixed list, so a table or reference added there is checked
    // with no change here.
    for (const erpdb::Table &t : erpdb::catalog().tables) {
        for (const erpdb::Reference &r : t.references) {
            std::string notNull, match;
            // Builds both conditions column by column, so composite keys work: columns A, B
            // referring to X, Y give "c.A IS NOT NULL AND c.B IS NOT NULL" and "p.X = c.A AND p.Y
            // = c.B". A row with a null in any of the columns refers to nothing and is skipped, as
            // SQL foreign keys do by default.
            for (std::size_t i = 0; i < r.columns.size(); ++i) {
                notNull += std::string(i ? " AND " : "") + "c." + r.columns[i] + " IS NOT NULL";
                match += std::string(i ? " AND " : "") + "p." + r.refColumns[i] + " = c." + r.columns[i];
            }
            const std::string parent = r.refSchema.empty() ? r.refTable : r.refSchema + "." + r.refTable;
            EXPECT_EQ(n("SELECT COUNT(*) FROM " + t.qualifiedName() + " c WHERE " + notNull +
                        " AND NOT EXISTS (SELECT 1 FROM " + parent + " p WHERE " + match + ")"),
                      0)
                << t.qualifiedName() << " -> " << parent;
        }
    }
    for (const erpdb::Sequence &s : erpdb::catalog().sequences) {
        const erpdb::Table &t = erpdb::catalog().table(s.schema, s.table);
        // An empty table gives 0 instead of null, so its sequence must still yield something above
        // 0.
        const double maxKey = one(*db, "SELECT COALESCE(MAX(" + t.primaryKey[0] + "), 0) FROM " + t.qualifiedName()).toFloat();
        // Drawing a value uses it up. With a highest key of 40 the draw must give 41 or more,
        // otherwise the next insert would collide.
        EXPECT_GT(callFunction(*db, "KORVA.NEXTVAL", {Value(s.qualifiedName())}).toFloat(), maxKey) << s.name;
    }
}

TEST_P(DemoData, CompaniesHaveALogo)
{
    const auto r = rows(*db, "SELECT CODIGO_EMPRESA, LOGOTIPO FROM KORVA_FIS.EMPRESA WHERE LOGOTIPO IS NOT NULL");
    ASSERT_GT(r.size(), 1u);
    for (const auto &row : r) {
        const data::Blob b = row[1].toBlob();
        // A BMP starts with a 14-byte file header and a 40-byte info header, 54 bytes together;
        // this also guards the indexed reads below.
        ASSERT_GT(b.size(), 54u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        // Bytes 2 to 5 hold the file size, lowest byte first: 36 10 00 00 in hex is 0x1036, or
        // 4150. The cast keeps the top byte from being shifted into the sign bit of an int.
        const std::uint32_t declared = b[2] | b[3] << 8 | b[4] << 16 | static_cast<std::uint32_t>(b[5]) << 24;
        EXPECT_EQ(declared, b.size());
        EXPECT_EQ(b[28], 24);  // bits per pixel
    }
}

TEST_P(DemoData, TheSameScaleGivesTheSameRows)
{
    // Two fresh databases, not the shared one, so that the generator really runs twice.
    auto a = makeErpDatabase(GetParam(), 0.2);
    auto b = makeErpDatabase(GetParam(), 0.2);
    auto ca = a->connect("ANA.SILVA");
    auto cb = b->connect("ANA.SILVA");
    for (const erpdb::Table &t : erpdb::catalog().tables) {
        if (t.sessionPrivate) continue;
        const std::string sql = "SELECT * FROM " + t.qualifiedName() + " ORDER BY 1, 2";
        const std::string sqlOne = "SELECT * FROM " + t.qualifiedName() + " ORDER BY 1";
        // Rows are compared by position, hence the sorting. A one-column table needs its own
        // statement, because ORDER BY 2 would be an error there.
        const bool oneColumn = t.columns.size() == 1;
        EXPECT_EQ(rows(*ca, oneColumn ? sqlOne : sql), rows(*cb, oneColumn ? sqlOne : sql)) << t.qualifiedName();
    }
}

// The same generator writes the same rows on every backend, whatever path its
// rows take there (prepared inserts on SQLite, COPY on PostgreSQL).
class DemoDataAcrossBackends : public ::testing::TestWithParam<std::string> {
protected:
    // Each row as text the backends agree on, sorted: numbers as numbers, dates
    // and times in ISO form, whatever type each backend reports.
    static std::vector<std::string> content(data::Connection &db, const std::string &table)
    {
        std::vector<std::string> out;
        for (const auto &row : rows(db, "SELECT * FROM " + table)) {
            std::string line;
            for (const Value &v : row) {
                switch (v.type()) {
                case data::ValueType::Null: line += "null"; break;
                case data::ValueType::Float:
                // Both numeric types go through the same formatting, so a column that one backend
                // reports as integer and another as float still gives equal text.
                case data::ValueType::Integer: line += data::formatNumber(v.toFloat()); break;
                case data::ValueType::DateTime: line += v.toDateTime().toIso(); break;
                case data::ValueType::Text:
                case data::ValueType::Blob: line += v.toText(); break;
                }
                // Ends each value, so that "ab", "c" and "a", "bc" give different lines.
                line += '|';
            }
            out.push_back(std::move(line));
        }
        // Sorting here and not in SQL keeps each backend's own collation out of the comparison;
        // duplicate rows stay and still have to match in number.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(DemoDataAcrossBackends, TheSameRowsAndSequencesAsOnSqlite)
{
    // SQLite is the reference. Both databases are fresh, so the sequence draws at the end are the
    // first this test makes on either.
    auto reference = makeErpDatabase("sqlite", 0.2);
    auto other = makeErpDatabase(GetParam(), 0.2);
    auto a = reference->connect("ANA.SILVA");
    auto b = other->connect("ANA.SILVA");
    std::size_t compared = 0;
    for (const erpdb::Table &t : erpdb::catalog().tables) {
        if (t.sessionPrivate) continue;
        const auto expected = content(*a, t.qualifiedName());
        compared += expected.size();
        EXPECT_EQ(content(*b, t.qualifiedName()), expected) << t.qualifiedName();
    }
    // Two empty databases would also match table by table, so a minimum number of reference rows
    // must have been compared.
    EXPECT_GT(compared, 5000u);
    for (const erpdb::Sequence &s : erpdb::catalog().sequences)
        EXPECT_EQ(callFunction(*b, "KORVA.NEXTVAL", {Value(s.qualifiedName())}).toFloat(),
                  callFunction(*a, "KORVA.NEXTVAL", {Value(s.qualifiedName())}).toFloat())
            << s.qualifiedName();
}

INSTANTIATE_TEST_SUITE_P(Erp, DemoData, ::testing::ValuesIn(demoBackends()), BackendParamName());
INSTANTIATE_TEST_SUITE_P(Erp, DemoDataAcrossBackends, ::testing::ValuesIn(serverBackends()), BackendParamName());
// If serverBackends() returns nothing, the suite has no tests, which GoogleTest would otherwise
// report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DemoDataAcrossBackends);

}  // namespace
}  // namespace korva::test

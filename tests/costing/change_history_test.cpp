// The change history as the module lists it: operations newest first, tables
// and columns as the windows name them, values as a user reads them, the
// filters, the subjects, and the "Histórico" window.

#include <QComboBox>
#include <QProcess>
#include <QTreeView>

#include <algorithm>
#include <set>

#include "costing/change_history.h"
#include "costing/change_history_window.h"
#include "costing/costing_figures.h"
#include "costing/groups_fixture.h"
#include "costing/price_import.h"
#include "erpdb/catalog.h"
#include "framework/listing.h"
#include "support/temp_dir.h"

namespace korva::test {
namespace {

using costing::HistoryFilter;
using costing::HistorySubject;
using data::Value;

// Holds the open period of unit 1 and one of its lines. The tests write no history themselves:
// they change the recorded tables, or run an import, and expect the changes to be listed.
class ChangeHistory : public CostingContext {
protected:
    void SetUp() override
    {
        // The base comes first, because the queries below need the connection it sets up.
        CostingContext::SetUp();
        period = number("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 AND DATA_FINAL IS NULL");
        line = number("SELECT MIN(ID_BASE_CUSTO_LINHA) FROM KORVA_CST.BASE_CUSTO_LINHA WHERE ID_BASE_CUSTO = :p",
                      {{"p", Value(period)}});
        // The history names a line's record by the description of its production line and not by
        // its key, so that text is read here to compare with.
        lineName = scalar("SELECT l.DESCRICAO FROM KORVA_CST.BASE_CUSTO_LINHA b JOIN KORVA_PCP.LINHA_PRODUCAO l "
                          "ON l.ID_LINHA_PRODUCAO = b.ID_LINHA WHERE b.ID_BASE_CUSTO_LINHA = :k",
                          {{"k", Value(line)}})
                       .toText();
    }

    // Operations of two sessions within one second have no order of their
    // own; a test that expects one lets the server's clock move on first.
    void nextSecond()
    {
        // The expression depends on the backend. It is read again every 50 ms until its value
        // differs from the first one.
        const std::string clock = "SELECT " + db->dialect().serverClock() + " FROM DUAL";
        const data::DateTime started = scalar(clock).toDateTime();
        while (scalar(clock).toDateTime() == started) QTest::qWait(50);
    }

    // Three operations on the period: ANA's line, FERNANDA's period, ANA's import.
    void threeOperations()
    {
        // One column changes here and two in the next update, so these saves give 1 + 2 = 3
        // history rows. The row counts expected in the tests rest on this.
        exec("UPDATE KORVA_CST.BASE_CUSTO_LINHA SET MOD_LINHA = 12.5 WHERE ID_BASE_CUSTO_LINHA = :k",
             {{"k", Value(line)}});
        nextSecond();
        // Runs in the other session and so under another user, which is what the user filter and
        // the list of users need.
        execElsewhere("UPDATE KORVA_CST.BASE_CUSTO SET MOD_ABATE = 1234.5, DATA_INICIAL = :d WHERE ID_BASE_CUSTO = :p",
                      {{"d", Value(data::DateTime::fromDate(2026, 3, 2))}, {"p", Value(period)}});
        nextSecond();
        // The import runs last and is therefore the first operation listed. Its plan holds a
        // single price, 7.5 for the product with the lowest key.
        costing::ImportPlan plan;
        plan.prices = {{number("SELECT MIN(SEQUENCIAL_PRODUTO) FROM KORVA_VEN.PRODUTO"), 7.5}};
        costing::writePriceList(*db, plan, costing::ImportMode::Atualizar, period);
    }

    // Gives the rows in the order of the query, with nulls as empty text. Tests pick cells by
    // position, so the order of the fields is fixed: 0 user, 1 action, 2 table, 3 record, 4
    // column, 5 old value, 6 new value.
    std::vector<std::vector<std::string>> listed(const HistorySubject &s, const HistoryFilter &f = {})
    {
        data::Query q(*db);
        costing::prepareHistory(q, s, f);
        q.open();
        std::vector<std::vector<std::string>> out;
        for (int r = 0; r < q.recordCount(); ++r) {
            std::vector<std::string> row;
            for (const char *field : {"USUARIO_ERP", "DESCRICAO_ACAO", "DESCRICAO_TABELA", "REGISTRO",
                                      "DESCRICAO_COLUNA", "VALOR_ANTERIOR", "VALOR_NOVO"}) {
                const Value &v = q.valueAt(r, q.fieldByName(field).index());
                row.push_back(v.isNull() ? "" : v.toText());
            }
            out.push_back(row);
        }
        return out;
    }

    // The last two members stay empty for a whole period; the subject of a single row fills them
    // with its table and its period.
    HistorySubject ofPeriod() const { return {HistorySubject::Kind::Period, period, {}, {}}; }

    // Filled by SetUp(). Keys are doubles, as number() returns them.
    double period = 0, line = 0;
    std::string lineName;
};

TEST_P(ChangeHistory, NewestOperationFirstAsTheWindowsNameIt)
{
    // Read before threeOperations() overwrites the value. A null becomes empty text, because that
    // is how listed() gives it.
    const std::string before = scalar("SELECT MOD_ABATE FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :p",
                                      {{"p", Value(period)}})
                                   .isNull()
                                   ? ""
                                   : data::formatNumber(number("SELECT MOD_ABATE FROM KORVA_CST.BASE_CUSTO "
                                                               "WHERE ID_BASE_CUSTO = :p",
                                                               {{"p", Value(period)}}));
    threeOperations();
    data::Query q(*db);
    costing::prepareHistory(q, ofPeriod());
    q.open();
    const auto ops = costing::historyOperations(q);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].user, "ANA.SILVA");
    EXPECT_NE(ops[0].summary.find("Importação de preços de referência (Atualizar)"), std::string::npos);
    EXPECT_EQ(ops[1].user, "FERNANDA.COSTA");
    EXPECT_EQ(ops[1].tables, std::vector<std::string>{"Período"});
    EXPECT_EQ(ops[2].tables, std::vector<std::string>{"Linhas de produção"});
    // Each operation covers a run of rows, and the second run starts exactly where the first one
    // ends.
    EXPECT_EQ(ops[0].firstRow + ops[0].rowCount, ops[1].firstRow);

    const auto rows = listed(ofPeriod());
    std::string comma = before;
    // The text built above has a decimal point, while the list shows a comma: 1234.5 is listed as
    // 1234,5.
    std::replace(comma.begin(), comma.end(), '.', ',');
    // The rows of the import are cut off by starting at the second operation, which leaves the
    // three rows of the two saves.
    const std::vector<std::vector<std::string>> saves(rows.begin() + ops[1].firstRow, rows.end());
    // Cells that depend on the demo data are taken from the result itself and prove little, except
    // that both rows of the period must carry the same record name.
    const std::vector<std::vector<std::string>> expected = {
        {"FERNANDA.COSTA", "Alteração", "Período", saves[0][3], "Vigência inicial", saves[0][5], "02/03/2026"},
        {"FERNANDA.COSTA", "Alteração", "Período", saves[0][3], "M.O. abate", comma, "1234,5"},
        {"ANA.SILVA", "Alteração", "Linhas de produção", lineName, "M.O.", saves[2][5], "12,5"}};
    EXPECT_EQ(saves, expected);
    // The old start date is not known here, so only its shape is checked: ten characters with a
    // slash at index 2, as in 02/03/2026.
    EXPECT_EQ(saves[0][5].size(), 10u) << "a date as dd/mm/yyyy: " << saves[0][5];
    EXPECT_EQ(saves[0][5][2], '/');
}

TEST_P(ChangeHistory, FiltersNarrowTheList)
{
    threeOperations();
    // Without the time of day, since the date filters work with whole days.
    const data::DateTime today = scalar("SELECT " + db->dialect().serverClock() + " FROM DUAL").toDateTime().date();
    // Measured and not written as a number, because it includes the rows of the import.
    const std::size_t all = listed(ofPeriod()).size();
    // The filter is filled by position: user, from, until, table, column. The other user changed
    // two columns, hence 2 rows, and naming one of them leaves 1. "Until today" must keep the full
    // list although the changes were made after midnight, so the upper date takes in its whole
    // day.
    const struct {
        const char *why;
        HistoryFilter filter;
        std::size_t rows;
    } cases[] = {
        {"another user", {"FERNANDA.COSTA", {}, {}, {}, {}}, 2},
        {"one table", {{}, {}, {}, "KORVA_CST.BASE_CUSTO_LINHA", {}}, 1},
        {"one column", {{}, {}, {}, "KORVA_CST.BASE_CUSTO", "MOD_ABATE"}, 1},
        {"until yesterday", {{}, {}, data::DateTime{today.days - 1}, {}, {}}, 0},
        {"from today", {{}, today, {}, {}, {}}, all},
        {"until today", {{}, {}, today, {}, {}}, all},
        {"nobody", {"CONSULTA.CUSTOS", {}, {}, {}, {}}, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(listed(ofPeriod(), c.filter).size(), c.rows) << c.why;
}

TEST_P(ChangeHistory, ARowAndAGroupEachListTheirOwnChanges)
{
    threeOperations();
    const HistorySubject row{HistorySubject::Kind::Row, line, "KORVA_CST.BASE_CUSTO_LINHA", period};
    EXPECT_EQ(listed(row).size(), 1u);

    // Taken from the distribution table, so that the group is sure to have a line for the second
    // update to change.
    const double group = number("SELECT MIN(ID_GRUPO_RATEIO) FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO");
    const double object = number("SELECT MIN(CODIGO_OBJETO_CUSTO) FROM KORVA_GER.OBJETO_CUSTO");
    exec("UPDATE KORVA_CST.GRUPO_RATEIO SET DESCRICAO = 'RATEIO DE TESTE' WHERE ID_GRUPO_RATEIO = :g",
         {{"g", Value(group)}});
    // Adding 1 gives a value that differs from the old one whatever the demo data hold.
    exec("UPDATE KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO SET VALOR_DISTRIBUICAO = VALOR_DISTRIBUICAO + 1 "
         "WHERE ID_GRUPO_RATEIO_DISTRIBUICAO = (SELECT MIN(ID_GRUPO_RATEIO_DISTRIBUICAO) FROM "
         "KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO WHERE ID_GRUPO_RATEIO = :g)",
         {{"g", Value(group)}});
    // This change belongs to two histories: that of the group now linked, and that of the cost
    // object's own row, checked at the end.
    exec("UPDATE KORVA_GER.OBJETO_CUSTO SET ID_GRUPO_RATEIO = :g WHERE CODIGO_OBJETO_CUSTO = :o",
         {{"g", Value(group)}, {"o", Value(object)}});
    // A set, because only which tables appear matters here, not their order or how often they come
    // up.
    std::set<std::string> tables;
    for (const auto &r : listed({HistorySubject::Kind::Group, group, {}, {}})) tables.insert(r[2]);
    EXPECT_EQ(tables, (std::set<std::string>{"Grupos de rateio", "Distribuição do rateio", "Objetos de custo"}));
    const auto objectRows = listed({HistorySubject::Kind::Row, object, "KORVA_GER.OBJETO_CUSTO", {}});
    ASSERT_EQ(objectRows.size(), 1u);
    EXPECT_EQ(objectRows[0][4], "Grupo de rateio");
}

// The module's captions and the database's record cover the same columns.
TEST_P(ChangeHistory, EveryRecordedColumnHasACaption)
{
    for (const erpdb::Table *t : erpdb::catalog().historyTables()) {
        const costing::FigureTable *f = costing::findCostingTable(t->qualifiedName());
        ASSERT_NE(f, nullptr) << t->qualifiedName();
        EXPECT_EQ(f->key, t->singleNumericKey());
        std::vector<std::string> recorded, captioned;
        // The key and the parent's key only place a row and have no caption, so they are left out
        // before comparing.
        for (const std::string &c : t->trackedColumns())
            if (c != t->singleNumericKey() && c != t->historyParent()) recorded.push_back(c);
        for (const costing::Figure &x : f->figures) captioned.push_back(x.column);
        // Sorted on both sides, as only the content has to agree. A recorded column without a
        // caption fails, and so does a caption without a recorded column.
        std::sort(recorded.begin(), recorded.end());
        std::sort(captioned.begin(), captioned.end());
        EXPECT_EQ(captioned, recorded) << t->qualifiedName();
    }
    // The loop starts from the catalog's tables, so it would not notice a captioned table that the
    // catalog does not record; the equal counts do.
    EXPECT_EQ(costing::costingTables().size(), erpdb::catalog().historyTables().size());
}

TEST_P(ChangeHistory, TheWindowGroupsByOperationFiltersAndExportsWhatItLists)
{
    threeOperations();
    // showPeriod() takes the period from a query, so one is opened on just that row, with the
    // period's name and unit beside the key.
    data::Query periods(*db);
    periods.sql().setText("SELECT b.ID_BASE_CUSTO, b.PERIODO, u.DESCRICAO DESCRICAO_UNIDADE FROM KORVA_CST.BASE_CUSTO b "
                          "JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = b.ID_UNIDADE WHERE b.ID_BASE_CUSTO = :p");
    periods.param("p").setFloat(period);
    periods.open();
    // Stays false if the steps never reach the window, so the test cannot pass without having
    // looked at it.
    bool shown = false;
    // showPeriod() makes the history window itself, so there is no object to name beforehand. This
    // dialog stands in as its parent, and the steps find the real window as the active modal one.
    QDialog host;
    whileModal(
        host,
        [&] {
            auto *w = qobject_cast<costing::TF_HistoricoAlteracoes *>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            shown = true;
            costing::HistoryModel *m = w->model();
            ASSERT_EQ(m->rowCount(), 3);
            // Top rows are operations and their children are the single changes; row 1 is the
            // other user's save of two columns.
            EXPECT_EQ(m->rowCount(m->index(1, 0)), 2);
            EXPECT_EQ(m->data(m->index(1, costing::HistoryModel::User)).toString(), QStringLiteral("FERNANDA.COSTA"));
            EXPECT_EQ(m->data(m->index(1, costing::HistoryModel::After, m->index(1, 0))).toString(),
                      QStringLiteral("1234,5"));
            EXPECT_TRUE(w->trvHistorico->isExpanded(m->index(2, 0)));

            QStringList users;
            for (int i = 0; i < w->cmbUsuario->count(); ++i) users << w->cmbUsuario->itemText(i);
            EXPECT_EQ(users, (QStringList{QStringLiteral("(Todos)"), QStringLiteral("ANA.SILVA"),
                                          QStringLiteral("FERNANDA.COSTA")}));
            w->cmbUsuario->setCurrentIndex(w->cmbUsuario->findText(QStringLiteral("FERNANDA.COSTA")));
            EXPECT_EQ(m->rowCount(), 1);
            // The export follows the filter. Skipping empty parts drops the piece after a final
            // line break, so 3 stands for the titles and the two changes.
            const QStringList t = widgets::tableText(w->exportTable()).split(u'\n', Qt::SkipEmptyParts);
            ASSERT_EQ(t.size(), 3);  // the titles and two changes
            EXPECT_EQ(t[0].section(u'\t', 0, 0), QStringLiteral("Operação"));
            EXPECT_EQ(t[1].section(u'\t', 2, 2), QStringLiteral("FERNANDA.COSTA"));

            w->cmbUsuario->setCurrentIndex(0);
            // Found by the database name kept as the entry's data, not by the caption shown.
            w->cmbTabela->setCurrentIndex(w->cmbTabela->findData(QStringLiteral("KORVA_CST.BASE_CUSTO")));
            EXPECT_TRUE(w->cmbCampo->isEnabled());
            w->cmbCampo->setCurrentIndex(w->cmbCampo->findData(QStringLiteral("DATA_INICIAL")));
            EXPECT_EQ(w->Q_Historico->recordCount(), 1);
            // Ends the modal window, so that showPeriod() can return.
            w->close();
        },
        [&] { costing::TF_HistoricoAlteracoes::showPeriod(&host, periods); });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_P(ChangeHistory, ThePrintedListingHasEveryChange)
{
    threeOperations();
    // The window is never shown: its listing can be printed as soon as it has been built for the
    // period.
    costing::TF_HistoricoAlteracoes w(ofPeriod(), QStringLiteral("teste"));
    TempDir dir;
    const QString file = QString::fromStdString(dir.str() + "/historico.pdf");
    ASSERT_TRUE(framework::saveReportAsPdf(*w.listing(), file));
    QProcess text;
    // The PDF is turned back into text by an outside program, which has to be installed; if it
    // cannot start, the wait below fails and stops the test.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *expected : {"Histórico de Alterações", "FERNANDA.COSTA", "M.O. abate", "1234,5", "Vigência inicial",
                                 "02/03/2026", "Importação de preços"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(expected))) << expected;
}

TEST_P(ChangeHistory, ARowNotSavedYetHasNoHistory)
{
    data::Query periods(*db);
    periods.sql().setText("SELECT ID_BASE_CUSTO, PERIODO FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :p");
    periods.param("p").setFloat(period);
    data::UpdateSql update;
    update.forTable("KORVA_CST.BASE_CUSTO", {"ID_BASE_CUSTO"}, {"ID_BASE_CUSTO", "PERIODO"});
    // With cached updates the appended row exists only in the query, which is just the state of a
    // record not saved yet.
    periods.setCachedUpdates(true);
    periods.setUpdateObject(&update);
    periods.open();
    periods.append();
    // The refusal must reach the user as this one message and must not be counted among the
    // errors.
    widgets::guarded([&] { costing::TF_HistoricoAlteracoes::showPeriod(nullptr, periods); });
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Grave o registro antes de consultar o seu histórico.")});
    EXPECT_TRUE(errors.empty());
    // Drops the appended row, so that nothing is left pending when the query goes away.
    periods.cancel();
}

INSTANTIATE_TEST_SUITE_P(Backends, ChangeHistory, ::testing::ValuesIn(test::backends()), test::BackendName());

}  // namespace
}  // namespace korva::test

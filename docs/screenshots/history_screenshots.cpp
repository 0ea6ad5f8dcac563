// Takes the pictures of the "Histórico" window, the comparison of a period
// with the previous one and a production line's trend, on a demo database
// with a few changes made by two users and an import, as README shows them:
//
//   xvfb-run -a build/docs/screenshots/history_screenshots docs

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>

#include "costing/change_history_window.h"
#include "costing/period_comparison_window.h"
#include "costing/price_import.h"
#include "costing/trend_charts.h"
#include "data/connection.h"
#include "data/query.h"
#include "erpdb/erpdb.h"

using namespace korva;

namespace {

// Builds a throwaway demo database, changes one open period through two connections that each
// carry their own user, and saves three window pictures of the result. Order matters: the users
// are set before the first change, and the changes are all written before a window reads them.
// Small helpers read one number, execute one statement, and show and grab one window. The row
// describing the period stays open across the pictures, as the first and the last both use it. A
// picture that cannot be written does not stop the others, but a std::exception ends the run.
double number(data::Connection &db, const std::string &sql)
{
    data::Query q(db);
    q.sql().setText(sql);
    q.open();
    return q.field(0).asFloat();
}

// For statements whose result is not needed, including the SELECT that sets a connection's user.
// The text goes in as it is, so callers splice their values into it.
void run(data::Connection &db, const std::string &sql)
{
    data::Query q(db);
    q.sql().setText(sql);
    q.execute();
}

// Returns false when the file cannot be written, for instance because the folder does not exist:
// nothing here creates it.
bool save(QWidget &w, const QDir &folder, const char *name)
{
    w.show();
    // qWait keeps processing events while it waits, so layout and painting can settle before the
    // grab.
    QTest::qWait(600);
    const QString file = folder.filePath(QString::fromLatin1(name));
    if (!w.grab().save(file)) {
        std::fprintf(stderr, "history_screenshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    try {
        const QString dir = QDir::temp().filePath(QStringLiteral("korva-history-screenshots"));
        // The folder name is fixed, so what an interrupted or failed run left behind is cleared
        // before the database is built again.
        QDir(dir).removeRecursively();
        erpdb::initSqlite(dir.toStdString(), {1});
        const std::vector<std::string> params = {"SERVER NAME=" + dir.toStdString(),
                                                 "SQLITE EXTENSION=" + erpdb::extensionFile()};
        data::Connection db("Data_Base");
        db.setParams(params);
        db.open();
        // The double quotes make the dotted name a single identifier; without them SQL would read
        // korva as a schema.
        run(db, "SELECT \"korva.set_user\"('ANA.SILVA')");
        // A second connection to the same folder: the user is set per connection, so whatever runs
        // through this one is a change by another person.
        data::Connection other("Outro");
        other.setParams(params);
        other.open();
        run(other, "SELECT \"korva.set_user\"('FERNANDA.COSTA')");

        const double period = number(db, "SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 AND "
                                         "DATA_FINAL IS NULL");
        const std::string p = data::formatNumber(period);
        // Rounded to four places: a MOD_LINHA of 2.5 becomes 2.7, a CIF_LINHA of 1.2 becomes
        // 1.236. A NULL stays NULL.
        run(db, "UPDATE KORVA_CST.BASE_CUSTO_LINHA SET MOD_LINHA = ROUND(MOD_LINHA * 1.08, 4), "
                "CIF_LINHA = ROUND(CIF_LINHA * 1.03, 4) WHERE ID_BASE_CUSTO = " + p);
        // COALESCE makes an empty field count as 0, so a NULL MOD_ABATE becomes 0.35 and a NULL
        // FRETE becomes 0.
        run(other, "UPDATE KORVA_CST.BASE_CUSTO SET MOD_ABATE = ROUND(COALESCE(MOD_ABATE, 0) + 0.35, 4), "
                   "FRETE = ROUND(COALESCE(FRETE, 0) * 1.15, 4) WHERE ID_BASE_CUSTO = " + p);
        costing::ImportPlan plan;
        {
            data::Query products(db);
            products.sql().setText("SELECT SEQUENCIAL_PRODUTO FROM KORVA_VEN.PRODUTO ORDER BY SEQUENCIAL_PRODUTO");
            products.open();
            // Takes at most the first 40 products, at prices rising by 0.75: 12.5, 13.25 and so
            // on, up to 41.75 for the fortieth.
            for (int i = 0; i < 40 && i < products.recordCount(); ++i)
                plan.prices.emplace_back(products.valueAt(i, 0).toFloat(), 12.5 + i * 0.75);
        }
        costing::writePriceList(db, plan, costing::ImportMode::Atualizar, period);
        run(other, "UPDATE KORVA_CST.BASE_CUSTO_UF SET APROVEITAMENTO_CREDITO = 75 WHERE ID_BASE_CUSTO = " + p);

        // Must stay open until the last picture: its texts make the history window's title, and
        // the trend window gets a pointer to it.
        data::Query periods(db);
        periods.sql().setText("SELECT b.ID_BASE_CUSTO, b.PERIODO, u.DESCRICAO DESCRICAO_UNIDADE FROM "
                              "KORVA_CST.BASE_CUSTO b JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = b.ID_UNIDADE "
                              "WHERE b.ID_BASE_CUSTO = " + p);
        periods.open();
        // Joined with &=, which does not short-circuit, so each save still runs after an earlier
        // one has failed.
        bool ok = true;
        {
            costing::TF_HistoricoAlteracoes w({costing::HistorySubject::Kind::Period, period, {}, {}},
                                              QString::fromStdString(periods.fieldByName("DESCRICAO_UNIDADE").asText() +
                                                                     " - " + periods.fieldByName("PERIODO").asText()));
            w.resize(1180, 560);
            // The import's 41 prices folded, the saves open.
            for (int op = 0; op < w.model()->rowCount(); ++op)
                if (w.model()->rowCount(w.model()->index(op, 0)) > 10) w.trvHistorico->collapse(w.model()->index(op, 0));
            ok &= save(w, folder, "historico-alteracoes.png");
        }
        {
            costing::TF_ComparacaoPeriodos w(period);
            w.chkDiferencas->setChecked(true);
            w.resize(1100, 560);
            ok &= save(w, folder, "comparacao-periodos.png");
        }
        {
            data::Query lines(db);
            lines.sql().setText("SELECT b.ID_LINHA, l.DESCRICAO FROM KORVA_CST.BASE_CUSTO_LINHA b JOIN "
                                "KORVA_PCP.LINHA_PRODUCAO l ON l.ID_LINHA_PRODUCAO = b.ID_LINHA WHERE "
                                "b.ID_BASE_CUSTO = " + p + " ORDER BY b.ID_LINHA");
            // Ordered by ID_LINHA, so the row it opens on is the line with the lowest number in
            // each run.
            lines.open();
            widgets::DataSource source;
            source.setDataSet(&lines);
            auto *w = costing::TF_GraficoTendencia::showLines(nullptr, &source, &periods);
            w->resize(860, 460);
            ok &= save(*w, folder, "tendencia-linha.png");
            // Closed, and its pending events handled, while lines and source still exist, since
            // the window was given pointers leading to them.
            w->close();
            QApplication::processEvents();
        }
        QDir(dir).removeRecursively();
        return ok ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "history_screenshots: %s\n", e.what());
        return 1;
    }
}

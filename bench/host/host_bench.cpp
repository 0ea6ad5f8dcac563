// The costing-parameters window on a scale-10 demo database, as the host
// drives it: from DBSync until the window is painted with its periods, groups,
// cost objects and accounts, and from a double click on a period until the
// details window is painted (target < 300 ms each, median of several runs).
// In that details window, a big period's "Outros Parâmetros" opened again as
// every showing opens them (markets, exceptions, credits, reference prices,
// until painted) and the focus moved to another market row (its exceptions
// read and painted): target < 100 ms each.
// Beside each figure: the statements those windows opened, run bare through
// the data layer (opened and every row walked).
//
//   host_bench [DEMO_FOLDER]     without a folder, one is built at scale 10

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "costing/costing_parameters.h"
#include "costing/period_details.h"
#include "costing/period_other_parameters.h"
#include "data/connection.h"
#include "data/query.h"
#include "erpdb/erpdb.h"
#include "host/host_database.h"
#include "host/screenshot.h"
#include "module/module_entry.h"
#include "support/temp_dir.h"
#include "window_bench.h"

using namespace korva;
using namespace korva::bench;

namespace {

// Times the costing windows over nine runs and prints medians and slowest runs beside the cost of
// the same statements run without a window. One host session serves all the runs. Each run syncs
// it, opens the main window and double-clicks a period; the details window is then measured from a
// timer callback that fires while that double click is still being handled. Row counts and
// statements are gathered between the timed spans, so they cost the figures nothing. The callback
// shares main's vectors, start time and painted flag by reference, and it has to leave the details
// window before the run can go on.
constexpr int kRuns = 9;
const char *const kUser = "ANA.SILVA";

// Needs at least one value: for an empty vector max_element returns end(), which must not be
// dereferenced. median, by contrast, gives 0 for an empty one.
double slowest(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

// Gives -1 for a null or closed query, so that a dataset that did not open can be told from one
// that opened with 0 rows.
int rowsOf(data::Query *q)
{
    return q && q->isOpen() ? q->recordCount() : -1;
}

}  // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while being constructed. A
    // platform already set in the environment is kept, so the bench can also run on a real
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quietPlatform);

    // Declared before host, so it is destroyed after it: the folder object outlives the database
    // opened inside it.
    test::TempDir temp;
    std::string folder = argc > 1 ? argv[1] : std::string();
    if (folder.empty()) {
        folder = (temp.path() / "demo").string();
        erpdb::DemoOptions options;
        options.scale = 10;
        std::printf("building a scale-10 demo database... ");
        // The text has no newline yet, so without the flush it could stay in the buffer until the
        // build has ended.
        std::fflush(stdout);
        const erpdb::InitResult built = erpdb::initSqlite(folder, options);
        std::printf("%.1f s\n", built.seconds);
    }

    auto host = host::HostDatabase::openSqlite(folder);
    const double company = host->companyOfUser(kUser, 1);
    host->logIn(kUser, company);
    module::startModule();

    // The vectors collect a time per run (or per move), while the counts are overwritten, so the
    // report shows the counts of the last run.
    std::vector<double> windowMs, detailsMs, windowBareMs, detailsBareMs;
    int windowStatements = 0, detailsStatements = 0, windowRows = 0, detailsRows = 0;
    int periods = 0, groups = 0, costObjects = 0, accounts = 0, lines = 0;
    std::vector<double> otherMs, otherBareMs, moveMs, moveBareMs;
    int otherRows = 0, moveRows = 0, markets = 0, references = 0, exceptions = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Written anew for each run and before the clock starts, so preparing the session is not
        // part of the window's time.
        host->writeSessionParams(host::sessionParams(*host, kUser, company, 1));
        const KorvaHostHandle handle = host->handle();

        const auto a = Clock::now();
        module::syncSession(handle);  // what DBSync and Ex_F_ParametrosCusteio do
        module::openCostingParameters(false);
        costing::TF_ParametrosCusteio *window = costing::F_ParametrosCusteio;
        host::waitUntil([] { return host::visibleWindow(QStringLiteral("F_ParametrosCusteio")) != nullptr; }, 30000);
        // grab() renders the widget before it returns, so the time taken next includes the
        // painting and not just the window becoming visible.
        window->grab();
        windowMs.push_back(ms(a, Clock::now()));
        periods = rowsOf(window->MainTable);
        groups = rowsOf(window->Q_GrupoRateio);
        costObjects = rowsOf(window->Q_ObjetoCusto);
        accounts = rowsOf(window->Q_PlanoContas);
        // Must be collected before the details window opens, since it takes whatever is open on
        // Data_Base at this moment.
        const std::vector<Statement> mainStatements = openStatements();
        windowStatements = static_cast<int>(mainStatements.size());
        windowBareMs.push_back(bare(mainStatements, windowRows));

        // The open period of the connected company's own unit, with its lines.
        QAbstractItemView *grid = window->cxGrid1DBBandedTableView1;
        // The empty text for "Final" is what selects the open period: a closed one of the same
        // unit shows an end date there.
        const std::optional<int> row = host::findGridRow(grid, QStringLiteral("Código"), QStringLiteral("1"),
                                                         QStringLiteral("Final"), QString());
        if (!row) {
            std::fprintf(stderr, "host_bench: no open period of unit 1 is listed\n");
            module::releaseModule();
            return 1;
        }
        const QModelIndex cell = grid->model()->index(*row, 1);
        grid->setCurrentIndex(cell);
        // Taken after the row has been focused, so queries opened by that focus count as already
        // open. The comparison is by query address: one that is open here and merely runs again
        // for the details is not listed among theirs.
        const std::set<const data::Query *> before = openQueries();
        // Declared ahead of the callback, which captures it by reference, but set only just before
        // the click.
        Clock::time_point b;
        bool painted = false;
        // Queued before the double click because that call does not return while the details
        // window is up. The callback runs from the event loop spun inside it, and must finish
        // within this run since it refers to the run's locals.
        QTimer::singleShot(0, [&] {
            QWidget *details = nullptr;
            host::waitUntil([&] { return (details = host::visibleWindow(
                                              QStringLiteral("F_ParametrosCusteioUnidadesDetalhe"))) != nullptr; },
                            30000);
            // Leaves painted false, which main turns into the error exit once the double click has
            // returned.
            if (!details) return;
            details->grab();
            detailsMs.push_back(ms(b, Clock::now()));
            painted = true;
            lines = rowsOf(costing::F_ParametrosCusteioUnidadesDetalhe->Q_Producao);
            const std::vector<Statement> detailStatements = openStatements(before);
            detailsStatements = static_cast<int>(detailStatements.size());
            detailsBareMs.push_back(bare(detailStatements, detailsRows));

            costing::OtherParameters &other = *costing::F_ParametrosCusteioUnidadesDetalhe->gpbOutrosParametros;
            const auto o = Clock::now();
            // The details window has already been painted with this data, so this times a repeated
            // opening, not the first one.
            other.openDatasets();
            other.grab();
            otherMs.push_back(ms(o, Clock::now()));
            markets = rowsOf(other.Q_BaseCustoMercado);
            references = rowsOf(other.Q_BaseCustoReferencia);
            std::vector<Statement> otherStatements;
            // These six are named one by one because they were open before this step, so a
            // comparison with earlier open queries would not single them out. The report prints
            // the number 6 as fixed text; change both together.
            for (data::Query *q : {other.Q_BaseCustoMercado, other.Q_ProdutoMercado, other.Q_BaseGrupo, other.Q_BaseUF,
                                   other.Q_BaseCustoReferencia, other.Q_Mercado})
                otherStatements.push_back(statementOf(q));
            otherBareMs.push_back(bare(otherStatements, otherRows));

            // Back and forth between the two market rows with the most exceptions.
            std::vector<std::pair<double, int>> byExceptions;
            data::Query &rowsOfMarkets = *other.Q_BaseCustoMercado;
            const int periodColumn = rowsOfMarkets.fieldByName("ID_BASE_CUSTO").index();
            const int marketColumn = rowsOfMarkets.fieldByName("ID_MERCADO").index();
            for (int r = 0; r < markets; ++r) {
                // Counts the PRODUTO_MERCADO rows of one market. Only these decide the ranking;
                // the group exceptions added to the printed total do not.
                data::Query count(*data::Connection::find("Data_Base"));
                count.sql().setText("SELECT COUNT(*) FROM KORVA_CST.PRODUTO_MERCADO WHERE ID_BASE_CUSTO = :p AND "
                                    "ID_MERCADO = :m");
                count.param("p").setValue(rowsOfMarkets.valueAt(r, periodColumn));
                count.param("m").setValue(rowsOfMarkets.valueAt(r, marketColumn));
                count.open();
                // The count is negated so that an ascending sort puts the largest first, with the
                // lower row winning a tie. Counts 3, 7, 7 for rows 0, 1, 2 sort as (-7,1), (-7,2),
                // (-3,0), so rows 1 and 2 are used.
                byExceptions.emplace_back(-count.field(0).asFloat(), r);
            }
            std::sort(byExceptions.begin(), byExceptions.end());
            // Hides the outer grid for the rest of the callback: from here the name means the
            // markets grid, not the periods grid.
            widgets::GridView *grid = other.grdOutrosParametrosMercado;
            grid->setFocus();
            // Two entries are needed because the step below may index either of the first two;
            // with fewer, no move is made.
            for (int move = 0; move < 4 && byExceptions.size() >= 2; ++move) {
                // The comparison serves as an index: true is 1, false is 0. With top rows 4 and 2,
                // a recNo of 4 leads to row 2, and any other value leads to row 4.
                const int to = byExceptions[static_cast<std::size_t>(other.Q_BaseCustoMercado->recNo() ==
                                                                     byExceptions[0].second)].second;
                const auto m = Clock::now();
                // No events are processed between this and the grab, so the time holds just what
                // the focus change and the painting do directly.
                grid->setCurrentIndex(grid->viewIndex(to, other.grdOutrosParametrosMercadoICMS->index()));
                other.grab();
                moveMs.push_back(ms(m, Clock::now()));
                exceptions = rowsOf(other.Q_ProdutoMercado) + rowsOf(other.Q_BaseGrupo);
                // statementOf copies the parameter values as they stand now, so the bare run has
                // to follow the move to read the same market's exceptions.
                moveBareMs.push_back(bare({statementOf(other.Q_ProdutoMercado), statementOf(other.Q_BaseGrupo)}, moveRows));
            }
            // Clicked from inside the event loop of the double click, which can return only after
            // the details window has been left.
            costing::F_ParametrosCusteioUnidadesDetalhe->B_Sair->click();
        });
        // A double click as the window system sends it: a click, then the second press.
        const QPoint at = grid->visualRect(cell).center();
        // Started before the first click, so the figure covers both presses of the double click.
        b = Clock::now();
        // Sent to the viewport because an item view gets its mouse events there, and visualRect is
        // in viewport coordinates.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        if (!painted) {
            std::fprintf(stderr, "host_bench: the details window did not open\n");
            module::releaseModule();
            return 1;
        }
        // Removed outside the timed spans, so the next run does not open its window beside this
        // one.
        delete window;
    }
    // Done while host still exists, as on the early exits above.
    module::releaseModule();

    std::printf("costing-parameters window, median of %d runs (target < 300 ms)\n", kRuns);
    std::printf("  DBSync until painted: %6.1f ms (slowest %.1f)   %d periods, %d groups, %d cost objects, %d accounts\n",
                median(windowMs), slowest(windowMs), periods, groups, costObjects, accounts);
    std::printf("    its %d statements bare through src/data: %6.1f ms (%d rows)\n", windowStatements,
                median(windowBareMs), windowRows);
    std::printf("  double click on a period until its details are painted: %6.1f ms (slowest %.1f)   %d production lines\n",
                median(detailsMs), slowest(detailsMs), lines);
    std::printf("    its %d statements bare through src/data: %6.1f ms (%d rows)\n", detailsStatements,
                median(detailsBareMs), detailsRows);
    std::printf("\"Outros Parâmetros\" of that period, median of %d (target < 100 ms)\n", kRuns);
    std::printf("  opened again until painted: %6.1f ms (slowest %.1f)   %d markets, %d reference prices\n",
                median(otherMs), slowest(otherMs), markets, references);
    std::printf("    its 6 statements bare through src/data: %6.1f ms (%d rows)\n", median(otherBareMs), otherRows);
    // Four moves in each of nine runs give up to 36 times, so this median rests on more values
    // than the others.
    std::printf("  focus moved to another market row until painted: %6.1f ms (slowest %.1f, %zu moves)   %d exceptions\n",
                median(moveMs), slowest(moveMs), moveMs.size(), exceptions);
    std::printf("    its 2 statements bare through src/data: %6.1f ms (%d rows)\n", median(moveBareMs), moveRows);
    return 0;
}

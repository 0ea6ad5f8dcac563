// How the main interactions grow with the data: the demo database built at
// several scales (1, 10 and 30 by default: 20,000 to 600,000 products), and at
// each scale, the median of several runs of
//   - opening the costing-parameters window (DBSync until painted),
//   - opening its allocation group with the most distribution lines,
//   - opening its period with the most reference prices (double click until
//     the details window is painted), and saving a change of that period,
//   - applying a filter to the periods list,
//   - the product lookup: opening, a "Contendo" search, a sort by "Descrição",
//   - copying the big period (the routine, committed).
// Beside each figure, what the same work costs bare: the statements it
// opened, run again through the data layer (opened and every value read), or
// for a save the same update committed. Then, for each interaction, how much
// it grew from scale to scale against how much the data grew.
//
//   growth_bench [--pg CONNINFO] [SCALE...]
//     --pg    on PostgreSQL: a database per scale is created on that server
//             (for writes, use a server with fsync and synchronous commit on:
//             KORVA_PG_DURABLE=1 scripts/pg-server start)
// The databases are built for the run and dropped after it (the copy changes them).

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "costing/costing_parameters.h"
#include "costing/period_details.h"
#include "data/connection.h"
#include "data/query.h"
#include "erpdb/erpdb.h"
#include "framework/filter_dialog.h"
#include "framework/lookup_dialog.h"
#include "host/host_database.h"
#include "host/screenshot.h"
#include "module/module_entry.h"
#include "support/temp_dir.h"
#include "support/test_databases.h"
#include "window_bench.h"

using namespace korva;
using namespace korva::bench;

namespace {

// Counted runs per scale. The loop in runScale goes from 0 to kRuns inclusive, so each interaction
// is done eight times and recorded seven times.
constexpr int kRuns = 7;
const char *const kUser = "ANA.SILVA";

// Gives the first column of the first row, so a statement with ORDER BY COUNT(*) DESC yields the
// key of the largest group. An empty result or a null comes back as 0, which the caller cannot
// tell from a real 0. `p` is bound only when the statement has a parameter, which must then be
// called :p.
double scalar(const std::string &sql, double p = 0)
{
    data::Query q(dataBase());
    q.sql().setText(sql);
    if (!q.params().empty()) q.param("p").setFloat(p);
    q.open();
    return q.isEmpty() || q.field(0).isNull() ? 0 : q.field(0).asFloat();
}

// One line of the report. Each counted run adds one entry to `times` and one to `bareTimes`, while
// `rows` is overwritten and keeps the last run's count.
struct Figure {
    std::string name;
    std::vector<double> times, bareTimes;
    int rows = 0;
};

// Figures found by name but kept in the order of their first use, which is the order the report
// prints them in.
class Figures {
public:
    Figure &operator[](const std::string &name)
    {
        // A linear search is enough for the handful of names a run records.
        for (Figure &f : list_)
            if (f.name == name) return f;
        // Adding a name may move the vector's elements, so a Figure reference is good only until
        // the next new name is asked for. Callers finish with one figure before they fetch
        // another.
        list_.push_back({name, {}, {}, 0});
        return list_.back();
    }
    const std::vector<Figure> &list() const { return list_; }

private:
    std::vector<Figure> list_;
};

// Ends the whole process with status 1. The figures of a scale are printed only after runScale
// returns, so a scale that fails here prints none.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "growth_bench: %s\n", what);
    std::exit(1);
}

// Runs `inside` once the modal window `name` that `open` brings up is shown.
void whileShown(const QString &name, const std::function<void(QWidget *)> &inside, const std::function<void()> &open)
{
    bool seen = false;
    // `open` blocks in the modal window's own event loop, so the work on that window has to be
    // queued first; the timer fires inside that loop. The lambda refers to locals of this frame,
    // so `open` must run an event loop before it returns.
    QTimer::singleShot(0, [&] {
        QWidget *w = nullptr;
        host::waitUntil([&] { return (w = host::visibleWindow(name)) != nullptr; }, 60000);
        if (!w) return;
        seen = true;
        inside(w);
    });
    // Returns only when the modal window has closed, so `inside` must end with something that
    // closes it, such as a click on its exit or save button.
    open();
    if (!seen) fail(qPrintable(name + QStringLiteral(" did not open")));
}

// Times one opening, one search and one sort in a single life of the dialog. The steps run from a
// timer inside the loop of dlg.Open, and the results are recorded after Open has returned, so the
// bare statements do not run between the timed steps.
void lookup(Figures &figures, bool counted)
{
    const std::string products = "SELECT CODIGO_PRODUTO \"Código\", DESCRICAO \"Descrição\" FROM KORVA_VEN.PRODUTO";
    framework::TF_PesquisaGlobal5 dlg;
    Clock::time_point start, painted, searched, sorted, searchStart, sortStart;
    Statement opened, search, sort;
    int listed = 0, found = 0;
    QTimer::singleShot(0, &dlg, [&] {
        dlg.DBGrid1->viewport()->repaint();
        painted = Clock::now();
        // The statement is taken after each step, before the next one changes the dialog's query;
        // read at the end, all three would be the last one.
        opened = statementOf(dlg.Query());
        listed = dlg.Query()->recordCount();

        dlg.Word_Search->setText(QStringLiteral("pernil"));
        searchStart = Clock::now();
        // The action runs its handler before trigger() returns, and repaint() paints at once, so
        // the clock read after them covers both the search and the painting of its result.
        dlg.Pesquisar1->trigger();  // F3
        dlg.DBGrid1->viewport()->repaint();
        searched = Clock::now();
        search = statementOf(dlg.Query());
        found = dlg.Query()->recordCount();

        // The sort starts from the search's result, not from the full list, which is why its
        // figure is reported with the `found` row count.
        sortStart = Clock::now();
        Q_EMIT dlg.DBGrid1->headerClicked(dlg.DBGrid1->column(1));
        dlg.DBGrid1->viewport()->repaint();
        sorted = Clock::now();
        sort = statementOf(dlg.Query());
        // Ends the dialog's loop, so dlg.Open below returns and the recording can start.
        dlg.reject();
    });
    start = Clock::now();
    dlg.Open(products, 1, 2, 3, framework::pgWordSearch, {});
    // With GROWTH_SHOW_SQL set, the three statements are printed in the warm-up run only, so once
    // per scale and not once per run.
    if (std::getenv("GROWTH_SHOW_SQL") && !counted) {
        for (const Statement *st : {&opened, &search, &sort}) {
            for (const std::string &l : st->lines) std::printf("    %s\n", l.c_str());
            std::printf("    --\n");
        }
    }
    if (!counted) return;
    // Receives the row count of each bare run and is then ignored: the lookup figures show the
    // counts read from the dialog itself.
    int rows = 0;
    Figure &o = figures["lookup: open (first rows painted)"];
    o.times.push_back(ms(start, painted));
    o.bareTimes.push_back(bare({opened}, rows));
    o.rows = listed;
    Figure &s = figures["lookup: \"Contendo\" search"];
    s.times.push_back(ms(searchStart, searched));
    s.bareTimes.push_back(bare({search}, rows));
    s.rows = found;
    Figure &t = figures["lookup: sort by \"Descrição\""];
    t.times.push_back(ms(sortStart, sorted));
    t.bareTimes.push_back(bare({sort}, rows));
    t.rows = found;
}

// Does every interaction once per run on one logged-in session, then copies the big period a
// single time at the end, because the copy adds data and would change what later runs measure.
Figures runScale(host::HostDatabase &host)
{
    Figures figures;
    const double company = host.companyOfUser(kUser, 1);
    host.logIn(kUser, company);
    module::startModule();

    // The group with the most distribution lines and the period with the most
    // reference prices among those the window lists.
    double bigGroup = 0, bigPeriod = 0, bigUnit = 0;
    // Changes on each run so that every save has a real difference to write: run 0 saves 0.4, run
    // 1 saves 0.3375, run 2 saves 0.4 again.
    double savedValue = 0.3375;
    for (int run = 0; run <= kRuns; ++run) {  // run 0 warms the caches and is not counted
        const bool counted = run > 0;
        host.writeSessionParams(host::sessionParams(host, kUser, company, 1));
        const KorvaHostHandle handle = host.handle();

        auto a = Clock::now();
        module::syncSession(handle);
        module::openCostingParameters(false);
        costing::TF_ParametrosCusteio *window = costing::F_ParametrosCusteio;
        host::waitUntil([] { return host::visibleWindow(QStringLiteral("F_ParametrosCusteio")) != nullptr; }, 60000);
        // grab() renders the window into an image, so the time taken next includes the painting
        // even on the offscreen platform.
        window->grab();
        int rows = 0;
        if (counted) {
            Figure &f = figures["costing-parameters window"];
            // The time is read before the bare statements run, so their cost does not enter the
            // window's figure. The same order is kept for the figures below.
            f.times.push_back(ms(a, Clock::now()));
            f.bareTimes.push_back(bare(openStatements(), rows));
            f.rows = rows;
        }
        // The largest group and period are picked in the warm-up run and kept for the counted
        // ones, so every median is over the same records and the picking itself is not timed.
        if (run == 0) {
            bigGroup = scalar("SELECT ID_GRUPO_RATEIO FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO GROUP BY ID_GRUPO_RATEIO "
                              "ORDER BY COUNT(*) DESC, ID_GRUPO_RATEIO");
            // Starts below zero so that a period with no prices can still be chosen. The strict
            // comparison keeps the first of equals: counts of 0, 5 and 5 choose the second period.
            double most = -1;
            data::Query &periods = *window->MainTable;
            const int key = periods.fieldByName("ID_BASE_CUSTO").index();
            data::Query count(dataBase());
            count.sql().setText("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :p");
            // Goes through the rows the window lists rather than the whole table, since the period
            // must later be found in that list by locate().
            for (int r = 0; r < periods.recordCount(); ++r) {
                count.close();
                count.param("p").setValue(periods.valueAt(r, key));
                count.open();
                if (count.field(0).asFloat() > most) {
                    most = count.field(0).asFloat();
                    bigPeriod = periods.valueAt(r, key).toFloat();
                }
            }
            bigUnit = scalar("SELECT ID_UNIDADE FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :p", bigPeriod);
        }

        // The group.
        if (!window->Q_GrupoRateio->locate("ID_GRUPO_RATEIO", {data::Value(bigGroup)})) fail("the big group is not listed");
        // Taken before the window opens, so that its statements can be told from those the main
        // window already holds open.
        std::set<const data::Query *> before = openQueries();
        a = Clock::now();
        whileShown(QStringLiteral("F_ParametrosCusteioDetalhesGrupo"), [&](QWidget *w) {
            w->grab();
            if (counted) {
                Figure &f = figures["allocation group (most lines)"];
                f.times.push_back(ms(a, Clock::now()));
                f.bareTimes.push_back(bare(openStatements(before), rows));
                f.rows = rows;
            }
            // Closes the window, which lets the modal call made by btnModGruposRateioClick return.
            w->findChild<QToolButton *>(QStringLiteral("B_Sair"))->click();
        }, [&] { window->btnModGruposRateioClick(); });

        // The big period, and a change of it saved.
        if (!window->MainTable->locate("ID_BASE_CUSTO", {data::Value(bigPeriod)})) fail("the big period is not listed");
        before = openQueries();
        savedValue = savedValue == 0.3375 ? 0.4 : 0.3375;
        a = Clock::now();
        whileShown(QStringLiteral("F_ParametrosCusteioUnidadesDetalhe"), [&](QWidget *shown) {
            shown->grab();
            auto &w = *costing::F_ParametrosCusteioUnidadesDetalhe;
            if (counted) {
                Figure &f = figures["period details (most prices)"];
                f.times.push_back(ms(a, Clock::now()));
                f.bareTimes.push_back(bare(openStatements(before), rows));
                f.rows = rows;
            }
            // The field is on this tab, and a widget on a hidden page cannot take the focus, so
            // the page is shown first.
            w.pgLinhas->setCurrentWidget(w.tbAbate);
            w.edtAbateMO->setFocus();
            // With the old text selected, the typed value replaces it instead of being added to
            // it.
            w.edtAbateMO->selectAll();
            // QString::number writes a point whatever the locale, and the value is typed with a
            // decimal comma: 0.3375 becomes 0,3375.
            QTest::keyClicks(w.edtAbateMO, QString::number(savedValue).replace('.', ','));
            // Starts after the typing, so the figure covers the save alone.
            const auto s = Clock::now();
            w.B_Grava->click();
            if (!counted) return;
            Figure &f = figures["period saved"];
            f.times.push_back(ms(s, Clock::now()));
            const auto b = Clock::now();
            {
                // The block ends before the clock is read again, so the bare figure includes
                // preparing the update, running it and committing it.
                data::Transaction tr(dataBase());
                data::Query q(dataBase());
                q.sql().setText("UPDATE KORVA_CST.BASE_CUSTO SET MOD_MIUDOS = :v WHERE ID_BASE_CUSTO = :p");
                q.param("v").setFloat(savedValue);
                q.param("p").setFloat(bigPeriod);
                q.execute();
                tr.commit();
            }
            f.bareTimes.push_back(ms(b, Clock::now()));
            f.rows = 1;
        }, [&] { window->cxGrid1DBBandedTableView1DblClick(); });
        if (scalar("SELECT MOD_MIUDOS FROM KORVA_CST.BASE_CUSTO WHERE ID_BASE_CUSTO = :p", bigPeriod) != savedValue)
            fail("the period was not saved");

        // The periods of the big period's unit.
        framework::TF_FiltroGlobal2 dialog;
        Clock::time_point f0;
        // Queued before Filtro opens the dialog, whose loop then runs it. It fills in one
        // criterion, the unit equal to bigUnit, and posts it before pressing OK.
        QTimer::singleShot(0, [&] {
            data::Query &q = dialog.Q_Criterio();
            q.append();
            q.fieldByName("campo").setText("ID_UNIDADE");
            q.fieldByName("operador").setText("IGUAL");
            q.fieldByName("valor1").setText(data::formatNumber(bigUnit));
            q.post();
            // Leaves the opening of the dialog and the filling of the criterion out of the figure;
            // what counts is from OK until the filtered list is painted.
            f0 = Clock::now();
            dialog.B_OK->click();
        });
        dialog.Filtro(*window->MainTable);
        window->cxGrid1->grab();
        if (counted) {
            Figure &f = figures["periods filtered by unit"];
            f.times.push_back(ms(f0, Clock::now()));
            // Read after the filter was applied, so the bare run uses the statement the list now
            // has.
            f.bareTimes.push_back(bare({statementOf(window->MainTable)}, rows));
            f.rows = rows;
        }
        // Each run opens the window anew, so this one is destroyed first; the lookup that follows
        // then runs without it.
        delete window;

        lookup(figures, counted);
    }

    // The big period copied after its unit's open period, as the copy window does it.
    const double open = scalar("SELECT ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = :p AND "
                               "DATA_FINAL IS NULL",
                               bigUnit);
    // Ends the unit's open period on 2030-12-31, the day before the copy starts on 2031-01-01.
    // This is done before the clock starts.
    dataBase().execute("UPDATE KORVA_CST.BASE_CUSTO SET DATA_FINAL = '2030-12-31' WHERE ID_BASE_CUSTO = " +
                       data::formatNumber(open));
    const auto c = Clock::now();
    {
        data::Transaction tr(dataBase());
        data::Query q(dataBase());
        q.sql().setText(dataBase().dialect().callProcedure("KORVA_CST.PKG_BASE_CUSTO.COPIA", ":id, :d, :u"));
        q.param("id").setFloat(bigPeriod);
        q.param("d").setDateTime(data::DateTime::fromDate(2031, 1, 1));
        q.param("u").setFloat(bigUnit);
        q.open();
        tr.commit();
    }
    Figure &copy = figures["period copied (routine, committed)"];
    copy.times.push_back(ms(c, Clock::now()));
    // The routine is already the bare work, so the same time is used on both sides and the ratio
    // prints as 1.00. There is one sample and no warm-up run.
    copy.bareTimes = copy.times;
    // Counts the reference prices of the source period, the number of lines there were to copy.
    copy.rows = static_cast<int>(scalar("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :p",
                                        bigPeriod));
    module::releaseModule();
    return figures;
}

}  // namespace

// Builds, measures and reports one scale at a time, each on its own database, and keeps every
// scale's figures for the growth table at the end.
int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, which is when Qt picks its platform plugin.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quietPlatform);

    std::string pg;
    std::vector<double> scales;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pg" && i + 1 < argc) pg = argv[++i];
        else scales.push_back(std::stod(arg));
    }
    if (scales.empty()) scales = {1, 10, 30};
    if (!pg.empty()) setenv("KORVA_TEST_PG", pg.c_str(), 1);

    std::vector<std::pair<double, Figures>> results;
    std::vector<double> products;
    for (double scale : scales) {
        // Locals are destroyed in reverse order: `host` goes first, then the PostgreSQL database,
        // then the temporary folder, so the storage outlives the host that uses it.
        test::TempDir temp;
        std::unique_ptr<test::PgTestDatabase> database;
        std::unique_ptr<host::HostDatabase> host;
        erpdb::DemoOptions options;
        options.scale = scale;
        std::printf("scale %g on %s: ", scale, pg.empty() ? "SQLite" : "PostgreSQL");
        std::fflush(stdout);
        if (pg.empty()) {
            const std::string folder = (temp.path() / "demo").string();
            erpdb::initSqlite(folder, options);
            host = host::HostDatabase::openSqlite(folder);
        } else {
            database = std::make_unique<test::PgTestDatabase>();
            erpdb::initPostgres(database->conninfo(), options);
            host = host::HostDatabase::openPostgres(database->conninfo(), kUser);
        }
        // The buffer is static so that the returned pointer stays valid after the lambda ends. The
        // line read from /proc/loadavg brings its own newline, so the format has none; where the
        // file cannot be opened, a question mark is printed.
        std::printf("built; load average %s", [] {
            std::FILE *f = std::fopen("/proc/loadavg", "r");
            static char buf[64] = "?";
            if (f) {
                if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
                std::fclose(f);
            }
            return buf;
        }());
        std::fflush(stdout);
        results.emplace_back(scale, runScale(*host));
        // A scale of 1 stands for 20,000 products, so scale 10 is 200,000. Only the ratios between
        // these numbers are used.
        products.push_back(scale * 20000);

        std::printf("  %-40s %9s %9s %9s %6s %9s\n", "median of runs", "ms", "slowest", "bare ms", "ratio", "rows");
        for (const Figure &f : results.back().second.list()) {
            const double t = median(f.times), b = median(f.bareTimes);
            std::printf("  %-40s %9.1f %9.1f %9.1f %6.2f %9d\n", f.name.c_str(), t,
                        *std::max_element(f.times.begin(), f.times.end()), b, b > 0 ? t / b : 0, f.rows);
        }
        std::fflush(stdout);
    }

    // Growth needs two scales to compare. With the default 1, 10 and 30 the data columns read x10
    // and x3; an interaction going from 5 ms to 10 ms over the first step shows x2.0 beside x10.
    if (results.size() > 1) {
        std::printf("growth from scale to scale (time ratio; the data grew by the products' ratio)\n");
        for (const Figure &f : results.front().second.list()) {
            std::printf("  %-40s", f.name.c_str());
            for (std::size_t i = 1; i < results.size(); ++i) {
                // Every scale records the same names, so these lookups find existing figures and
                // add none. That matters because the loop around them is walking the first scale's
                // list, which `prev` refers to when i is 1.
                Figures &prev = results[i - 1].second, &cur = results[i].second;
                std::printf("  x%-5.1f (data x%.0f)", median(cur[f.name].times) / median(prev[f.name].times),
                            products[i] / products[i - 1]);
            }
            std::printf("\n");
        }
    }
    return 0;
}

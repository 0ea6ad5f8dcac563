/*
 * Draws charts that follow a data source, as lines for a trend and as bars for a distribution, and
 * opens them in a dialog of their own. Signals from the source do not draw at once: they start a
 * zero-interval timer, whose timeout reads the current data and fills the chart. Hidden panels
 * ignore the signals and catch up when they are shown. The trend panel also remembers the period
 * and key on display, so a signal that changes neither costs no query.
 */
#include "costing/trend_charts.h"

#include <QVBoxLayout>

#include "costing/cost_trends.h"
#include "widgets/guard.h"

namespace korva::costing {

namespace {

QStringList categoriesOf(const Trend &t)
{
    QStringList c;
    for (const std::string &s : t.categories) c << QString::fromStdString(s);
    return c;
}

std::vector<widgets::ChartSeries> seriesOf(const Trend &t)
{
    std::vector<widgets::ChartSeries> s;
    for (const Trend::Series &x : t.series) s.push_back({QString::fromStdString(x.caption), x.values});
    return s;
}

// The value of a field at the dataset's current row; null when there is none.
data::Value current(data::Query *q, const char *field)
{
    if (!q || !q->isOpen() || q->isEmpty()) return {};
    data::Field *f = q->findField(field);
    return f ? f->value() : data::Value();
}

void fill(QWidget *w, widgets::SeriesChart *chart)
{
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chart);
}

}  // namespace

// ---------------------------------------------------------------- trends

TrendPanel::TrendPanel(Subject subject, QWidget *parent)
    : QWidget(parent),
      subject_(subject),
      chart_(new widgets::SeriesChart(widgets::SeriesChart::Style::Lines, this))
{
    setObjectName(subject == Subject::ProductionLine ? QStringLiteral("pnlTendenciaLinha")
                                                     : QStringLiteral("pnlTendenciaMercado"));
    chart_->setObjectName(QStringLiteral("chtTendencia"));
    fill(this, chart_);
    // The timeout comes once control is back in the event loop, and starting a running timer only
    // restarts it, so a burst of cursor moves ends in one load for the last row.
    pending_.setSingleShot(true);
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, widgets::guard([this] { load(); }));
}

void TrendPanel::follow(widgets::DataSource *rows, data::Query *period)
{
    // Without this the former source would go on triggering loads in a panel that now follows
    // another one.
    if (rows_) disconnect(rows_, nullptr, this, nullptr);
    rows_ = rows;
    period_ = period;
    // Forgets what is on display, so that load() does not take its early return when the new
    // source stands on the same key and period.
    shownKey_ = shownPeriod_ = -1;
    if (rows) {
        connect(rows, &widgets::DataSource::cursorMoved, this, [this] { rowMoved(); });
        connect(rows, &widgets::DataSource::reset, this, [this] { rowMoved(); });
    }
    rowMoved();
}

void TrendPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    rowMoved();
}

void TrendPanel::rowMoved()
{
    // Nothing is noted for a hidden panel, because showEvent calls this again and load() reads the
    // row that is current by then.
    if (isVisible()) pending_.start();
}

void TrendPanel::load()
{
    const bool line = subject_ == Subject::ProductionLine;
    const data::Value period = current(period_, "ID_BASE_CUSTO");
    const data::Value key = current(rows_ ? rows_->dataSet() : nullptr, line ? "ID_LINHA" : "ID_MERCADO");
    if (period.isNull() || key.isNull()) {
        // With the prompt on display no key counts as shown, so going back to the earlier row
        // loads its chart again.
        shownKey_ = shownPeriod_ = -1;
        chart_->clear(line ? QStringLiteral("Escolha uma linha de produção") : QStringLiteral("Escolha um mercado"));
        return;
    }
    // Only the pair of period and key is compared. The period query is not connected to any signal
    // here, so a new period is noticed at the next move or reset of the rows, or when the panel is
    // shown.
    if (period.toFloat() == shownPeriod_ && key.toFloat() == shownKey_) return;
    ++loads_;
    // period_ cannot be null here, since a null query gives a null period and has returned above.
    data::Connection &db = period_->connection();
    const Trend t = line ? lineTrend(db, period.toFloat(), key.toFloat()) : marketTrend(db, period.toFloat(), key.toFloat());
    const QString title = (line ? QStringLiteral("Linha ") : QStringLiteral("Mercado ")) +
                          QString::fromStdString(t.name.empty() ? key.toText() : t.name);
    chart_->setData(title, categoriesOf(t), seriesOf(t));
    // Recorded only after the chart is filled: if the trend query throws, the old pair stands and
    // the next signal tries the new row again.
    shownPeriod_ = period.toFloat();
    shownKey_ = key.toFloat();
}

// ---------------------------------------------------------------- distribution

DistributionPanel::DistributionPanel(QWidget *parent)
    : QWidget(parent), chart_(new widgets::SeriesChart(widgets::SeriesChart::Style::Bars, this))
{
    setObjectName(QStringLiteral("pnlDistribuicao"));
    chart_->setObjectName(QStringLiteral("chtDistribuicao"));
    fill(this, chart_);
    pending_.setSingleShot(true);
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, widgets::guard([this] { draw(); }));
}

void DistributionPanel::follow(widgets::DataSource *distribution)
{
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = distribution;
    // The bars depend on the rows of the distribution and not on its cursor, so edits, inserts,
    // removals and resets redraw them while cursor moves are left unconnected.
    const auto changed = [this] {
        if (isVisible()) pending_.start();
    };
    if (distribution) {
        connect(distribution, &widgets::DataSource::reset, this, changed);
        connect(distribution, &widgets::DataSource::rowChanged, this, changed);
        connect(distribution, &widgets::DataSource::rowInserted, this, changed);
        connect(distribution, &widgets::DataSource::rowRemoved, this, changed);
    }
    changed();
}

void DistributionPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // No earlier state is compared here, so each showing redraws and picks up the changes that
    // `changed` ignored while the panel was hidden.
    pending_.start();
}

void DistributionPanel::draw()
{
    data::Query *q = source_ ? source_->dataSet() : nullptr;
    if (!q || !q->isOpen() || q->isEmpty()) {
        chart_->clear(QStringLiteral("O grupo não tem distribuição"));
        return;
    }
    const Trend t = distributionByUnit(*q);
    chart_->setData(QStringLiteral("Distribuição por unidade"), categoriesOf(t), seriesOf(t));
}

// ---------------------------------------------------------------- the window

TF_GraficoTendencia::TF_GraficoTendencia(QWidget *parent, const QString &title, QWidget *panel)
    : QDialog(parent), panel_(panel)
{
    setObjectName(QStringLiteral("F_GraficoTendencia"));
    setWindowTitle(title);
    // The dialog deletes itself when closed, and the panel with it as its child, so a pointer
    // returned by the show functions must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(720, 420);
    panel->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
}

TF_GraficoTendencia *TF_GraficoTendencia::showLines(QWidget *parent, widgets::DataSource *lines, data::Query *period)
{
    auto *panel = new TrendPanel(TrendPanel::Subject::ProductionLine);
    auto *w = new TF_GraficoTendencia(parent, QStringLiteral("Tendência da linha de produção"), panel);
    // The panel is still hidden at this point, so follow() only connects; the first load comes
    // from the showEvent that show() brings about.
    panel->follow(lines, period);
    w->show();
    return w;
}

TF_GraficoTendencia *TF_GraficoTendencia::showMarkets(QWidget *parent, widgets::DataSource *markets,
                                                      data::Query *period)
{
    auto *panel = new TrendPanel(TrendPanel::Subject::Market);
    auto *w = new TF_GraficoTendencia(parent, QStringLiteral("Tendência do mercado"), panel);
    panel->follow(markets, period);
    w->show();
    return w;
}

TF_GraficoTendencia *TF_GraficoTendencia::showDistribution(QWidget *parent, widgets::DataSource *distribution)
{
    auto *panel = new DistributionPanel;
    auto *w = new TF_GraficoTendencia(parent, QStringLiteral("Distribuição do grupo de rateio"), panel);
    // As with the trends, the first drawing waits for show(), and the dialog has taken ownership
    // of the panel by now.
    panel->follow(distribution);
    w->show();
    return w;
}

}  // namespace korva::costing

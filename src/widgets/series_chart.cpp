/*
 * Rebuilds a Qt chart from nothing on each setData call: old series and axes go, new axes are
 * made, the style picks lines or bars, and the value range is worked out from the values present
 * before the series are attached to the axes. clear() takes the same path with no categories and
 * so stops at a bare title. The chart belongs to its view and is reached through it, while the
 * widget keeps copies of the last categories and series for the drawing methods and for callers.
 */
#include "widgets/series_chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/locale_format.h"

namespace korva::widgets {

SeriesChart::SeriesChart(Style style, QWidget *parent) : QWidget(parent), style_(style)
{
    auto *chart = new QChart;
    chart->setLocalizeNumbers(true);
    chart->setLocale(displayLocale());
    chart->legend()->setAlignment(Qt::AlignBottom);
    view_ = new QChartView(chart, this);
    view_->setObjectName(QStringLiteral("chartView"));
    view_->setRenderHint(QPainter::Antialiasing);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

QChart *SeriesChart::chart() const
{
    return view_->chart();
}

void SeriesChart::clear(const QString &title)
{
    setData(title, {}, {});
}

void SeriesChart::setData(const QString &title, const QStringList &categories, const std::vector<ChartSeries> &series)
{
    categories_ = categories;
    series_ = series;
    QChart *c = chart();
    c->removeAllSeries();
    for (QAbstractAxis *axis : c->axes()) {
        c->removeAxis(axis);
        // removeAxis hands ownership back to the caller, so an axis not deleted here would leak.
        // axes() returns a list of its own, which removal does not disturb.
        delete axis;
    }
    c->setTitle(title);
    if (categories.isEmpty()) return;

    auto *x = new QBarCategoryAxis;
    x->append(categories);
    // Two years of months side by side: upright and whole, or each is cut to "0...".
    if (categories.size() > 8) {
        x->setLabelsAngle(-90);
        x->setTruncateLabels(false);
    }
    c->addAxis(x, Qt::AlignBottom);
    auto *y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.2f"));
    c->addAxis(y, Qt::AlignLeft);
    if (style_ == Style::Lines)
        drawLines();
    else
        drawBars();

    double low = 0, high = 0;
    bool any = false;
    for (const ChartSeries &s : series_)
        for (const std::optional<double> &v : s.values)
            if (v) {
                // The first value sets both ends, so lines between 40 and 42 are not pulled down
                // to the starting zero.
                low = any ? std::min(low, *v) : *v;
                high = any ? std::max(high, *v) : *v;
                any = true;
            }
    // Bars grow from zero; lines keep their own level, with room around it.
    if (style_ == Style::Bars || !any) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    // A flat line at 7 gets the range 7 to 8, and a chart without a single value gets 0 to 1,
    // since a range of no height cannot be drawn.
    if (high == low) high = low + 1;
    y->setRange(low, high);
    y->applyNiceNumbers();
    // A series can be attached only to an axis of the same chart, so this comes after addAxis and
    // the drawing step.
    for (QAbstractSeries *s : c->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

// One line per run of values: a month without the row breaks the line
// instead of joining its neighbours as if the rate had moved straight.
void SeriesChart::drawLines()
{
    QChart *c = chart();
    for (const ChartSeries &s : series_) {
        QLineSeries *first = nullptr;
        QLineSeries *run = nullptr;
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            if (!s.values[i]) {
                run = nullptr;
                continue;
            }
            if (!run) {
                // Values 1.0, 1.2, none, 1.5 give two runs, with points at x 0 and 1 and at x 3.
                // Visible points keep a run of one value from vanishing.
                run = new QLineSeries;
                run->setName(s.name);
                run->setPointsVisible(true);
                c->addSeries(run);
                // The chart gives a series its colour and legend marker when it is added, so both
                // are handled after addSeries. Later runs copy the first colour and hide their
                // markers, leaving one legend entry per name.
                if (first) {
                    run->setColor(first->color());
                    for (QLegendMarker *m : c->legend()->markers(run)) m->setVisible(false);
                } else {
                    first = run;
                }
            }
            run->append(static_cast<qreal>(i), *s.values[i]);
        }
    }
}

void SeriesChart::drawBars()
{
    auto *bars = new QBarSeries;
    for (const ChartSeries &s : series_) {
        auto *set = new QBarSet(s.name);
        // A bar set is positional: skipping a missing value would shift every later bar one
        // category to the left, so it goes in as 0.
        for (const std::optional<double> &v : s.values) *set << v.value_or(0);
        bars->append(set);
    }
    chart()->addSeries(bars);
}

}  // namespace korva::widgets

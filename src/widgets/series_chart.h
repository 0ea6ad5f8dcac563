#pragma once
// A chart of named series over categories (months, units): lines that break
// where a value is missing, or bars; numbers in the display locale.

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QChart;
class QChartView;

namespace korva::widgets {

struct ChartSeries {
    QString name;
    std::vector<std::optional<double>> values;  // one per category
};

class SeriesChart : public QWidget {
    Q_OBJECT
public:
    enum class Style { Lines, Bars };
    explicit SeriesChart(Style style, QWidget *parent = nullptr);

    void setData(const QString &title, const QStringList &categories, const std::vector<ChartSeries> &series);
    // Nothing to show, and why.
    void clear(const QString &title);

    QChart *chart() const;
    const QStringList &categories() const { return categories_; }
    const std::vector<ChartSeries> &series() const { return series_; }

private:
    void drawLines();
    void drawBars();

    Style style_;
    QChartView *view_;
    QStringList categories_;
    std::vector<ChartSeries> series_;
};

}  // namespace korva::widgets

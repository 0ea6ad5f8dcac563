#pragma once
// Charts that follow a grid: the trend of the production line or market
// current in a period's grid, and the distribution of the allocation group
// being edited, a bar per unit. A chart reads nothing until it is shown, and
// reads again only when its row changes while it is shown, so it never slows
// the opening of the window that holds it.

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "data/query.h"
#include "widgets/data_source.h"
#include "widgets/series_chart.h"

namespace korva::costing {

class TrendPanel : public QWidget {
    Q_OBJECT
public:
    enum class Subject {
        ProductionLine,  // M.O., C.I. and Administrativo of the row's ID_LINHA
        Market           // taxes and freight of the row's ID_MERCADO
    };
    explicit TrendPanel(Subject subject, QWidget *parent = nullptr);

    // Follows the current row of `rows` in the period that is the current row
    // of `period` (its ID_BASE_CUSTO).
    void follow(widgets::DataSource *rows, data::Query *period);

    widgets::SeriesChart *chart() const { return chart_; }
    // How often it has read the database.
    int loads() const { return loads_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rowMoved();
    void load();

    Subject subject_;
    widgets::SeriesChart *chart_;
    QPointer<widgets::DataSource> rows_;
    data::Query *period_ = nullptr;
    QTimer pending_;  // rows scrolled through quickly are read once, at the last
    double shownPeriod_ = -1;
    double shownKey_ = -1;
    int loads_ = 0;
};

// The distribution of the group being edited: each unit's share, as the
// group window's grid lists it (the lines in memory, saved or not).
class DistributionPanel : public QWidget {
    Q_OBJECT
public:
    explicit DistributionPanel(QWidget *parent = nullptr);
    // `distribution` lists the lines with DESCRICAO_EMPRESA and VALOR_DISTRIBUICAO.
    void follow(widgets::DataSource *distribution);
    widgets::SeriesChart *chart() const { return chart_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void draw();

    widgets::SeriesChart *chart_;
    QPointer<widgets::DataSource> source_;
    QTimer pending_;
};

// A chart in a window of its own beside the one that opened it (not modal):
// what a tool-bar button opens. It lives until closed, or its parent goes.
class TF_GraficoTendencia : public QDialog {
    Q_OBJECT
public:
    static TF_GraficoTendencia *showLines(QWidget *parent, widgets::DataSource *lines, data::Query *period);
    static TF_GraficoTendencia *showMarkets(QWidget *parent, widgets::DataSource *markets, data::Query *period);
    static TF_GraficoTendencia *showDistribution(QWidget *parent, widgets::DataSource *distribution);

    QWidget *panel() const { return panel_; }

private:
    TF_GraficoTendencia(QWidget *parent, const QString &title, QWidget *panel);
    QWidget *panel_;
};

}  // namespace korva::costing

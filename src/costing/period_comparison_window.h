#pragma once
// A period beside another: by default the unit's previous period, or any
// period chosen. Every figure with its old and new value, the difference and
// the percentage; the changes beyond a percentage highlighted, the rows one
// period has and the other lacks marked. Printable and exportable: what a
// controller reviews before closing a period.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QToolButton>

#include <memory>

#include "data/query.h"
#include "framework/base_windows.h"
#include "widgets/data_source.h"
#include "widgets/grid_view.h"
#include "widgets/table_export.h"

namespace korva::framework {
class TF_Listagem5;
}

namespace korva::costing {

class TF_ComparacaoPeriodos : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    // Compares `period` with the period chosen in the window, at first the
    // unit's previous one (none for a unit's first period).
    explicit TF_ComparacaoPeriodos(double period, QWidget *owner = nullptr);
    ~TF_ComparacaoPeriodos() override;

    // The window over the current row of a period dataset (its ID_BASE_CUSTO), modal.
    static void showPeriod(QWidget *parent, data::Query &period);

    QToolButton *btnImprimir;
    QToolButton *btnExportar;
    QLabel *lblPeriodo;          // the period compared
    QLabel *lblComparar;
    QComboBox *cmbPeriodo;       // the period it is compared with
    QCheckBox *chkDiferencas;    // only the figures that changed
    QLabel *lblDestaque;
    QDoubleSpinBox *edtDestaque; // highlight changes beyond this percentage
    widgets::Grid *cxGridComparacao;
    widgets::GridView *grdComparacao;

    data::Query *Q_Comparacao;
    widgets::DataSource *dsComparacao;

    // How a row is highlighted: a row only one period has, a change beyond
    // the percentage (or from zero), or nothing.
    enum class Highlight { None, Added, Removed, Beyond };
    Highlight highlightOf(int datasetRow) const;

    void Compara();
    void btnImprimirClick();
    void btnExportarClick();
    widgets::TableProducer exportTable() const;
    // The comparison as it is printed: the grid's columns.
    std::unique_ptr<framework::TF_Listagem5> listing() const;

private:
    void buildGrid();

    double period_;
    std::unique_ptr<data::Query> comparison_;
};

}  // namespace korva::costing

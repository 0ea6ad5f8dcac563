#pragma once
// The copy of costing parameters: creates the next costing period of a unit
// as a copy of the period that is current in the costing-parameters window
// (F_ParametrosCusteio->MainTable). The chosen destination unit's periods are
// checked first; the copy itself is the database's KORVA_CST.PKG_BASE_CUSTO.COPIA,
// committed at once. The dialog stays open afterwards and can copy again.

#include <QLabel>
#include <QToolButton>

#include <memory>

#include "data/query.h"
#include "framework/base_windows.h"
#include "widgets/data_controls.h"
#include "widgets/data_source.h"

namespace korva::costing {

class TF_ParametrosCusteioCopiar : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ParametrosCusteioCopiar(QWidget *owner = nullptr);
    ~TF_ParametrosCusteioCopiar() override;

    QToolButton *SpeedButton1;  // "&Copiar": runs the copy
    QLabel *Label1;             // "Destino"
    widgets::DbLookupComboBox *cmbEmpresa;  // the destination unit; bound to no field

    data::Query *Q_Empresa;  // the companies that are costing units
    widgets::DataSource *DSEmpresa;
    data::Query *Q_Copiar;   // the call of COPIA

    // True when a please-wait window was already showing when the copy
    // started: the dialog then neither creates nor frees one.
    bool Waiting = false;

    // Checks the destination's periods, asks, and copies the current period.
    void SpeedButton1Click();

protected:
    void FormShow() override;

private:
    std::unique_ptr<data::Query> empresa_;
    std::unique_ptr<data::Query> copiar_;
};

}  // namespace korva::costing

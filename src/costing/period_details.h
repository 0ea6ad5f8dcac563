#pragma once
// The unit-details window: one costing period of one unit, edited in the
// period row of the costing-parameters window. Its header shows the unit, the
// reference month and the validity dates; the group "Linhas Produção" holds the
// slaughter and resale rates of the period and the rates per production line.
//
// The header and the "Abate" and "Revenda" tabs are bound to the caller's
// period row itself; "&Grava" saves that row in one transaction (the base's
// Grava). The production lines, and the rows of "Outros Parâmetros" below
// them, are written one row at a time, as soon as a row is posted or deleted,
// whether or not the period is saved afterwards.

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

#include "data/query.h"
#include "costing/period_other_parameters.h"
#include "framework/detail_grid.h"
#include "widgets/data_controls.h"
#include "widgets/data_source.h"
#include "widgets/dataset_model.h"
#include "widgets/grid_view.h"

namespace korva::costing {

class TF_GraficoTendencia;

class TF_ParametrosCusteioUnidadesDetalhe : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_ParametrosCusteioUnidadesDetalhe(QWidget *owner = nullptr);
    ~TF_ParametrosCusteioUnidadesDetalhe() override;

    // ---- header
    QFrame *Panel1;
    QLabel *lblEmpresa;
    widgets::DbEdit *edtEmpresa;  // ID_UNIDADE; the unit never changes here
    QToolButton *btnEmpresa;
    widgets::DbLabel *txtEmpresa;  // DESCRICAO_UNIDADE
    QLabel *lblMesVigencia;
    widgets::DbEdit *edtMesVigencia;  // PERIODO
    QLabel *lblPeriodo;
    widgets::DbDateEdit *edtPeriodoInicial;  // DATA_INICIAL
    widgets::DbDateEdit *edtPeriodoFinal;    // DATA_FINAL

    // ---- "Linhas Produção"
    QGroupBox *GroupBox1;
    QTabWidget *pgLinhas;

    QWidget *tbAbate;
    QLabel *lblAbateDiasProducao;
    widgets::DbEdit *edtAbateDiasProducao;  // DIAS_PRODUCAO_ABATE
    QLabel *lblAbateMO;
    widgets::DbEdit *edtAbateMO;  // MOD_MIUDOS
    QLabel *lblCustoMaoObraAbate;
    QLabel *lblAbateCI;
    widgets::DbEdit *edtAbateCI2;  // CIF_MIUDOS
    QLabel *lblCustoIndiretoAbate;
    QLabel *lblAbateADM;
    widgets::DbEdit *edtAbateADM;  // ADMINISTRATIVO
    QLabel *lblCustoAdministrativoAbate;

    QWidget *tbProducao;
    widgets::Grid *cxGridProducao;
    widgets::GridView *grdProducao;
    widgets::GridColumn *grdProducaoID_BASE_CUSTO;          // "Código": ID_LINHA
    widgets::GridColumn *grdProducaoDESCRICAO;              // "Nome"
    widgets::GridColumn *grdProducaoMOD_INDUSTRIALIZADO;    // "M.O.": MOD_LINHA
    widgets::GridColumn *grdProducaoCIF_INDUSTRIALIZADO;    // "C.I.": CIF_LINHA
    widgets::GridColumn *grdProducaoADMINISTRATIVO;         // "Administrativo"
    widgets::GridColumn *grdProducaoDIAS_PRODUCAO_LINHA;    // "Dias Produção"
    QFrame *PNL_BotoesM010;
    QToolButton *B_AddProducao;
    QToolButton *B_ExcluiProducao;

    QWidget *tbRevenda;
    QLabel *lblDiasProducaoRevenda;
    widgets::DbEdit *edtDiasProducaoRevenda;  // DIAS_PRODUCAO_REVENDA
    QLabel *lblCustosRevenda;
    widgets::DbEdit *edtCustosRevenda;  // CIF_REVENDA
    QLabel *lblMORevenda;
    widgets::DbEdit *edtMORevenda;  // MOD_REVENDA

    // ---- "Outros Parâmetros": markets, exceptions, ICMS credit, reference prices
    OtherParameters *gpbOutrosParametros;

    // ---- tool bar, beside "&Grava" and "&Sair": the period's change history
    // (Ctrl+H), its comparison with another period of the unit (Ctrl+M), and
    // the trend of the current production line (Ctrl+T) or of the current
    // market (Ctrl+Shift+T), chosen from btnTendencia's menu; each chart in a
    // window of its own that follows its grid and reads nothing until shown.
    QToolButton *btnHistorico;
    QToolButton *btnComparar;
    QToolButton *btnTendencia;
    QAction *Historico1;
    QAction *HistoricoLinha1;  // Ctrl+Shift+H: the current row of the grid with the focus
    QAction *Comparar1;
    QAction *TendenciaLinha1;
    QAction *TendenciaMercado1;

    // ---- the period's production lines
    data::Query *Q_Producao;
    widgets::DataSource *dsProducao;
    data::UpdateSql updProducao;

    // The data source the period editors are bound to: the costing-parameters
    // window's DS_MainTable when MainTable is its period dataset, else one of
    // this window's own over MainTable.
    widgets::DataSource *periodSource() const;
    // A number of the period row being edited; 0 without one.
    double periodValue(const char *field) const;

    // ---- handlers
    void B_GravaClick() override;
    // The window never starts a new period: "&Novo" and its shortcut do nothing.
    void B_NovoClick() override;
    void btnHistoricoClick();
    void HistoricoLinha1Click();
    void btnCompararClick();
    void btnTendenciaLinhaClick();
    void btnTendenciaMercadoClick();
    // The trend windows open now (null when closed); they close with this window.
    TF_GraficoTendencia *tendenciaLinha() const;
    TF_GraficoTendencia *tendenciaMercado() const;
    void B_AddProducaoClick();
    void B_ExcluiProducaoClick();
    void grdProducaoID_BASE_CUSTOPropertiesButtonClick();
    void grdProducaoID_BASE_CUSTOPropertiesValidate(widgets::CellValidation &check);
    void Q_ProducaoAfterOpen();
    void Q_ProducaoAfterInsert();
    void Q_ProducaoAfterPost();
    void Q_ProducaoAfterDelete();

    // A line (or a row of "Outros Parâmetros") being typed or waiting to be
    // written counts as a change of the period: closing asks about it, "No"
    // drops it with the period's changes.
    bool AlteracoesPendentes() override;
    void Cancela() override;

protected:
    void FormShow() override;

private:
    // The window is built as: its datasets, then one panel after the other.
    void buildDatasets();
    void buildHeader();
    void buildProductionLines();
    void buildSlaughterTab();
    void buildProductionTab();
    void buildResaleTab();
    void buildOtherParameters();

    void bindPeriod();
    void showTabs();
    void openProducao();
    void applyCalculatedLock();
    void showKgLabels();
    // Writes the cached change of Q_Producao to the database at once.
    void writeProducao();
    // Posts the line being edited (which writes it); a new line the user left
    // untouched has nothing to write and is dropped.
    void postProducao();
    // Whether the line being edited holds something typed.
    bool lineTyped() const;
    // Inside the period's save: the line being typed and every line still
    // waiting to be written.
    void saveLines();
    // Whether lines may be added and removed now (neither view-only nor calculated).
    bool linesLocked() const;

    void buildHistoryTools();
    void closeTrends();

    widgets::DataSource *DS_Periodo;  // over MainTable when it is not the main window's
    QPointer<TF_GraficoTendencia> tendenciaLinha_;
    QPointer<TF_GraficoTendencia> tendenciaMercado_;
    bool calculated_ = false;
};

// The one instance, owned by the costing-parameters window.
extern QPointer<TF_ParametrosCusteioUnidadesDetalhe> F_ParametrosCusteioUnidadesDetalhe;

}  // namespace korva::costing

#pragma once
// The costing-parameters window: the module's main window. The user picks a
// parent company and works on four tabs: the costing periods of its units
// (edited in the unit-details window), the allocation groups and their order
// of calculation (edited in the group-details window), the cost type and
// allocation group of the cost objects, and the cost nature of the accounts.
//
// The window is also the shared context of the costing windows: they reach
// it through F_ParametrosCusteio and work on its datasets (MainTable is the
// current period, Q_GrupoRateio the current group, Q_Empresa the selected
// parent company).

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

#include <optional>

#include "data/query.h"
#include "framework/entry_grid.h"
#include "widgets/data_controls.h"
#include "widgets/data_source.h"
#include "widgets/grid_style.h"
#include "widgets/grid_view.h"

namespace korva::costing {

class TF_ParametrosCusteioUnidadesDetalhe;
class TF_ParametrosCusteioDetalhesGrupo;

class TF_ParametrosCusteio : public framework::TF_EntryGrid5 {
    Q_OBJECT
public:
    explicit TF_ParametrosCusteio(QWidget *owner = nullptr);
    ~TF_ParametrosCusteio() override;

    // ---- tool bar: the inherited "&Localiza" and "&Sair", and the copy dialog
    QToolButton *btnCopiar;

    // ---- parent company
    QFrame *pnlTop;
    QLabel *Label1;  // "Empresa (Matriz)"
    widgets::DbLookupComboBox *cmbEmpresa;

    // ---- tabs
    QTabWidget *pgParametros;
    QWidget *tbPeriodo;
    QWidget *tbGrupoRateio;
    QWidget *tbObjetoCusto;
    QWidget *TabSheetPlanoContas;

    // "Período": the periods of the parent company and its branches (read-only)
    widgets::Grid *cxGrid1;
    widgets::GridView *cxGrid1DBBandedTableView1;
    QToolButton *B_ModPeriodo;
    QToolButton *B_ExcluiPeriodo;
    // The periods grid's context menu: the window's entries, then the current
    // period's change history ("Histórico", Ctrl+H).
    QMenu *PopupMenuPeriodo;
    QAction *HistoricoPeriodo1;

    // "Grupos de Rateio"
    widgets::Grid *cxGrid2;
    widgets::GridView *cxGrid2DBTableView1;
    widgets::GridColumn *cxGrid2DBTableView1CONTA;  // the account, with its lookup button
    QToolButton *btnAddGruposRateio;
    QToolButton *btnModGruposRateio;
    QToolButton *btnExcGruposRateio;
    QToolButton *btnAdiantaOrdem;
    QToolButton *btnAtrasaOrdem;

    // "Objetos de Custo"
    widgets::Grid *cxGridObjetoCusto;
    widgets::GridView *cxGridDBTableView1;

    // "Plano de Contas"
    widgets::Grid *cxGridPlanoContas;
    widgets::GridView *cxGridDBTableViewPlanoContas;

    // ---- datasets (MainTable, DS_MainTable and UPD_MainTable are inherited)
    data::Query *Q_Empresa;
    widgets::DataSource *DSEmpresa;
    data::Query *Q_GrupoRateio;
    widgets::DataSource *dsGrupoRateio;
    data::UpdateSql uptGrupoRateio;
    data::Query *Q_ObjetoCusto;
    widgets::DataSource *dsObjetoCusto;
    data::UpdateSql updObjetoCusto;
    data::Query *Q_DescricaoTipo;
    widgets::DataSource *dsDescricaoTipo;
    data::Query *Q_DescricaoGrupo;
    widgets::DataSource *dsDescricaoGrupo;
    data::Query *Q_PlanoContas;
    widgets::DataSource *dsPlanoContas;
    data::UpdateSql UpdateSQLPlanoContas;
    data::Query *Q_DescricaoNaturezaConta;
    widgets::DataSource *DsDescricaoNaturezaConta;

    // ---- styles, shared with the group windows
    QColor cxStyle1;                 // editable cells: light yellow
    widgets::GridStyleSheet Default;   // table views
    widgets::GridStyleSheet Default2;  // banded views

    // True while a change of calculation order is being written: the group
    // rows posted meanwhile are applied together at the end.
    bool v_reordenando = false;

    // ---- the detail windows, owned by this window and reused for every record
    TF_ParametrosCusteioUnidadesDetalhe *detalheUnidade() const { return detalheUnidade_; }
    TF_ParametrosCusteioDetalhesGrupo *detalheGrupo() const { return detalheGrupo_; }

    // The selected parent company's code; null when there is none.
    data::Value empresaSelecionada() const;

    // ---- handlers
    void B_LocalizaClick() override;
    // The menu items "&Novo", "&Altera" and "&Exclui" (Insert, Alt+Enter,
    // Ctrl+Delete) act on the current tab as its own buttons do; where a tab
    // has no such button they are disabled.
    void B_NovoClick() override;
    void B_AlteraClick() override;
    void B_ExcluiClick() override;
    void cmbEmpresaCloseUp();
    void B_ModPeriodoClick();
    void B_ExcluiPeriodoClick();
    void HistoricoPeriodo1Click();
    void cxGrid1DBBandedTableView1DblClick();
    void btnAddGruposRateioClick();
    void btnModGruposRateioClick();
    void btnExcGruposRateioClick();
    void cxGrid2DBTableView1DblClick();
    void btnAdiantaOrdemClick();
    void btnAtrasaOrdemClick();
    void btnCopiarClick();
    // The account column's button: picks an account of the parent company.
    void cxGrid2DBTableView1CONTAPropertiesButtonClick();
    // The account typed or picked for the current group; refuses (after its
    // warning) an account that the parent company's chart does not have.
    void cxGrid2DBTableView1CONTAPropertiesValidate(const QString &conta);
    void pgParametrosChange();
    void Ativa_Desativa_Botoes() override;

    // Dataset events. A group, cost-object or account row posted or deleted is
    // written at once (inside a save under way, with that save).
    void MainTableAfterInsert();
    // The period rules. Asks its question before any transaction opens; the
    // move of the next open period's start it may lead to is written by
    // MainTableBeforeApply, inside the period's own save.
    void MainTableBeforePost();
    void MainTableBeforeApply();
    void Q_GrupoRateioAfterInsert();
    void Q_GrupoRateioBeforePost();
    void Q_GrupoRateioAfterPost();
    void Q_GrupoRateioAfterDelete();
    void Q_ObjetoCustoBeforePost();
    void Q_ObjetoCustoAfterPost();
    void Q_PlanoContasBeforePost();
    void Q_PlanoContasAfterPost();

protected:
    void FormShow() override;
    void MainTableAfterOpen() override;
    // Enter on the periods or groups grid opens the current row, as a double click does.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closing posts the pending edits of the inline grids first; a refused
    // edit keeps the window open.
    void done(int result) override;

private:
    void buildPeriodTab();
    void buildGroupTab();
    void buildCostObjectTab();
    void buildAccountTab();
    void buildDatasets();
    void applyRights();
    // Posts the pending edits of the inline grids; false when one is refused.
    bool postPendingEdits();
    void moveGroup(bool earlier);
    // Lists the periods again, on the period that was current.
    void relistPeriods();

    // The start of the unit's open period that the period being saved moves,
    // as the user confirmed it.
    struct PeriodMove {
        data::Value periodo;         // the period being saved
        data::Value aberto;          // the open period whose start moves
        data::Value unidade;
        data::Value inicioLido;      // its start as shown in the question
        data::DateTime novoInicio;
    };
    std::optional<PeriodMove> movimento_;
    // A committed save moved another period's start: the list must be read again.
    bool periodsStale_ = false;

    TF_ParametrosCusteioUnidadesDetalhe *detalheUnidade_ = nullptr;
    TF_ParametrosCusteioDetalhesGrupo *detalheGrupo_ = nullptr;
};

// The costing-parameters window most recently created.
extern QPointer<TF_ParametrosCusteio> F_ParametrosCusteio;

}  // namespace korva::costing

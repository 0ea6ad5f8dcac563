#pragma once
// The allocation ("rateio") groups: the group window edits one group of the
// costing-parameters window's "Grupos de Rateio" tab (its header, its
// distribution over units and cost objects, and its closing and reopening);
// the distribution window edits one line of that distribution.
//
// The group window works on the main window's current group row
// (F_ParametrosCusteio->Q_GrupoRateio, shown through dsGrupoRateio), whose
// defaults, rules and immediate apply belong to the main window. The
// distribution lines are the group window's own dataset, Q_Distribuicao; each
// posted or deleted line is written to the database at once.

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "data/query.h"
#include "data/value.h"
#include "costing/allocation_group_distribution.h"
#include "costing/distribution_sum.h"
#include "framework/detail_grid.h"
#include "widgets/data_controls.h"
#include "widgets/data_source.h"
#include "widgets/grid_view.h"

namespace korva::costing {

class TF_GraficoTendencia;

class TF_ParametrosCusteioDetalhesGrupo : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_ParametrosCusteioDetalhesGrupo(QWidget *owner = nullptr);
    ~TF_ParametrosCusteioDetalhesGrupo() override;

    // ---- tool bar: the inherited "&Novo", "&Grava", "&Sair", and the
    // closing ("&Fechar") or reopening ("&Reabrir") of the group
    QToolButton *btnFechar;
    // the group's change history (Ctrl+H) and its distribution drawn as a bar
    // per unit (Ctrl+T), in a window of its own that follows the grid below
    QToolButton *btnHistorico;
    QToolButton *btnDistribuicao;
    QAction *Historico1;
    QAction *Distribuicao1;

    // ---- header, bound to the main window's dsGrupoRateio
    QFrame *pnlTop;
    widgets::DbLabel *txtCodigo;            // ID_GRUPO_RATEIO
    widgets::DbEdit *edtDescricao;          // DESCRICAO
    widgets::DbEdit *edtConta;              // CONTA (F3 clicks btnConta)
    QToolButton *btnConta;
    widgets::DbLabel *txtConta;             // DESCRICAO_CONTA
    widgets::DbEdit *edtOrdemCalculo;       // ORDEM_CALCULO, read-only
    widgets::DbLookupComboBox *cmbMetodoRateio;   // METODO_RATEIO, always disabled
    widgets::DbLookupComboBox *cmbUnidadeMedida;  // UNIDADE_MEDIDA, always disabled
    widgets::DbEdit *DBEdit1;               // PERCENTUAL_DISTRIBUIR

    // ---- distribution
    QGroupBox *grbDistribuicao;
    QToolButton *B_AddPeriodo;
    QToolButton *B_ModPeriodo;
    QToolButton *B_ExcluiPeriodo;
    widgets::Grid *cxGridDistribuicao;
    widgets::GridView *grdDistribuicao;
    widgets::GridColumn *grdDistribuicaoCODIGO_OBJETO_CUSTO;
    widgets::GridColumn *grdDistribuicaoDESCRICAO;
    widgets::GridColumn *grdDistribuicaoVALOR_DISTRIBUICAO;
    widgets::GridColumn *grdDistribuicaoDESCRICAO_EMPRESA;  // hidden; the rows are grouped by it

    // ---- datasets
    data::Query *Q_MetodoRateio;
    widgets::DataSource *dsMetodoRateio;
    data::Query *Q_Unidade;
    widgets::DataSource *dsUnidade;
    data::Query *Q_Distribuicao;
    widgets::DataSource *dsDistribuicao;
    data::UpdateSql updDistribuicao;

    // The distribution-line window, owned by this window.
    TF_ParametrosCusteioDetalhesGrupoDistribuicao *F_ParametrosCusteioDetalhesGrupoDistribuicao;

    // Shows whether the group is pending or closed: the caption of btnFechar
    // and the lock of the header and distribution controls.
    void AtualizaSituacao();
    // Refuses (after its message) a distribution whose units do not each add
    // up to PERCENTUAL_DISTRIBUIR; reads the lines already in the database.
    void ValidaDistribuicao();

    // ---- handlers
    void btnFecharClick();
    void btnHistoricoClick();
    void btnDistribuicaoClick();
    // The distribution chart open now (null when closed); it closes with this window.
    TF_GraficoTendencia *graficoDistribuicao() const;
    void btnContaClick();
    void edtContaExit();
    void B_AddPeriodoClick();
    void B_ModPeriodoClick();
    void B_ExcluiPeriodoClick();
    void B_GravaClick() override;
    void B_NovoClick() override;

    void Q_DistribuicaoAfterInsert();
    // Refuses a line whose unit or cost object does not exist.
    void Q_DistribuicaoBeforePost();
    void Q_DistribuicaoAfterPost();
    void Q_DistribuicaoAfterDelete();
    void Q_DistribuicaoAfterOpen();

    // A percentage being typed in the grid, or a line waiting to be written,
    // counts as a change of the group: closing asks about it, "No" drops it.
    bool AlteracoesPendentes() override;
    void Cancela() override;

protected:
    void FormShow() override;

private:
    void buildDatasets();
    void buildHeader();
    void buildDistribution();
    void bindHeader();
    void reopenDistribution();
    void postDistribution();
    void applyDistribution();
    // Makes sure the group row is in the database (the lines refer to it).
    void postGroup();

    void buildHistoryTools();

    QPointer<TF_GraficoTendencia> grafico_;
    std::unique_ptr<data::Query> metodoRateio_;
    std::unique_ptr<data::Query> unidade_;
    std::unique_ptr<data::Query> distribuicao_;
};

}  // namespace korva::costing

#pragma once
// The window that edits one line of an allocation group's distribution: the
// unit, the cost object and its percentage, with the production lines that
// belong to the cost object.

#include <QGroupBox>
#include <QToolButton>

#include <memory>

#include "data/query.h"
#include "framework/detail_grid.h"
#include "widgets/data_controls.h"
#include "widgets/data_source.h"
#include "widgets/grid_view.h"

namespace korva::costing {

class TF_ParametrosCusteioDetalhesGrupoDistribuicao : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    // Created by the group window, whose dsDistribuicao its editors show.
    explicit TF_ParametrosCusteioDetalhesGrupoDistribuicao(QWidget *owner = nullptr);
    ~TF_ParametrosCusteioDetalhesGrupoDistribuicao() override;

    widgets::DbEdit *edtEmpresa;       // ID_UNIDADE (F3 clicks btnEmpresa)
    QToolButton *btnEmpresa;
    widgets::DbLabel *txtEmpresa;      // DESCRICAO_EMPRESA
    widgets::DbEdit *edtObjetoCusto;   // CODIGO_OBJETO_CUSTO (F3 clicks btnObjetoCusto)
    QToolButton *btnObjetoCusto;
    widgets::DbLabel *txtObjetoCusto;  // DESCRICAO
    widgets::DbEdit *edtPercentual;    // VALOR_DISTRIBUICAO

    // "Linhas de Produção Relacionadas ao Objeto de Custo"
    QGroupBox *grbLinhas;
    widgets::Grid *cxGridLinha;
    widgets::GridView *grdLinha;
    widgets::GridColumn *grdLinhaID_LINHA_PRODUCAO;
    widgets::GridColumn *grdLinhaDESCRICAO;
    data::Query *Q_Linhas;
    widgets::DataSource *dsLinhas;

    void btnEmpresaClick();
    void edtEmpresaExit();
    void btnObjetoCustoClick();
    void edtObjetoCustoExit();

protected:
    void FormShow() override;

private:
    void bindEditors();

    widgets::DataSource *source_ = nullptr;  // the lines being edited
    widgets::DataSource *ownSource_ = nullptr;
    std::unique_ptr<data::Query> linhas_;
};

}  // namespace korva::costing

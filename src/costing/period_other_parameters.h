#pragma once
// "Outros Parâmetros", the lower half of the unit-details window: the period's
// figures per market with their exceptions per product and per family and
// group, the share of ICMS credit used per state of origin, and the market
// reference price per product.
//
// Every grid hangs from the period row of the window; the exceptions also
// follow the market row that has the focus. Like the production lines, each
// row is written the moment it is posted or deleted; a write the database
// refuses stays pending in its dataset, is tried again by the period's save,
// and is dropped only when the user says "No" to the window's save question.

#include <QGroupBox>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "data/query.h"
#include "widgets/data_source.h"
#include "widgets/dataset_model.h"
#include "widgets/grid_view.h"

namespace korva::costing {

class TF_ParametrosCusteioUnidadesDetalhe;
class TF_ParametrosCusteioInfICMS;

class OtherParameters : public QGroupBox {
    Q_OBJECT
public:
    explicit OtherParameters(TF_ParametrosCusteioUnidadesDetalhe *window);
    ~OtherParameters() override;

    QTabWidget *pgOutrosParametros;

    // ---- "Mercado"
    QWidget *TabSheet1;
    widgets::Grid *cxGrid1;
    widgets::GridView *grdOutrosParametrosMercado;
    widgets::GridColumn *grdOutrosParametrosMercadoID_MERCADO;
    widgets::GridColumn *grdOutrosParametrosMercadoICMS;
    widgets::GridColumn *grdOutrosParametrosMercadoPIS_COFINS;
    widgets::GridColumn *grdOutrosParametrosMercadoOUTROS_TRIBUTOS;
    widgets::GridColumn *grdOutrosParametrosMercadoFRETE;
    widgets::GridColumn *grdOutrosParametrosMercadoSEGURO_CARGA;
    widgets::GridColumn *grdOutrosParametrosMercadoDESPESA_EXPORTACAO;
    widgets::GridColumn *grdOutrosParametrosMercadoPROCESSO_EXPORTACAO;
    widgets::GridColumn *grdOutrosParametrosMercadoCOMISSAO;
    widgets::GridColumn *grdOutrosParametrosMercadoID;  // hidden: the row's market, as text
    QFrame *Panel2;
    QToolButton *btnOutrosParametrosAddMercado;
    QToolButton *btnOutrosParametrosModMercado;
    QToolButton *btnOutrosParametrosExcMercado;

    QTabWidget *pgExcecoes;
    QWidget *TabSheet4;  // "Produto (Exceções)"
    widgets::Grid *cxGrid2;
    widgets::GridView *grdOutrosParametrosExcecoes;
    widgets::GridColumn *grdOutrosParametrosExcecoesID_PRODUTO;  // CODIGO_PRODUTO
    widgets::GridColumn *grdOutrosParametrosExcecoesNOME_PRODUTO;
    widgets::GridColumn *grdOutrosParametrosExcecoesMOD;
    widgets::GridColumn *grdOutrosParametrosExcecoesCIF;
    widgets::GridColumn *grdOutrosParametrosExcecoesICMS_DEB;
    widgets::GridColumn *grdOutrosParametrosExcecoesPIS_COFINS;
    widgets::GridColumn *grdOutrosParametrosExcecoesOUTROS_TRIBUTOS;
    widgets::GridColumn *grdOutrosParametrosExcecoesFRETE;
    widgets::GridColumn *grdOutrosParametrosExcecoesCOMISSAO;
    widgets::GridColumn *grdOutrosParametrosExcecoesDESPESA_EXPORTACAO;
    widgets::GridColumn *grdOutrosParametrosExcecoesPROCESSO_EXPORTACAO;
    widgets::GridColumn *grdOutrosParametrosExcecoesADMINISTRATIVO;
    widgets::GridColumn *grdOutrosParametrosExcecoesCRITERIO_RATEIO;
    widgets::GridColumn *grdOutrosParametrosExcecoesCRITERIO_RECEITA;
    QFrame *Panel4;
    QToolButton *btnOutrosParametrosAddProdExcecoes;
    QToolButton *btnOutrosParametrosModProdExcecoes;
    QToolButton *btnOutrosParametrosExcProdExcecoes;

    QWidget *TabSheet5;  // "Grupo (Exceções)"
    widgets::Grid *cxGrid3;
    widgets::GridView *grdOutrosParametrosGrupoExecoes;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesCODIGO_FAMILIA;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesNOME_FAMILIA;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesCODIGO_GRUPO;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesNOME_GRUPO;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesMOD;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesCIF;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesICMS_DEB;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesPIS_COFINS;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesOUTROS_TRIBUTOS;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesFRETE;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesCOMISSAO;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesDESPESA_EXPORTACAO;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesPROCESSO_EXPORTACAO;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesADMINISTRATIVO;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesCRITERIO_RATEIO;
    widgets::GridColumn *grdOutrosParametrosGrupoExecoesCRITERIO_RECEITA;
    QFrame *Panel5;
    QToolButton *btnOutrosParametrosAddGrupoExcecoes;
    QToolButton *btnOutrosParametrosModGrupoExcecoes;
    QToolButton *btnOutrosParametrosExcGrupoExcecoes;
    QToolButton *btnGrupoObterInfICMS;

    // ---- "Crédido ICMS"
    QWidget *TabSheet2;
    widgets::Grid *cxGrid4;
    widgets::GridView *grdOutrosParametrosCredito;
    widgets::GridColumn *cxGridDBColumn1;  // "UF Origem"
    widgets::GridColumn *cxGridDBColumn2;  // "Aproveitamento Crédito"
    QFrame *Panel6;
    QToolButton *btnOutrosParametrosAddCredito;
    QToolButton *btnOutrosParametrosModCredito;
    QToolButton *btnOutrosParametrosExcCredito;

    // ---- "Referência Mercado"
    QWidget *TabSheet3;
    widgets::Grid *cxGridReferenciaMercado;
    widgets::GridView *grdOutrosParametrosReferencia;
    widgets::GridColumn *grdOutrosParametrosReferenciaColumn1;  // "Família:", grouped, hidden
    widgets::GridColumn *grdOutrosParametrosReferenciaColumn2;  // "Grupo:", grouped, hidden
    widgets::GridColumn *cxGridDBColumn3;  // "Produto"
    widgets::GridColumn *cxGridDBColumn4;  // "Descrição"
    widgets::GridColumn *cxGridDBColumn7;  // "Preço"
    QFrame *Panel7;
    QToolButton *btnOutrosParametrosAddRef;
    QToolButton *btnOutrosParametrosModRef;
    QToolButton *btnOutrosParametrosExcRef;
    QToolButton *btnImportar;
    QToolButton *b_leiauteImportacao;

    // ---- datasets
    data::Query *Q_BaseCustoMercado;
    widgets::DataSource *dsBaseCustoMercado;
    data::UpdateSql updBaseCustoMercado;
    data::Query *Q_ProdutoMercado;
    widgets::DataSource *dsProdutoMercado;
    data::UpdateSql updProdutoMercado;
    data::Query *Q_BaseGrupo;
    widgets::DataSource *dsBaseGrupo;
    data::UpdateSql updBaseGrupo;
    data::Query *Q_BaseUF;
    widgets::DataSource *dsBaseUF;
    data::UpdateSql updBaseUF;
    data::Query *Q_BaseCustoReferencia;
    widgets::DataSource *dsBaseCustoReferencia;
    data::UpdateSql updBaseCustoReferencia;
    data::Query *Q_Mercado;  // the markets offered by the market column
    widgets::DataSource *dtsMercado;
    data::Query *q_layout;  // the one row the layout report prints

    // The ICMS dialog while it is shown.
    QPointer<TF_ParametrosCusteioInfICMS> F_ParametrosCusteioInfICMS;
    // Shows the reference-price import (TF_ParametroCustoImportacaoMercado)
    // modally, owned by the window; true when it wrote prices. "Importar
    // Excel" stays disabled while it is not set.
    std::function<bool(QWidget *owner)> ImportaMercado;

    // ---- what the window does with them
    // At every showing: the markets (with the exceptions of the first),
    // the credits, the reference prices, then the list of markets; the first
    // tabs become the current ones.
    void openDatasets();
    // A period whose costing was calculated keeps the figures the calculation
    // used: its grids read-only, its buttons off but the layout report's, and
    // nothing posted or deleted however a row came to be changed.
    void setCalculatedLock(bool on);
    // Inside the period's save, in the window's order: the exceptions, the
    // market, the reference price and the credit being typed are posted (and
    // written), then every change still waiting is written again.
    void postRows();
    void writePending();
    // A row being typed or a write still waiting: closing the window asks about it.
    bool changesPending() const;
    // "No" to the save question: what is typed and what waits is dropped.
    void dropChanges();

    // ---- handlers
    void btnOutrosParametrosAddMercadoClick();
    void btnOutrosParametrosModMercadoClick();
    void btnOutrosParametrosExcMercadoClick();
    void btnOutrosParametrosAddProdExcecoesClick();
    void btnOutrosParametrosModProdExcecoesClick();
    void btnOutrosParametrosExcProdExcecoesClick();
    void btnOutrosParametrosAddGrupoExcecoesClick();
    void btnOutrosParametrosModGrupoExcecoesClick();
    void btnOutrosParametrosExcGrupoExcecoesClick();
    void btnOutrosParametrosAddCreditoClick();
    void btnOutrosParametrosModCreditoClick();
    void btnOutrosParametrosExcCreditoClick();
    void btnOutrosParametrosAddRefClick();
    void btnOutrosParametrosModRefClick();
    void btnOutrosParametrosExcRefClick();
    void btnGrupoObterInfICMSClick();
    void btnImportarClick();
    void b_leiauteImportacaoClick();

    // Before the market grid focuses a row: the exceptions follow that row's
    // market (none for a row without one). Refused when what the exceptions
    // hold cannot be written first.
    bool grdOutrosParametrosMercadoCanFocusRecord(int row);

    void grdOutrosParametrosExcecoesID_PRODUTOPropertiesButtonClick();
    void grdOutrosParametrosExcecoesID_PRODUTOPropertiesValidate(widgets::CellValidation &check);
    void grdOutrosParametrosGrupoExecoesCODIGO_FAMILIAPropertiesButtonClick();
    void grdOutrosParametrosGrupoExecoesCODIGO_FAMILIAPropertiesValidate(widgets::CellValidation &check);
    void grdOutrosParametrosGrupoExecoesCODIGO_GRUPOPropertiesButtonClick();
    void grdOutrosParametrosGrupoExecoesCODIGO_GRUPOPropertiesValidate(widgets::CellValidation &check);
    void cxGridDBColumn3PropertiesButtonClick();
    void cxGridDBColumn3PropertiesValidate(widgets::CellValidation &check);

    void Q_BaseCustoMercadoAfterOpen();
    void Q_BaseCustoMercadoAfterInsert();
    void Q_BaseCustoMercadoAfterPost();
    void Q_BaseCustoMercadoAfterDelete();
    void Q_ProdutoMercadoAfterOpen();
    void Q_ProdutoMercadoAfterInsert();
    void Q_ProdutoMercadoAfterPost();
    void Q_ProdutoMercadoAfterDelete();
    void Q_BaseGrupoAfterOpen();
    void Q_BaseGrupoAfterInsert();
    void Q_BaseGrupoAfterPost();
    void Q_BaseGrupoAfterDelete();
    void Q_BaseUFAfterOpen();
    void Q_BaseUFAfterInsert();
    void Q_BaseUFAfterPost();
    void Q_BaseUFAfterDelete();
    void Q_BaseCustoReferenciaAfterOpen();
    void Q_BaseCustoReferenciaAfterInsert();
    void Q_BaseCustoReferenciaAfterPost();
    void Q_BaseCustoReferenciaAfterDelete();

private:
    // One grid of the group, with the data source, the update statements and
    // the buttons that go with it.
    struct Rows {
        data::Query *query;
        widgets::DataSource *source;
        widgets::GridView *grid;
    };

    void buildMarkets();
    void buildProductExceptions();
    void buildGroupExceptions();
    void buildCredits();
    void buildReferences();
    void setUpDataset(data::Query *q, widgets::DataSource *ds, const char *name, data::UpdateSql &upd,
                      const std::function<void()> &afterOpen, const std::function<void()> &afterInsert,
                      const std::function<void()> &afterPost, const std::function<void()> &afterDelete);

    double periodValue(const char *field) const;
    bool perKg() const;
    bool readOnly() const;
    bool calculated_ = false;
    // ID_MERCADO of the current market row; 0 when empty or when there is none.
    double currentMarket() const;
    // The market whose exceptions the current market row shows: none for a
    // row whose market is not chosen yet, 0 when there is no row.
    std::optional<double> marketOfCurrentRow() const;

    // The exceptions of `market` of the period, or none (closed) without one.
    // Nothing is reopened when they already show that market.
    void showExceptions(std::optional<double> market);
    void reloadExceptions();
    // Whatever the exceptions hold is written before they are reopened or
    // the market they hang from goes: a refusal propagates.
    void settle(const Rows &rows);
    void settleExceptions();
    // "Informe o Mercado!" unless the current market row has a market; the
    // row is written first, so that the exceptions hang from a stored market.
    void checkMarket();

    // The buttons' work, alike on every grid.
    void addRow(const Rows &rows);
    void modifyRow(const Rows &rows);
    void deleteRow(const Rows &rows);

    bool typing(const Rows &rows) const;
    void post(const Rows &rows);
    // Product code typed or chosen: the product's key and name, or none.
    struct Product {
        double key;
        data::Value name;
    };
    std::optional<Product> productOfCode(const data::Value &code) const;
    void setProduct(data::Query &q, double code, const Product &product);
    // The product search and the typed product of the exceptions and of the
    // reference prices; a reference price also takes the product's family
    // and group, which place it in its band.
    void pickProduct(const Rows &rows, bool reference);
    void validateProduct(const Rows &rows, widgets::CellValidation &check, bool reference);
    // A new row's key from its sequence, and its period (and market).
    void newRow(data::Query &q, const char *key, const char *sequence, bool ofMarket);
    // The exceptions' display formats: percentages as given, rates by the period's mode.
    void exceptionFormats(data::Query &q, const std::string &percent);
    void setReferenceGroup(double code);
    std::optional<double> typedCode(const QString &text) const;
    void expandReferenceGroups();

    TF_ParametrosCusteioUnidadesDetalhe *window_;
    Rows markets_, products_, groups_, credits_, references_;
    // The period and market whose exceptions are open; none while they are closed.
    std::optional<std::pair<double, double>> exceptionsOf_;
    std::unique_ptr<data::Query> queries_[8];
};

}  // namespace korva::costing

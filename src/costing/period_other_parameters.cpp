#include "costing/period_other_parameters.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <tuple>
#include <utility>

#include "costing/glyph_buttons.h"
#include "costing/icms_dialog.h"
#include "costing/import_layout_report.h"
#include "costing/period_details.h"
#include "data/connection.h"
#include "data/error.h"
#include "framework/lookup_dialog.h"
#include "framework/preview.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"

namespace korva::costing {

namespace {

const char *const kInformeMercado = "Informe o Mercado!";
const char *const kProdutoNaoCadastrado = "Produto não cadastrado!";
const char *const kDeleteQuestion = "Deseja excluir o registro?";
// What the market grid has of the window's width, between its frame and the buttons.
constexpr int kMarketGridWidth = 860;

bool editing(const data::Query &q)
{
    return q.state() == data::DatasetState::Edit || q.state() == data::DatasetState::Insert;
}

[[noreturn]] void refuse(const char *text)
{
    widgets::showError(QString::fromUtf8(text));
    throw widgets::Abort();
}

widgets::Grid *makeGrid(QWidget *parent, const QString &gridName, const QString &viewName, widgets::DataSource *source)
{
    auto *g = new widgets::Grid(parent);
    g->setObjectName(gridName);
    widgets::GridView *v = g->view();
    v->setObjectName(viewName);
    v->setDataSource(source);
    v->setEditable(true);
    v->setInserting(true);
    v->setDeleting(true);
    v->setHeaderAlignment(Qt::AlignCenter);
    v->setEnterMovesToNextCell(true);
    v->setTabMovesToNextCell(true);
    v->setCycleRows(true);
    return g;
}

widgets::GridColumn *column(widgets::GridView *view, const QString &prefix, const char *name, const char *field,
                            const char *caption, int width)
{
    widgets::GridColumn *c =
        view->addColumn(prefix + QLatin1String(name), QLatin1String(field), QString::fromUtf8(caption));
    c->setWidth(width);
    return c;
}

// The figures an exception overrides, alike in both exception grids, in
// their order and with their titles.
void exceptionColumns(widgets::GridView *view, const QString &prefix, std::array<widgets::GridColumn **, 12> columns)
{
    static const char *const figures[][2] = {
        {"MOD", "M.O."},
        {"CIF", "C.I."},
        {"ICMS_DEB", "ICMS"},
        {"PIS_COFINS", "Pis / Cofins"},
        {"OUTROS_TRIBUTOS", "Outros Tributos"},
        {"FRETE", "Frete"},
        {"COMISSAO", "Comissão"},
        {"DESPESA_EXPORTACAO", "Despesas Exp."},
        {"PROCESSO_EXPORTACAO", "Processo Exp."},
        {"ADMINISTRATIVO", "Administrativo"},
        {"CRITERIO_RATEIO", "Critério Rateio"},
        {"CRITERIO_RECEITA", "Critério Receita"},
    };
    for (std::size_t i = 0; i < columns.size(); ++i)
        *columns[i] = column(view, prefix, figures[i][0], figures[i][0], figures[i][1], 80);
    (*columns[0])->setHint(QStringLiteral("Mão de obra direta"));
    (*columns[1])->setHint(QStringLiteral("Custos indiretos de fabricação"));
    (*columns[7])->setHint(QStringLiteral("Despesas de exportação"));
    (*columns[8])->setHint(QStringLiteral("Processo de exportação"));
}

// Wide enough for the title and for a figure such as `sample`, in the grid's font.
void fit(widgets::GridColumn *c, const char *sample)
{
    const QFontMetrics fm(c->view()->font());
    const QString title = c->caption().isEmpty() ? c->fieldName() : c->caption();
    c->setWidth(std::max(fm.horizontalAdvance(title), fm.horizontalAdvance(QString::fromUtf8(sample))) + 12);
}

// The buttons stacked at the right of a grid, from the top.
QFrame *buttonPanel(QWidget *parent, const QString &name, std::initializer_list<QToolButton **> buttons,
                    std::initializer_list<std::tuple<const char *, Glyph, const char *>> pictures)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(4, 0, 0, 0);
    l->setSpacing(4);
    auto b = buttons.begin();
    for (const auto &[objectName, glyph, hint] : pictures) {
        **b = glyphButton(panel, QLatin1String(objectName), glyphIcon(glyph), QString::fromUtf8(hint));
        l->addWidget(**b);
        ++b;
    }
    l->addStretch(1);
    return panel;
}

QWidget *gridWithButtons(QWidget *tab, widgets::Grid *grid, QFrame *buttons)
{
    auto *l = new QHBoxLayout(tab);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(2);
    l->addWidget(grid, 1);
    l->addWidget(buttons);
    return tab;
}

void setFormats(data::Query &q, std::initializer_list<std::pair<const char *, std::string>> formats)
{
    for (const auto &[field, mask] : formats) q.fieldByName(field).setDisplayFormat(mask);
}

}  // namespace

OtherParameters::OtherParameters(TF_ParametrosCusteioUnidadesDetalhe *window)
    : QGroupBox(QStringLiteral("Outros Parâmetros"), window->clientArea()), window_(window)
{
    setObjectName(QStringLiteral("gpbOutrosParametros"));
    setStyleSheet(QStringLiteral("QGroupBox#gpbOutrosParametros { font-weight: bold; }"));

    for (auto &q : queries_) q = std::make_unique<data::Query>(module::dataBase());
    Q_BaseCustoMercado = queries_[0].get();
    Q_ProdutoMercado = queries_[1].get();
    Q_BaseGrupo = queries_[2].get();
    Q_BaseUF = queries_[3].get();
    Q_BaseCustoReferencia = queries_[4].get();
    Q_Mercado = queries_[5].get();
    q_layout = queries_[6].get();
    dsBaseCustoMercado = new widgets::DataSource(this);
    dsProdutoMercado = new widgets::DataSource(this);
    dsBaseGrupo = new widgets::DataSource(this);
    dsBaseUF = new widgets::DataSource(this);
    dsBaseCustoReferencia = new widgets::DataSource(this);
    dtsMercado = new widgets::DataSource(this);
    dtsMercado->setObjectName(QStringLiteral("dtsMercado"));
    Q_Mercado->objectName = "Q_Mercado";
    Q_Mercado->sql().add("Select * from korva_cst.mercado");
    dtsMercado->setDataSet(Q_Mercado);
    q_layout->objectName = "q_layout";
    q_layout->sql().add("SELECT 1 campo FROM dual");

    auto *group = new QVBoxLayout(this);
    group->setContentsMargins(6, 4, 6, 6);
    pgOutrosParametros = new QTabWidget(this);
    pgOutrosParametros->setObjectName(QStringLiteral("pgOutrosParametros"));
    // The tabs keep the normal weight of the controls inside the bold group.
    {
        QFont f = pgOutrosParametros->font();
        f.setBold(false);
        pgOutrosParametros->setFont(f);
    }
    group->addWidget(pgOutrosParametros);

    buildMarkets();
    buildProductExceptions();
    buildGroupExceptions();
    buildCredits();
    buildReferences();

    // "Mercado": the markets above, their exceptions below.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    {
        auto *l = new QVBoxLayout(TabSheet1);
        l->setContentsMargins(4, 4, 4, 4);
        l->setSpacing(4);
        auto *top = new QHBoxLayout;
        top->setSpacing(2);
        top->addWidget(cxGrid1, 1);
        top->addWidget(Panel2);
        l->addLayout(top, 1);
        l->addWidget(pgExcecoes);
    }
    pgOutrosParametros->addTab(TabSheet1, QStringLiteral("Mercado"));
    pgOutrosParametros->addTab(TabSheet2, QStringLiteral("Crédido ICMS"));
    pgOutrosParametros->addTab(TabSheet3, QStringLiteral("Referência Mercado"));
}

OtherParameters::~OtherParameters()
{
    // The views let go of the datasets before they go.
    for (widgets::DataSource *ds :
         {dsBaseCustoMercado, dsProdutoMercado, dsBaseGrupo, dsBaseUF, dsBaseCustoReferencia, dtsMercado})
        ds->setDataSet(nullptr);
}

void OtherParameters::setUpDataset(data::Query *q, widgets::DataSource *ds, const char *name, data::UpdateSql &upd,
                                   const std::function<void()> &afterOpen, const std::function<void()> &afterInsert,
                                   const std::function<void()> &afterPost, const std::function<void()> &afterDelete)
{
    q->objectName = name;
    q->setCachedUpdates(true);
    q->setUpdateObject(&upd);
    q->afterOpen = [afterOpen](data::Query &) { afterOpen(); };
    q->afterInsert = [afterInsert](data::Query &) { afterInsert(); };
    q->afterPost = [afterPost](data::Query &) { afterPost(); };
    q->afterDelete = [afterDelete](data::Query &) { afterDelete(); };
    // Nothing of the period is written by a user who may only look at it,
    // however a row came to be posted.
    q->beforePost = [this](data::Query &) {
        if (readOnly()) throw widgets::Abort();
    };
    q->beforeDelete = [this](data::Query &) {
        if (readOnly()) throw widgets::Abort();
    };
    ds->setDataSet(q);
}

// ---------------------------------------------------------------- building

void OtherParameters::buildMarkets()
{
    Q_BaseCustoMercado->sql().add("SELECT b.* FROM KORVA_CST.BASE_CUSTO_MERCADO b WHERE b.id_base_custo = :id_base_custo");
    updBaseCustoMercado.forTable("KORVA_CST.BASE_CUSTO_MERCADO", {"ID_BASE_CUSTO_MERCADO"},
                                 {"ID_MERCADO", "ID_BASE_CUSTO", "ID_BASE_CUSTO_MERCADO", "ICMS", "PIS_COFINS",
                                  "OUTROS_TRIBUTOS", "FRETE", "SEGURO_CARGA", "DESPESA_EXPORTACAO",
                                  "PROCESSO_EXPORTACAO", "COMISSAO"});
    dsBaseCustoMercado->setObjectName(QStringLiteral("dsBaseCustoMercado"));
    setUpDataset(
        Q_BaseCustoMercado, dsBaseCustoMercado, "Q_BaseCustoMercado", updBaseCustoMercado,
        [this] { Q_BaseCustoMercadoAfterOpen(); }, [this] { Q_BaseCustoMercadoAfterInsert(); },
        [this] { Q_BaseCustoMercadoAfterPost(); }, [this] { Q_BaseCustoMercadoAfterDelete(); });
    // However the current market row changes (a click, a new row, a row
    // given up or deleted), the exceptions follow it.
    const auto follow = widgets::guard([this] {
        if (Q_BaseCustoMercado->isOpen()) showExceptions(marketOfCurrentRow());
    });
    connect(dsBaseCustoMercado, &widgets::DataSource::cursorMoved, this, follow);
    connect(dsBaseCustoMercado, &widgets::DataSource::stateChanged, this, follow);

    cxGrid1 = makeGrid(this, QStringLiteral("cxGrid1"), QStringLiteral("grdOutrosParametrosMercado"), dsBaseCustoMercado);
    grdOutrosParametrosMercado = cxGrid1->view();
    // A market goes with its exceptions: only its button, which counts them
    // in its question, deletes one.
    grdOutrosParametrosMercado->setDeleting(false);
    grdOutrosParametrosMercado->setGridStyle(widgets::GridStyleSheet::windowsStandard());
    grdOutrosParametrosMercado->setColumnAutoWidth(true);
    const QString p = QStringLiteral("grdOutrosParametrosMercado");
    widgets::GridView *v = grdOutrosParametrosMercado;
    grdOutrosParametrosMercadoID_MERCADO = column(v, p, "ID_MERCADO", "ID_MERCADO", "Mercado", 190);
    grdOutrosParametrosMercadoID_MERCADO->setLookup(dtsMercado, QStringLiteral("ID_MERCADO"), QStringLiteral("DESCRICAO"));
    // No caption of its own: titled by its field name, as the ERP's database (not every backend) reports it.
    grdOutrosParametrosMercadoICMS = column(v, p, "ICMS", "ICMS", "ICMS", 70);
    grdOutrosParametrosMercadoPIS_COFINS = column(v, p, "PIS_COFINS", "PIS_COFINS", "Pis / Cofins", 80);
    grdOutrosParametrosMercadoOUTROS_TRIBUTOS = column(v, p, "OUTROS_TRIBUTOS", "OUTROS_TRIBUTOS", "Outros Tributos", 95);
    grdOutrosParametrosMercadoFRETE = column(v, p, "FRETE", "FRETE", "Frete", 85);
    grdOutrosParametrosMercadoSEGURO_CARGA = column(v, p, "SEGURO_CARGA", "SEGURO_CARGA", "Seguro Carga", 85);
    grdOutrosParametrosMercadoDESPESA_EXPORTACAO =
        column(v, p, "DESPESA_EXPORTACAO", "DESPESA_EXPORTACAO", "Despesas Exp.", 90);
    grdOutrosParametrosMercadoPROCESSO_EXPORTACAO =
        column(v, p, "PROCESSO_EXPORTACAO", "PROCESSO_EXPORTACAO", "Processo Exp.", 85);
    grdOutrosParametrosMercadoCOMISSAO = column(v, p, "COMISSAO", "COMISSAO", "Comissão", 75);
    for (const auto &[c, sample] : std::initializer_list<std::pair<widgets::GridColumn *, const char *>>{
             {grdOutrosParametrosMercadoICMS, "100,00 %"},
             {grdOutrosParametrosMercadoPIS_COFINS, "100,00 %"},
             {grdOutrosParametrosMercadoOUTROS_TRIBUTOS, "100,00 %"},
             {grdOutrosParametrosMercadoFRETE, "0,000 /Kg"},
             {grdOutrosParametrosMercadoSEGURO_CARGA, "100,00 %"},
             {grdOutrosParametrosMercadoDESPESA_EXPORTACAO, "0,000 / Kg"},
             {grdOutrosParametrosMercadoPROCESSO_EXPORTACAO, "1.000,00"},
             {grdOutrosParametrosMercadoCOMISSAO, "100,00 %"}})
        fit(c, sample);
    // The market's name takes what the figures leave of the grid's width.
    int figures = 0;
    for (widgets::GridColumn *c : v->columns())
        if (c != grdOutrosParametrosMercadoID_MERCADO) figures += c->width();
    grdOutrosParametrosMercadoID_MERCADO->setWidth(std::max(150, kMarketGridWidth - figures));
    grdOutrosParametrosMercadoID = column(v, p, "ID", "ID_MERCADO", "", 40);
    grdOutrosParametrosMercadoID->setVisible(false);
    grdOutrosParametrosMercadoID->setReadOnly(true);
    v->setCanFocusRow([this](int row) { return grdOutrosParametrosMercadoCanFocusRecord(row); });

    Panel2 = buttonPanel(this, QStringLiteral("Panel2"),
                         {&btnOutrosParametrosAddMercado, &btnOutrosParametrosModMercado, &btnOutrosParametrosExcMercado},
                         {{"btnOutrosParametrosAddMercado", Glyph::Add, "Adicionar mercado"},
                          {"btnOutrosParametrosModMercado", Glyph::Modify, "Modificar mercado"},
                          {"btnOutrosParametrosExcMercado", Glyph::Delete, "Excluir mercado"}});
    connect(btnOutrosParametrosAddMercado, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosAddMercadoClick(); }));
    connect(btnOutrosParametrosModMercado, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosModMercadoClick(); }));
    connect(btnOutrosParametrosExcMercado, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosExcMercadoClick(); }));
    markets_ = {Q_BaseCustoMercado, dsBaseCustoMercado, v};

    pgExcecoes = new QTabWidget(this);
    pgExcecoes->setObjectName(QStringLiteral("pgExcecoes"));
    pgExcecoes->setFixedHeight(197);
}

void OtherParameters::buildProductExceptions()
{
    Q_ProdutoMercado->sql().add("SELECT b.*, p.CODIGO_PRODUTO, p.DESCRICAO NOME_PRODUTO");
    Q_ProdutoMercado->sql().add("  FROM KORVA_CST.PRODUTO_MERCADO b, KORVA_VEN.PRODUTO p");
    Q_ProdutoMercado->sql().add(" WHERE p.SEQUENCIAL_PRODUTO = b.ID_PRODUTO");
    Q_ProdutoMercado->sql().add("   AND b.id_base_custo = :id_base_custo");
    Q_ProdutoMercado->sql().add("   AND b.id_mercado = :id_mercado");
    updProdutoMercado.forTable("KORVA_CST.PRODUTO_MERCADO", {"ID_PRODUTO_MERCADO"},
                               {"ID_PRODUTO_MERCADO", "ID_PRODUTO", "ID_MERCADO", "ICMS_DEB", "ICMS_CRE", "COMISSAO",
                                "PIS_COFINS", "INCLUIR_FRETE", "INCLUIR_ADMINISTRACAO", "ID_FICHA_TECNICA",
                                "RENDIMENTO_PADRAO", "OUTROS_TRIBUTOS", "FRETE", "ID_BASE_CUSTO", "DESPESA_EXPORTACAO",
                                "PROCESSO_EXPORTACAO", "MOD", "CIF", "ADMINISTRATIVO", "CRITERIO_RECEITA",
                                "CRITERIO_RATEIO"});
    dsProdutoMercado->setObjectName(QStringLiteral("dsProdutoMercado"));
    setUpDataset(
        Q_ProdutoMercado, dsProdutoMercado, "Q_ProdutoMercado", updProdutoMercado,
        [this] { Q_ProdutoMercadoAfterOpen(); }, [this] { Q_ProdutoMercadoAfterInsert(); },
        [this] { Q_ProdutoMercadoAfterPost(); }, [this] { Q_ProdutoMercadoAfterDelete(); });

    TabSheet4 = new QWidget;
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    cxGrid2 = makeGrid(TabSheet4, QStringLiteral("cxGrid2"), QStringLiteral("grdOutrosParametrosExcecoes"),
                       dsProdutoMercado);
    grdOutrosParametrosExcecoes = cxGrid2->view();
    // Exceptions are added with their button, which checks the market first.
    grdOutrosParametrosExcecoes->setInserting(false);
    grdOutrosParametrosExcecoes->setGridStyle(widgets::GridStyleSheet::windowsStandard());
    const QString p = QStringLiteral("grdOutrosParametrosExcecoes");
    widgets::GridView *v = grdOutrosParametrosExcecoes;
    grdOutrosParametrosExcecoesID_PRODUTO = column(v, p, "ID_PRODUTO", "CODIGO_PRODUTO", "Produto", 70);
    grdOutrosParametrosExcecoesID_PRODUTO->setButtonEditor(
        [this](widgets::GridColumn &) { grdOutrosParametrosExcecoesID_PRODUTOPropertiesButtonClick(); }, true);
    grdOutrosParametrosExcecoesID_PRODUTO->setOnValidate(
        [this](widgets::CellValidation &c) { grdOutrosParametrosExcecoesID_PRODUTOPropertiesValidate(c); });
    grdOutrosParametrosExcecoesNOME_PRODUTO = column(v, p, "NOME_PRODUTO", "NOME_PRODUTO", "Descrição", 250);
    grdOutrosParametrosExcecoesNOME_PRODUTO->setReadOnly(true);
    exceptionColumns(v, p, {&grdOutrosParametrosExcecoesMOD, &grdOutrosParametrosExcecoesCIF,
                            &grdOutrosParametrosExcecoesICMS_DEB, &grdOutrosParametrosExcecoesPIS_COFINS,
                            &grdOutrosParametrosExcecoesOUTROS_TRIBUTOS, &grdOutrosParametrosExcecoesFRETE,
                            &grdOutrosParametrosExcecoesCOMISSAO, &grdOutrosParametrosExcecoesDESPESA_EXPORTACAO,
                            &grdOutrosParametrosExcecoesPROCESSO_EXPORTACAO, &grdOutrosParametrosExcecoesADMINISTRATIVO,
                            &grdOutrosParametrosExcecoesCRITERIO_RATEIO, &grdOutrosParametrosExcecoesCRITERIO_RECEITA});
    for (widgets::GridColumn *c : v->columns())
        if (c != grdOutrosParametrosExcecoesNOME_PRODUTO) fit(c, "10,000 /Kg");

    Panel4 = buttonPanel(
        TabSheet4, QStringLiteral("Panel4"),
        {&btnOutrosParametrosAddProdExcecoes, &btnOutrosParametrosModProdExcecoes, &btnOutrosParametrosExcProdExcecoes},
        {{"btnOutrosParametrosAddProdExcecoes", Glyph::Add, "Adicionar exceção por produto"},
         {"btnOutrosParametrosModProdExcecoes", Glyph::Modify, "Modificar exceção por produto"},
         {"btnOutrosParametrosExcProdExcecoes", Glyph::Delete, "Excluir exceção por produto"}});
    connect(btnOutrosParametrosAddProdExcecoes, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosAddProdExcecoesClick(); }));
    connect(btnOutrosParametrosModProdExcecoes, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosModProdExcecoesClick(); }));
    connect(btnOutrosParametrosExcProdExcecoes, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosExcProdExcecoesClick(); }));
    gridWithButtons(TabSheet4, cxGrid2, Panel4);
    pgExcecoes->addTab(TabSheet4, QStringLiteral("Produto (Exceções)"));
    products_ = {Q_ProdutoMercado, dsProdutoMercado, v};
}

void OtherParameters::buildGroupExceptions()
{
    Q_BaseGrupo->sql().add("SELECT b.*, f.NOME NOME_FAMILIA, g.NOME NOME_GRUPO");
    Q_BaseGrupo->sql().add("  FROM KORVA_CST.BASE_CUSTO_GRUPO b");
    Q_BaseGrupo->sql().add("  LEFT JOIN KORVA_MAT.FAMILIA f ON f.CODIGO_FAMILIA = b.CODIGO_FAMILIA");
    Q_BaseGrupo->sql().add("  LEFT JOIN KORVA_MAT.GRUPO g ON g.CODIGO_FAMILIA = b.CODIGO_FAMILIA");
    Q_BaseGrupo->sql().add("                            AND g.CODIGO_GRUPO = b.CODIGO_GRUPO");
    Q_BaseGrupo->sql().add(" WHERE b.id_base_custo = :id_base_custo");
    Q_BaseGrupo->sql().add("   AND b.id_mercado = :id_mercado");
    updBaseGrupo.forTable("KORVA_CST.BASE_CUSTO_GRUPO", {"ID_BASE_CUSTO_GRUPO"},
                          {"ID_BASE_CUSTO_GRUPO", "ID_BASE_CUSTO", "ID_MERCADO", "CODIGO_FAMILIA", "CODIGO_GRUPO",
                           "ICMS_DEB", "ICMS_CRE", "PIS_COFINS", "OUTROS_TRIBUTOS", "FRETE", "DESPESA_EXPORTACAO",
                           "PROCESSO_EXPORTACAO", "COMISSAO", "MOD", "CIF", "ADMINISTRATIVO", "CRITERIO_RATEIO",
                           "CRITERIO_RECEITA"});
    dsBaseGrupo->setObjectName(QStringLiteral("dsBaseGrupo"));
    setUpDataset(
        Q_BaseGrupo, dsBaseGrupo, "Q_BaseGrupo", updBaseGrupo, [this] { Q_BaseGrupoAfterOpen(); },
        [this] { Q_BaseGrupoAfterInsert(); }, [this] { Q_BaseGrupoAfterPost(); }, [this] { Q_BaseGrupoAfterDelete(); });

    TabSheet5 = new QWidget;
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    cxGrid3 = makeGrid(TabSheet5, QStringLiteral("cxGrid3"), QStringLiteral("grdOutrosParametrosGrupoExecoes"),
                       dsBaseGrupo);
    grdOutrosParametrosGrupoExecoes = cxGrid3->view();
    grdOutrosParametrosGrupoExecoes->setInserting(false);
    grdOutrosParametrosGrupoExecoes->setGridStyle(widgets::GridStyleSheet::windowsStandard());
    const QString p = QStringLiteral("grdOutrosParametrosGrupoExecoes");
    widgets::GridView *v = grdOutrosParametrosGrupoExecoes;
    grdOutrosParametrosGrupoExecoesCODIGO_FAMILIA = column(v, p, "CODIGO_FAMILIA", "CODIGO_FAMILIA", "Familia", 60);
    grdOutrosParametrosGrupoExecoesCODIGO_FAMILIA->setButtonEditor(
        [this](widgets::GridColumn &) { grdOutrosParametrosGrupoExecoesCODIGO_FAMILIAPropertiesButtonClick(); }, true);
    grdOutrosParametrosGrupoExecoesCODIGO_FAMILIA->setOnValidate(
        [this](widgets::CellValidation &c) { grdOutrosParametrosGrupoExecoesCODIGO_FAMILIAPropertiesValidate(c); });
    grdOutrosParametrosGrupoExecoesNOME_FAMILIA = column(v, p, "NOME_FAMILIA", "NOME_FAMILIA", "Descrição", 150);
    grdOutrosParametrosGrupoExecoesNOME_FAMILIA->setReadOnly(true);
    grdOutrosParametrosGrupoExecoesCODIGO_GRUPO = column(v, p, "CODIGO_GRUPO", "CODIGO_GRUPO", "Grupo", 60);
    grdOutrosParametrosGrupoExecoesCODIGO_GRUPO->setButtonEditor(
        [this](widgets::GridColumn &) { grdOutrosParametrosGrupoExecoesCODIGO_GRUPOPropertiesButtonClick(); }, true);
    grdOutrosParametrosGrupoExecoesCODIGO_GRUPO->setOnValidate(
        [this](widgets::CellValidation &c) { grdOutrosParametrosGrupoExecoesCODIGO_GRUPOPropertiesValidate(c); });
    grdOutrosParametrosGrupoExecoesNOME_GRUPO = column(v, p, "NOME_GRUPO", "NOME_GRUPO", "Descrição", 150);
    grdOutrosParametrosGrupoExecoesNOME_GRUPO->setReadOnly(true);
    exceptionColumns(v, p, {&grdOutrosParametrosGrupoExecoesMOD, &grdOutrosParametrosGrupoExecoesCIF,
                            &grdOutrosParametrosGrupoExecoesICMS_DEB, &grdOutrosParametrosGrupoExecoesPIS_COFINS,
                            &grdOutrosParametrosGrupoExecoesOUTROS_TRIBUTOS, &grdOutrosParametrosGrupoExecoesFRETE,
                            &grdOutrosParametrosGrupoExecoesCOMISSAO, &grdOutrosParametrosGrupoExecoesDESPESA_EXPORTACAO,
                            &grdOutrosParametrosGrupoExecoesPROCESSO_EXPORTACAO,
                            &grdOutrosParametrosGrupoExecoesADMINISTRATIVO, &grdOutrosParametrosGrupoExecoesCRITERIO_RATEIO,
                            &grdOutrosParametrosGrupoExecoesCRITERIO_RECEITA});
    for (widgets::GridColumn *c : v->columns())
        if (c != grdOutrosParametrosGrupoExecoesNOME_FAMILIA && c != grdOutrosParametrosGrupoExecoesNOME_GRUPO)
            fit(c, "10,000 /Kg");

    Panel5 = buttonPanel(TabSheet5, QStringLiteral("Panel5"),
                         {&btnOutrosParametrosAddGrupoExcecoes, &btnOutrosParametrosModGrupoExcecoes,
                          &btnOutrosParametrosExcGrupoExcecoes, &btnGrupoObterInfICMS},
                         {{"btnOutrosParametrosAddGrupoExcecoes", Glyph::Add, "Adicionar exceção por grupo"},
                          {"btnOutrosParametrosModGrupoExcecoes", Glyph::Modify, "Modificar exceção por grupo"},
                          {"btnOutrosParametrosExcGrupoExcecoes", Glyph::Delete, "Excluir exceção por grupo"},
                          {"btnGrupoObterInfICMS", Glyph::Icms, "Obter Informações de ICMS"}});
    connect(btnOutrosParametrosAddGrupoExcecoes, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosAddGrupoExcecoesClick(); }));
    connect(btnOutrosParametrosModGrupoExcecoes, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosModGrupoExcecoesClick(); }));
    connect(btnOutrosParametrosExcGrupoExcecoes, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosExcGrupoExcecoesClick(); }));
    connect(btnGrupoObterInfICMS, &QToolButton::clicked, this, widgets::guard([this] { btnGrupoObterInfICMSClick(); }));
    gridWithButtons(TabSheet5, cxGrid3, Panel5);
    pgExcecoes->addTab(TabSheet5, QStringLiteral("Grupo (Exceções)"));
    groups_ = {Q_BaseGrupo, dsBaseGrupo, v};
}

void OtherParameters::buildCredits()
{
    Q_BaseUF->sql().add("SELECT b.* FROM KORVA_CST.BASE_CUSTO_UF b WHERE b.id_base_custo = :id_base_custo");
    updBaseUF.forTable("KORVA_CST.BASE_CUSTO_UF", {"ID_BASE_CUSTO_UF"},
                       {"ID_BASE_CUSTO_UF", "ID_BASE_CUSTO", "UF", "APROVEITAMENTO_CREDITO"});
    dsBaseUF->setObjectName(QStringLiteral("dsBaseUF"));
    setUpDataset(
        Q_BaseUF, dsBaseUF, "Q_BaseUF", updBaseUF, [this] { Q_BaseUFAfterOpen(); }, [this] { Q_BaseUFAfterInsert(); },
        [this] { Q_BaseUFAfterPost(); }, [this] { Q_BaseUFAfterDelete(); });

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    cxGrid4 = makeGrid(TabSheet2, QStringLiteral("cxGrid4"), QStringLiteral("grdOutrosParametrosCredito"), dsBaseUF);
    grdOutrosParametrosCredito = cxGrid4->view();
    grdOutrosParametrosCredito->setGridStyle(widgets::GridStyleSheet::windowsStandard());
    grdOutrosParametrosCredito->setColumnAutoWidth(true);
    cxGridDBColumn1 = column(grdOutrosParametrosCredito, QString(), "cxGridDBColumn1", "UF", "UF Origem", 100);
    cxGridDBColumn1->setUpperCase(true);
    cxGridDBColumn2 =
        column(grdOutrosParametrosCredito, QString(), "cxGridDBColumn2", "APROVEITAMENTO_CREDITO", "Aproveitamento Crédito", 160);

    Panel6 = buttonPanel(TabSheet2, QStringLiteral("Panel6"),
                         {&btnOutrosParametrosAddCredito, &btnOutrosParametrosModCredito, &btnOutrosParametrosExcCredito},
                         {{"btnOutrosParametrosAddCredito", Glyph::Add, "Adicionar crédito de ICMS"},
                          {"btnOutrosParametrosModCredito", Glyph::Modify, "Modificar crédito de ICMS"},
                          {"btnOutrosParametrosExcCredito", Glyph::Delete, "Excluir crédito de ICMS"}});
    connect(btnOutrosParametrosAddCredito, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosAddCreditoClick(); }));
    connect(btnOutrosParametrosModCredito, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosModCreditoClick(); }));
    connect(btnOutrosParametrosExcCredito, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosExcCreditoClick(); }));
    gridWithButtons(TabSheet2, cxGrid4, Panel6);
    credits_ = {Q_BaseUF, dsBaseUF, grdOutrosParametrosCredito};
}

void OtherParameters::buildReferences()
{
    Q_BaseCustoReferencia->sql().add(
        "SELECT b.*, p.CODIGO_PRODUTO, f.DESCRICAO FAMILIA, g.DESCRICAO GRUPO, p.DESCRICAO NOME_PRODUTO");
    Q_BaseCustoReferencia->sql().add("  FROM KORVA_CST.BASE_CUSTO_REFERENCIA b");
    Q_BaseCustoReferencia->sql().add("  JOIN KORVA_VEN.PRODUTO p ON b.ID_PRODUTO = p.SEQUENCIAL_PRODUTO");
    Q_BaseCustoReferencia->sql().add("  LEFT JOIN KORVA_PCP.GRUPO g ON p.ID_GRUPO = g.ID_GRUPO");
    Q_BaseCustoReferencia->sql().add("  LEFT JOIN KORVA_PCP.FAMILIA f ON g.ID_FAMILIA = f.ID_FAMILIA");
    Q_BaseCustoReferencia->sql().add(" WHERE b.id_base_custo = :id_base_custo");
    updBaseCustoReferencia.forTable("KORVA_CST.BASE_CUSTO_REFERENCIA", {"ID_BASE_CUSTO_REFERENCIA"},
                                    {"ID_BASE_CUSTO_REFERENCIA", "ID_BASE_CUSTO", "ID_PRODUTO", "PRECO_UNITARIO"});
    dsBaseCustoReferencia->setObjectName(QStringLiteral("dsBaseCustoReferencia"));
    setUpDataset(
        Q_BaseCustoReferencia, dsBaseCustoReferencia, "Q_BaseCustoReferencia", updBaseCustoReferencia,
        [this] { Q_BaseCustoReferenciaAfterOpen(); }, [this] { Q_BaseCustoReferenciaAfterInsert(); },
        [this] { Q_BaseCustoReferenciaAfterPost(); }, [this] { Q_BaseCustoReferenciaAfterDelete(); });

    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    cxGridReferenciaMercado = makeGrid(TabSheet3, QStringLiteral("cxGridReferenciaMercado"),
                                       QStringLiteral("grdOutrosParametrosReferencia"), dsBaseCustoReferencia);
    grdOutrosParametrosReferencia = cxGridReferenciaMercado->view();
    grdOutrosParametrosReferencia->setColumnAutoWidth(true);
    widgets::GridView *v = grdOutrosParametrosReferencia;
    const QString p = QStringLiteral("grdOutrosParametrosReferencia");
    grdOutrosParametrosReferenciaColumn1 = column(v, p, "Column1", "FAMILIA", "Família:", 100);
    grdOutrosParametrosReferenciaColumn1->setVisible(false);
    grdOutrosParametrosReferenciaColumn1->setGroupIndex(0);
    grdOutrosParametrosReferenciaColumn2 = column(v, p, "Column2", "GRUPO", "Grupo:", 100);
    grdOutrosParametrosReferenciaColumn2->setVisible(false);
    grdOutrosParametrosReferenciaColumn2->setGroupIndex(1);
    cxGridDBColumn3 = column(v, QString(), "cxGridDBColumn3", "CODIGO_PRODUTO", "Produto", 90);
    cxGridDBColumn3->setButtonEditor([this](widgets::GridColumn &) { cxGridDBColumn3PropertiesButtonClick(); }, false);
    cxGridDBColumn3->setOnValidate([this](widgets::CellValidation &c) { cxGridDBColumn3PropertiesValidate(c); });
    cxGridDBColumn4 = column(v, QString(), "cxGridDBColumn4", "NOME_PRODUTO", "Descrição", 420);
    cxGridDBColumn4->setReadOnly(true);
    cxGridDBColumn7 = column(v, QString(), "cxGridDBColumn7", "PRECO_UNITARIO", "Preço", 110);
    fit(cxGridDBColumn3, "9999999");
    fit(cxGridDBColumn7, "10.000,00");

    Panel7 = buttonPanel(TabSheet3, QStringLiteral("Panel7"),
                         {&btnOutrosParametrosAddRef, &btnOutrosParametrosModRef, &btnOutrosParametrosExcRef,
                          &btnImportar, &b_leiauteImportacao},
                         {{"btnOutrosParametrosAddRef", Glyph::Add, "Adicionar preço de referência"},
                          {"btnOutrosParametrosModRef", Glyph::Modify, "Modificar preço de referência"},
                          {"btnOutrosParametrosExcRef", Glyph::Delete, "Excluir preço de referência"},
                          {"btnImportar", Glyph::Import, "Importar Excel"},
                          {"b_leiauteImportacao", Glyph::Layout, "Leiaute Importação Excel"}});
    connect(btnOutrosParametrosAddRef, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosAddRefClick(); }));
    connect(btnOutrosParametrosModRef, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosModRefClick(); }));
    connect(btnOutrosParametrosExcRef, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosExcRefClick(); }));
    connect(btnImportar, &QToolButton::clicked, this, widgets::guard([this] { btnImportarClick(); }));
    connect(b_leiauteImportacao, &QToolButton::clicked, this, widgets::guard([this] { b_leiauteImportacaoClick(); }));
    gridWithButtons(TabSheet3, cxGridReferenciaMercado, Panel7);
    references_ = {Q_BaseCustoReferencia, dsBaseCustoReferencia, v};
}

// ---------------------------------------------------------------- the period

double OtherParameters::periodValue(const char *field) const
{
    return window_->periodValue(field);
}

bool OtherParameters::perKg() const
{
    return !window_->MainTable || window_->MainTable->fieldByName("MODO_CUSTO_INDIRETO").asText() != "CF";
}

bool OtherParameters::readOnly() const
{
    return window_->NO_Update || calculated_;
}

void OtherParameters::setCalculatedLock(bool on)
{
    calculated_ = on;
    for (widgets::GridView *g : {grdOutrosParametrosMercado, grdOutrosParametrosExcecoes,
                                 grdOutrosParametrosGrupoExecoes, grdOutrosParametrosCredito,
                                 grdOutrosParametrosReferencia})
        g->setReadOnly(on);
    for (QToolButton *b :
         {btnOutrosParametrosAddMercado, btnOutrosParametrosModMercado, btnOutrosParametrosExcMercado,
          btnOutrosParametrosAddProdExcecoes, btnOutrosParametrosModProdExcecoes, btnOutrosParametrosExcProdExcecoes,
          btnOutrosParametrosAddGrupoExcecoes, btnOutrosParametrosModGrupoExcecoes,
          btnOutrosParametrosExcGrupoExcecoes, btnGrupoObterInfICMS, btnOutrosParametrosAddCredito,
          btnOutrosParametrosModCredito, btnOutrosParametrosExcCredito, btnOutrosParametrosAddRef,
          btnOutrosParametrosModRef, btnOutrosParametrosExcRef})
        b->setEnabled(!on);
    btnImportar->setEnabled(!on && static_cast<bool>(ImportaMercado));
}

void OtherParameters::openDatasets()
{
    const double period = periodValue("ID_BASE_CUSTO");
    for (data::Query *q : {Q_BaseCustoMercado, Q_BaseUF, Q_BaseCustoReferencia}) {
        q->close();
        q->param("id_base_custo").setFloat(period);
        q->open();
    }
    Q_Mercado->close();
    Q_Mercado->open();
    pgOutrosParametros->setCurrentIndex(0);
    pgExcecoes->setCurrentIndex(0);
    btnImportar->setEnabled(!calculated_ && static_cast<bool>(ImportaMercado));
}

// ---------------------------------------------------------------- the exceptions follow the market

double OtherParameters::currentMarket() const
{
    if (!Q_BaseCustoMercado->isOpen() || Q_BaseCustoMercado->isEmpty()) return 0;
    return Q_BaseCustoMercado->fieldByName("ID_MERCADO").asFloat();
}

std::optional<double> OtherParameters::marketOfCurrentRow() const
{
    if (!Q_BaseCustoMercado->isOpen() || Q_BaseCustoMercado->isEmpty()) return 0.0;
    const data::Field &market = Q_BaseCustoMercado->fieldByName("ID_MERCADO");
    if (market.isNull()) return std::nullopt;
    return market.asFloat();
}

void OtherParameters::showExceptions(std::optional<double> market)
{
    const double period = periodValue("ID_BASE_CUSTO");
    const std::optional<std::pair<double, double>> wanted =
        market ? std::optional(std::make_pair(period, *market)) : std::nullopt;
    if (wanted == exceptionsOf_ && Q_ProdutoMercado->isOpen() == wanted.has_value()) return;
    settleExceptions();
    Q_ProdutoMercado->close();
    Q_BaseGrupo->close();
    exceptionsOf_ = wanted;
    if (!wanted) return;
    for (data::Query *q : {Q_ProdutoMercado, Q_BaseGrupo}) {
        q->param("id_base_custo").setFloat(period);
        q->param("id_mercado").setFloat(*market);
        q->open();
    }
}

void OtherParameters::reloadExceptions()
{
    exceptionsOf_.reset();
    Q_ProdutoMercado->close();
    Q_BaseGrupo->close();
    showExceptions(marketOfCurrentRow());
}

bool OtherParameters::grdOutrosParametrosMercadoCanFocusRecord(int row)
{
    // The hidden column tells the row's market as the grid shows it: empty
    // for a new row whose market is not chosen yet.
    const QString text = grdOutrosParametrosMercadoID->displayText(row).trimmed();
    if (text.isEmpty()) {
        showExceptions(std::nullopt);
        return true;
    }
    const std::optional<double> market = widgets::parseLocaleNumber(text.toStdString(), widgets::displaySymbols());
    showExceptions(market.value_or(0));
    return true;
}

void OtherParameters::settle(const Rows &rows)
{
    if (!rows.query->isOpen()) return;
    post(rows);
    if (rows.query->updatesPending()) rows.query->applyUpdates();
}

void OtherParameters::settleExceptions()
{
    settle(groups_);
    settle(products_);
}

void OtherParameters::checkMarket()
{
    if (Q_BaseCustoMercado->isOpen()) dsBaseCustoMercado->updateRecord();
    if (currentMarket() == 0) refuse(kInformeMercado);
    settle(markets_);
    showExceptions(marketOfCurrentRow());
}

// ---------------------------------------------------------------- rows, alike on every grid

bool OtherParameters::typing(const Rows &rows) const
{
    // A new row's keys, given by its dataset, are no typing.
    return rows.query->isOpen() && editing(*rows.query) && rows.query->modified();
}

void OtherParameters::post(const Rows &rows)
{
    data::Query &q = *rows.query;
    if (!q.isOpen()) return;
    // What the grid's open cell holds reaches the row first.
    rows.source->updateRecord();
    if (!editing(q)) return;
    // A new row the user left untouched has nothing to write.
    if (q.state() == data::DatasetState::Insert && !typing(rows)) {
        q.cancel();
        return;
    }
    q.post();
}

void OtherParameters::addRow(const Rows &rows)
{
    if (readOnly() || !rows.query->isOpen()) return;
    rows.query->append();
    // The new row gets the focus in its first cell.
    rows.grid->setFocus(Qt::OtherFocusReason);
    for (widgets::GridColumn *c : rows.grid->columns()) {
        if (!c->isVisible()) continue;
        rows.grid->setFocusedColumn(c);
        break;
    }
}

void OtherParameters::modifyRow(const Rows &rows)
{
    if (readOnly() || !rows.query->isOpen() || rows.query->isEmpty()) return;
    rows.source->edit();
    rows.grid->setFocus(Qt::OtherFocusReason);
}

void OtherParameters::deleteRow(const Rows &rows)
{
    if (readOnly() || !rows.query->isOpen()) return;
    if (rows.query->isEmpty() && rows.query->state() != data::DatasetState::Insert) return;
    if (widgets::askConfirmation(QString::fromUtf8(kDeleteQuestion)) != widgets::kResultYes) return;
    rows.query->remove();
}

void OtherParameters::postRows()
{
    if (readOnly()) return;
    for (const Rows *rows : {&groups_, &products_, &markets_, &references_, &credits_}) post(*rows);
}

void OtherParameters::writePending()
{
    if (readOnly()) return;
    // A market before the exceptions that hang from it.
    for (const Rows *rows : {&markets_, &groups_, &products_, &references_, &credits_})
        if (rows->query->isOpen() && rows->query->updatesPending()) rows->query->applyUpdates();
}

bool OtherParameters::changesPending() const
{
    for (const Rows *rows : {&markets_, &groups_, &products_, &references_, &credits_})
        if (typing(*rows) || (rows->query->isOpen() && rows->query->updatesPending())) return true;
    return false;
}

void OtherParameters::dropChanges()
{
    // The exceptions first: dropping a market's change makes them follow it again.
    for (const Rows *rows : {&groups_, &products_, &markets_, &references_, &credits_}) {
        if (!rows->query->isOpen()) continue;
        rows->query->cancel();
        rows->query->cancelUpdates();
    }
}

// ---------------------------------------------------------------- buttons

void OtherParameters::btnOutrosParametrosAddMercadoClick()
{
    addRow(markets_);
}

void OtherParameters::btnOutrosParametrosModMercadoClick()
{
    modifyRow(markets_);
}

void OtherParameters::btnOutrosParametrosExcMercadoClick()
{
    if (readOnly() || !Q_BaseCustoMercado->isOpen()) return;
    data::Query &q = *Q_BaseCustoMercado;
    // Whatever the exceptions hold is written before the question: they are
    // counted as stored, and reloaded afterwards whatever the answer.
    settleExceptions();
    struct Reload {
        OtherParameters *self;
        ~Reload()
        {
            widgets::guarded([this] { self->reloadExceptions(); });
        }
    } reload{this};
    if (q.isEmpty() && q.state() != data::DatasetState::Insert) return;

    // The exceptions go with the market (the database cascades): the question says how many.
    const bool stored = q.state() != data::DatasetState::Insert && q.updateStatus() != data::UpdateKind::Inserted;
    const data::Value storedMarket = stored ? q.fieldByName("ID_MERCADO").oldValue() : data::Value();
    const auto count = [&](const char *table) {
        if (storedMarket.isNull()) return 0.0;
        data::Query c(q.connection());
        c.sql().add(std::string("SELECT COUNT(*) FROM KORVA_CST.") + table +
                    " WHERE ID_BASE_CUSTO = :id_base_custo AND ID_MERCADO = :id_mercado");
        c.param("id_base_custo").setFloat(periodValue("ID_BASE_CUSTO"));
        c.param("id_mercado").setFloat(storedMarket.toFloat());
        c.open();
        return c.field(0).asFloat();
    };
    const double products = count("PRODUTO_MERCADO"), groups = count("BASE_CUSTO_GRUPO");
    QString question = QString::fromUtf8(kDeleteQuestion);
    if (products + groups > 0)
        question += QStringLiteral("\n\nSerão excluídas também as exceções deste mercado: %1 por produto e %2 por "
                                   "família e grupo.")
                        .arg(products)
                        .arg(groups);
    if (widgets::askConfirmation(question) != widgets::kResultYes) return;

    // Exceptions another user added or removed while the question was on
    // screen would go unannounced: then nothing is deleted.
    bool changed = false;
    {
        data::Transaction t(q.connection());
        changed = count("PRODUTO_MERCADO") != products || count("BASE_CUSTO_GRUPO") != groups;
        if (!changed) {
            q.remove();
            t.commit();
        }
    }
    if (changed)
        refuse("As exceções deste mercado foram alteradas por outro usuário enquanto a exclusão era confirmada. "
               "Nada foi excluído.");
}

void OtherParameters::btnOutrosParametrosAddProdExcecoesClick()
{
    if (readOnly()) return;
    checkMarket();
    addRow(products_);
}

void OtherParameters::btnOutrosParametrosModProdExcecoesClick()
{
    if (readOnly()) return;
    checkMarket();
    modifyRow(products_);
}

void OtherParameters::btnOutrosParametrosExcProdExcecoesClick()
{
    deleteRow(products_);
}

void OtherParameters::btnOutrosParametrosAddGrupoExcecoesClick()
{
    if (readOnly()) return;
    checkMarket();
    addRow(groups_);
}

void OtherParameters::btnOutrosParametrosModGrupoExcecoesClick()
{
    if (readOnly()) return;
    checkMarket();
    modifyRow(groups_);
}

void OtherParameters::btnOutrosParametrosExcGrupoExcecoesClick()
{
    deleteRow(groups_);
}

void OtherParameters::btnOutrosParametrosAddCreditoClick()
{
    addRow(credits_);
}

void OtherParameters::btnOutrosParametrosModCreditoClick()
{
    modifyRow(credits_);
}

void OtherParameters::btnOutrosParametrosExcCreditoClick()
{
    deleteRow(credits_);
}

void OtherParameters::btnOutrosParametrosAddRefClick()
{
    addRow(references_);
}

void OtherParameters::btnOutrosParametrosModRefClick()
{
    modifyRow(references_);
}

void OtherParameters::btnOutrosParametrosExcRefClick()
{
    deleteRow(references_);
}

void OtherParameters::btnGrupoObterInfICMSClick()
{
    if (readOnly()) return;
    // Without a market the dialog would write exceptions of market 0.
    checkMarket();
    settleExceptions();
    auto *dialog = new TF_ParametrosCusteioInfICMS(window_, *Q_BaseCustoMercado);
    F_ParametrosCusteioInfICMS = dialog;
    // Also after an error: the dialog goes and the exceptions show what it wrote.
    struct After {
        OtherParameters *self;
        TF_ParametrosCusteioInfICMS *dialog;
        ~After()
        {
            delete dialog;
            widgets::guarded([this] { self->reloadExceptions(); });
        }
    } after{this, dialog};
    dialog->exec();
}

void OtherParameters::btnImportarClick()
{
    if (readOnly() || !ImportaMercado) return;
    // A price being typed is written first: the import then works on what is stored.
    post(references_);
    if (Q_BaseCustoReferencia->updatesPending()) Q_BaseCustoReferencia->applyUpdates();
    if (!ImportaMercado(window_)) return;
    // The grid shows the prices as imported, not the old ones the user could
    // otherwise go on editing.
    Q_BaseCustoReferencia->close();
    Q_BaseCustoReferencia->open();
}

void OtherParameters::b_leiauteImportacaoClick()
{
    q_layout->close();
    q_layout->open();
    ImportLayoutReport ppRelLayout(*q_layout, module::dataBase(), periodValue("ID_BASE_CUSTO"));
    framework::TF_Preview F_Preview(window_);
    F_Preview.Execute(ppRelLayout);
}

// ---------------------------------------------------------------- products, families and groups

std::optional<double> OtherParameters::typedCode(const QString &text) const
{
    return widgets::parseLocaleNumber(text.toStdString(), widgets::displaySymbols());
}

std::optional<OtherParameters::Product> OtherParameters::productOfCode(const data::Value &code) const
{
    const data::Value key = module::BuscaValor("KORVA_VEN.PRODUTO", "SEQUENCIAL_PRODUTO", "CODIGO_PRODUTO", "", code);
    if (key.isNull()) return std::nullopt;
    return Product{key.toFloat(),
                   module::BuscaValor("KORVA_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", code)};
}

void OtherParameters::setProduct(data::Query &q, double code, const Product &product)
{
    q.fieldByName("CODIGO_PRODUTO").setFloat(code);
    q.fieldByName("ID_PRODUTO").setFloat(product.key);
    q.fieldByName("NOME_PRODUTO").setValue(product.name);
}

void OtherParameters::pickProduct(const Rows &rows, bool reference)
{
    data::Query &q = *rows.query;
    if (readOnly() || !q.isOpen()) return;
    if (!framework::F_PesquisaGlobal5) throw data::Error("the lookup dialog does not exist");
    const data::Value chosen = framework::F_PesquisaGlobal5->Open(
        "SELECT codigo_produto \"Código\", descricao \"Descrição\" FROM KORVA_VEN.PRODUTO", 1, 1, 3,
        framework::pgWordSearch, "");
    if (chosen.isNull()) return;
    const std::optional<Product> product = productOfCode(chosen);
    if (!product) refuse(kProdutoNaoCadastrado);
    if (!editing(q)) rows.source->edit();
    setProduct(q, chosen.toFloat(), *product);
    if (reference) setReferenceGroup(chosen.toFloat());
}

void OtherParameters::validateProduct(const Rows &rows, widgets::CellValidation &check, bool reference)
{
    // A refused code changes nothing of the row: the key and the name would
    // no longer belong to the code shown beside them.
    std::optional<Product> product;
    const std::optional<double> code = typedCode(check.text);
    try {
        if (code) product = productOfCode(data::Value(*code));
    } catch (const std::exception &) {
    }
    if (!product) {
        check.error = true;
        check.errorText = QString::fromUtf8(kProdutoNaoCadastrado);
        return;
    }
    setProduct(*rows.query, *code, *product);
    if (reference) setReferenceGroup(*code);
    check.text = widgets::editText(data::Value(*code));
}

void OtherParameters::grdOutrosParametrosExcecoesID_PRODUTOPropertiesButtonClick()
{
    pickProduct(products_, false);
}

void OtherParameters::grdOutrosParametrosExcecoesID_PRODUTOPropertiesValidate(widgets::CellValidation &check)
{
    validateProduct(products_, check, false);
}

void OtherParameters::grdOutrosParametrosGrupoExecoesCODIGO_FAMILIAPropertiesButtonClick()
{
    if (readOnly() || !Q_BaseGrupo->isOpen()) return;
    if (!framework::F_PesquisaGlobal5) throw data::Error("the lookup dialog does not exist");
    const data::Value chosen = framework::F_PesquisaGlobal5->Open(
        "SELECT codigo_familia \"Código\", nome \"Nome\" FROM KORVA_MAT.FAMILIA", 1, 1, 3, framework::pgWordSearch, "");
    if (chosen.isNull()) return;
    if (!editing(*Q_BaseGrupo)) dsBaseGrupo->edit();
    Q_BaseGrupo->fieldByName("CODIGO_FAMILIA").setFloat(chosen.toFloat());
    Q_BaseGrupo->fieldByName("NOME_FAMILIA")
        .setValue(module::BuscaValor("KORVA_MAT.FAMILIA", "NOME", "CODIGO_FAMILIA", "", chosen));
    Q_BaseGrupo->fieldByName("CODIGO_GRUPO").clear();
    Q_BaseGrupo->fieldByName("NOME_GRUPO").clear();
}

void OtherParameters::grdOutrosParametrosGrupoExecoesCODIGO_FAMILIAPropertiesValidate(widgets::CellValidation &check)
{
    // A refused family changes nothing of the row: written with an empty
    // group, an unknown family would pass the database's check.
    data::Value name;
    const std::optional<double> code = typedCode(check.text);
    try {
        if (code) name = module::BuscaValor("KORVA_MAT.FAMILIA", "NOME", "CODIGO_FAMILIA", "", data::Value(*code));
    } catch (const std::exception &) {
    }
    if (name.isNull()) {
        check.error = true;
        check.errorText = QStringLiteral("Familia não cadastrada!");
        return;
    }
    Q_BaseGrupo->fieldByName("CODIGO_FAMILIA").setFloat(*code);
    Q_BaseGrupo->fieldByName("NOME_FAMILIA").setValue(name);
    Q_BaseGrupo->fieldByName("CODIGO_GRUPO").clear();
    Q_BaseGrupo->fieldByName("NOME_GRUPO").clear();
    check.text = widgets::editText(data::Value(*code));
}

void OtherParameters::grdOutrosParametrosGrupoExecoesCODIGO_GRUPOPropertiesButtonClick()
{
    if (readOnly() || !Q_BaseGrupo->isOpen()) return;
    if (!framework::F_PesquisaGlobal5) throw data::Error("the lookup dialog does not exist");
    // Groups are numbered within their family: without one there is nothing to offer.
    const data::Value family = Q_BaseGrupo->isEmpty() ? data::Value() : Q_BaseGrupo->fieldByName("CODIGO_FAMILIA").value();
    if (family.isNull()) refuse("Informe a Família!");
    const std::string inFamily = "codigo_familia = " + data::formatNumber(family.toFloat());
    const data::Value chosen = framework::F_PesquisaGlobal5->Open(
        "SELECT codigo_grupo \"Código\", nome \"Nome\" FROM KORVA_MAT.GRUPO WHERE " + inFamily, 1, 1, 3,
        framework::pgWordSearch, "");
    if (chosen.isNull()) return;
    if (!editing(*Q_BaseGrupo)) dsBaseGrupo->edit();
    Q_BaseGrupo->fieldByName("CODIGO_GRUPO").setFloat(chosen.toFloat());
    Q_BaseGrupo->fieldByName("NOME_GRUPO").setValue(module::BuscaValor("KORVA_MAT.GRUPO", "NOME", "CODIGO_GRUPO", inFamily, chosen));
}

void OtherParameters::grdOutrosParametrosGrupoExecoesCODIGO_GRUPOPropertiesValidate(widgets::CellValidation &check)
{
    data::Value name;
    const std::optional<double> code = typedCode(check.text);
    const data::Value family = Q_BaseGrupo->fieldByName("CODIGO_FAMILIA").value();
    try {
        if (code && !family.isNull())
            name = module::BuscaValor("KORVA_MAT.GRUPO", "NOME", "CODIGO_GRUPO",
                                      "codigo_familia = " + data::formatNumber(family.toFloat()), data::Value(*code));
    } catch (const std::exception &) {
    }
    if (name.isNull()) {
        check.error = true;
        check.errorText = QStringLiteral("Grupo não cadastrado!");
        return;
    }
    Q_BaseGrupo->fieldByName("CODIGO_GRUPO").setFloat(*code);
    Q_BaseGrupo->fieldByName("NOME_GRUPO").setValue(name);
    check.text = widgets::editText(data::Value(*code));
}

void OtherParameters::setReferenceGroup(double code)
{
    data::Query q(module::dataBase());
    q.sql().add("SELECT g.descricao grupo, f.descricao familia");
    q.sql().add("  FROM KORVA_PCP.GRUPO g, KORVA_PCP.FAMILIA f, KORVA_VEN.PRODUTO p");
    q.sql().add(" WHERE g.id_familia = f.id_familia");
    q.sql().add("   AND g.id_grupo = p.id_grupo");
    q.sql().add("   AND p.codigo_produto = :codigo_produto");
    q.param("codigo_produto").setFloat(code);
    q.open();
    // A product of no group goes under the empty family and group, not under
    // those of the product the row held before.
    Q_BaseCustoReferencia->fieldByName("FAMILIA").setValue(q.isEmpty() ? data::Value() : q.fieldByName("FAMILIA").value());
    Q_BaseCustoReferencia->fieldByName("GRUPO").setValue(q.isEmpty() ? data::Value() : q.fieldByName("GRUPO").value());
}

void OtherParameters::cxGridDBColumn3PropertiesButtonClick()
{
    pickProduct(references_, true);
}

void OtherParameters::cxGridDBColumn3PropertiesValidate(widgets::CellValidation &check)
{
    validateProduct(references_, check, true);
}

// ---------------------------------------------------------------- dataset events

void OtherParameters::Q_BaseCustoMercadoAfterOpen()
{
    reloadExceptions();
    setFormats(*Q_BaseCustoMercado, {{"ICMS", "#,##0.00 %"},
                                     {"PIS_COFINS", "#,##0.00 %"},
                                     {"OUTROS_TRIBUTOS", "#,##0.00 %"},
                                     {"FRETE", "#,##0.000 /Kg"},
                                     {"SEGURO_CARGA", "#,##0.00 %"},
                                     {"DESPESA_EXPORTACAO", "#,##0.000 / Kg"},
                                     {"PROCESSO_EXPORTACAO", "#,##0.00"},
                                     {"COMISSAO", "#,##0.00 %"}});
}

void OtherParameters::Q_BaseCustoMercadoAfterInsert()
{
    newRow(*Q_BaseCustoMercado, "ID_BASE_CUSTO_MERCADO", "KORVA_CST.SQ_BASE_CUSTO_MERCADO", false);
}

void OtherParameters::Q_BaseCustoMercadoAfterPost()
{
    // Changes left over from a refused write go with this one, all or none.
    Q_BaseCustoMercado->applyUpdates();
}

void OtherParameters::Q_BaseCustoMercadoAfterDelete()
{
    Q_BaseCustoMercado->applyUpdates();
}

void OtherParameters::exceptionFormats(data::Query &q, const std::string &percent)
{
    const std::string kg = perKg() ? " /Kg" : "";
    setFormats(q, {{"MOD", "#,0.000" + kg},
                   {"CIF", "#,0.000" + kg},
                   {"ADMINISTRATIVO", "#,##0.000" + kg},
                   {"ICMS_DEB", percent},
                   {"ICMS_CRE", percent},
                   {"PIS_COFINS", percent},
                   {"OUTROS_TRIBUTOS", percent},
                   {"FRETE", "#,0.000 /Kg"},
                   {"COMISSAO", percent},
                   {"DESPESA_EXPORTACAO", "#,0.000 /Kg"},
                   {"PROCESSO_EXPORTACAO", "#,0.000 /Kg"}});
}

void OtherParameters::newRow(data::Query &q, const char *key, const char *sequence, bool ofMarket)
{
    q.fieldByName(key).setFloat(module::ProximoSequencial(sequence));
    q.fieldByName("ID_BASE_CUSTO").setFloat(periodValue("ID_BASE_CUSTO"));
    if (ofMarket) q.fieldByName("ID_MERCADO").setFloat(currentMarket());
}

void OtherParameters::Q_ProdutoMercadoAfterOpen()
{
    exceptionFormats(*Q_ProdutoMercado, "#,0.00 %");
}

void OtherParameters::Q_ProdutoMercadoAfterInsert()
{
    newRow(*Q_ProdutoMercado, "ID_PRODUTO_MERCADO", "KORVA_CST.SQ_PRODUTO_MERCADO", true);
}

void OtherParameters::Q_ProdutoMercadoAfterPost()
{
    Q_ProdutoMercado->applyUpdates();
}

void OtherParameters::Q_ProdutoMercadoAfterDelete()
{
    Q_ProdutoMercado->applyUpdates();
}

void OtherParameters::Q_BaseGrupoAfterOpen()
{
    exceptionFormats(*Q_BaseGrupo, "#,##0.00 %");
}

void OtherParameters::Q_BaseGrupoAfterInsert()
{
    newRow(*Q_BaseGrupo, "ID_BASE_CUSTO_GRUPO", "KORVA_CST.SQ_BASE_CUSTO_GRUPO", true);
}

void OtherParameters::Q_BaseGrupoAfterPost()
{
    Q_BaseGrupo->applyUpdates();
}

void OtherParameters::Q_BaseGrupoAfterDelete()
{
    Q_BaseGrupo->applyUpdates();
}

void OtherParameters::Q_BaseUFAfterOpen()
{
    setFormats(*Q_BaseUF, {{"APROVEITAMENTO_CREDITO", "#,##0.00 %"}});
}

void OtherParameters::Q_BaseUFAfterInsert()
{
    newRow(*Q_BaseUF, "ID_BASE_CUSTO_UF", "KORVA_CST.SQ_BASE_CUSTO_UF", false);
}

void OtherParameters::Q_BaseUFAfterPost()
{
    Q_BaseUF->applyUpdates();
}

void OtherParameters::Q_BaseUFAfterDelete()
{
    Q_BaseUF->applyUpdates();
}

void OtherParameters::expandReferenceGroups()
{
    grdOutrosParametrosReferencia->expandAllGroups();
}

void OtherParameters::Q_BaseCustoReferenciaAfterOpen()
{
    setFormats(*Q_BaseCustoReferencia, {{"PRECO_UNITARIO", "#,##0.00"}});
    expandReferenceGroups();
}

void OtherParameters::Q_BaseCustoReferenciaAfterInsert()
{
    newRow(*Q_BaseCustoReferencia, "ID_BASE_CUSTO_REFERENCIA", "KORVA_CST.SQ_BASE_CUSTO_REFERENCIA", false);
}

void OtherParameters::Q_BaseCustoReferenciaAfterPost()
{
    // A posted row may have moved to another band: every band stays open.
    expandReferenceGroups();
    Q_BaseCustoReferencia->applyUpdates();
}

void OtherParameters::Q_BaseCustoReferenciaAfterDelete()
{
    Q_BaseCustoReferencia->applyUpdates();
}

}  // namespace korva::costing

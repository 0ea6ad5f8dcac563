/*
 * Builds the "Outros Parâmetros" group box of a costing period and wires it, leaving the click,
 * validation and dataset handlers it connects to other methods of OtherParameters. The constructor
 * creates the queries and data sources, then runs one build method per panel: markets, product
 * exceptions, group exceptions, ICMS credits and reference prices. Each build method sets the SQL
 * and the list of columns to write, hooks the query through setUpDataset, then makes the grid, its
 * columns and its buttons. The current market row drives the two exception grids, while credits
 * and references depend on the period alone. No query is opened while building, so the
 * :id_base_custo and :id_mercado parameters must be given values before the first open.
 */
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

// What the market grid has of the window's width, between its frame and the buttons.
constexpr int kMarketGridWidth = 860;

// Starts every grid from the same settings: editing, inserting and deleting on, Enter and Tab
// moving from cell to cell. A builder that wants less turns it off afterwards, as the market grid
// does with deleting and the two exception grids with inserting. The grid and its view get
// separate object names, and the columns take the view's name as their prefix.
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

// Names the column by joining prefix and name, so "grdOutrosParametrosMercado" and "FRETE" give
// "grdOutrosParametrosMercadoFRETE". Name and field are read as Latin-1 and must stay plain ASCII,
// while the caption is read as UTF-8 because titles such as "Comissão" carry accents. The width is
// a starting value that fit may replace later.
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
    // The first text serves as both the column's name and its field, the second is the title. The
    // row order must match the order of the pointers that both callers pass, because they are
    // paired by position alone.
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
    // Each new column is written through its pointer into the caller's member. The hints after the
    // loop also go by position: 0 is MOD, 1 is CIF, 7 is DESPESA_EXPORTACAO and 8 is
    // PROCESSO_EXPORTACAO. A row put into the table before one of these moves its hint to the
    // wrong column unless the index moves too. The width of 80 is provisional, as both callers run
    // fit on these columns afterwards.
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
    // Measured in the view's own font, so a font set on the view after this call would leave the
    // width out of step with the text.
    const QFontMetrics fm(c->view()->font());
    // A column without a caption is measured by its field name.
    const QString title = c->caption().isEmpty() ? c->fieldName() : c->caption();
    // The wider of the two texts counts, plus 12 pixels of margin: a title of 60 and a sample of
    // 72 give 84, while a title of 95 with the same sample gives 107.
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
    // Buttons and pictures are paired by position, and the loop runs over the pictures alone, so
    // buttons needs at least as many entries or b would run past its end. Each created button is
    // stored through its pointer into the caller's member, which is why the callers can connect
    // the members as soon as this returns.
    auto b = buttons.begin();
    for (const auto &[objectName, glyph, hint] : pictures) {
        **b = glyphButton(panel, QLatin1String(objectName), glyphIcon(glyph), QString::fromUtf8(hint));
        l->addWidget(**b);
        ++b;
    }
    // The stretch takes the height left over and keeps the buttons together at the top.
    l->addStretch(1);
    return panel;
}

// Gives the tab its layout: the grid has the stretch and takes all spare width, the button panel
// keeps its own. The tab must not have a layout yet, since a widget holds just one.
QWidget *gridWithButtons(QWidget *tab, widgets::Grid *grid, QFrame *buttons)
{
    auto *l = new QHBoxLayout(tab);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(2);
    l->addWidget(grid, 1);
    l->addWidget(buttons);
    return tab;
}

}  // namespace

// ---------------------------------------------------------------- creation

OtherParameters::OtherParameters(TF_ParametrosCusteioUnidadesDetalhe *window)
    : QGroupBox(QStringLiteral("Outros Parâmetros"), window->clientArea()), window_(window)
{
    setObjectName(QStringLiteral("gpbOutrosParametros"));
    // The selector goes by object name and must match the name set just above. If only one of the
    // two is changed, the title loses its bold weight.
    setStyleSheet(QStringLiteral("QGroupBox#gpbOutrosParametros { font-weight: bold; }"));

    // queries_ owns the datasets, and the named pointers below are plain aliases into it by fixed
    // index, so none of them may be deleted. The build methods use these aliases and the data
    // sources at once, which is why both are set up before any panel is built.
    for (auto &q : queries_) q = std::make_unique<data::Query>(session::dataBase());
    Q_BaseCustoMercado = queries_[0].get();
    Q_ProdutoMercado = queries_[1].get();
    Q_BaseGrupo = queries_[2].get();
    Q_BaseUF = queries_[3].get();
    Q_BaseCustoReferencia = queries_[4].get();
    Q_Mercado = queries_[5].get();
    q_layout = queries_[6].get();
    // The data sources are Qt children of the group box, unlike the queries, which are held by
    // unique_ptr in a member. The two are therefore destroyed at different moments, and the
    // destructor has to allow for it.
    dsBaseCustoMercado = new widgets::DataSource(this);
    dsProdutoMercado = new widgets::DataSource(this);
    dsBaseGrupo = new widgets::DataSource(this);
    dsBaseUF = new widgets::DataSource(this);
    dsBaseCustoReferencia = new widgets::DataSource(this);
    dtsMercado = new widgets::DataSource(this);
    dtsMercado->setObjectName(QStringLiteral("dtsMercado"));
    Q_Mercado->objectName = "Q_Mercado";
    // Feeds the lookup of the market column, which shows a name for each stored id. It does not go
    // through setUpDataset, so it gets none of the hooks or the update object that the five edited
    // queries have.
    Q_Mercado->sql().add("Select * from korva_cst.mercado");
    dtsMercado->setDataSet(Q_Mercado);
    q_layout->objectName = "q_layout";
    // Yields one row with one column, campo. No data source is tied to this query, so the
    // destructor has nothing to detach for it.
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

    // buildMarkets must come first, because it creates pgExcecoes, to which the next two methods
    // add their tabs. The order of those two is the order of the tabs: products, then groups. The
    // credit and reference sheets only have to exist before the addTab calls at the end.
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
        // The grid, Panel2 and pgExcecoes were created as children of the group box. Putting them
        // into this layout moves them under TabSheet1.
        top->addWidget(cxGrid1, 1);
        top->addWidget(Panel2);
        // The market row has the stretch and pgExcecoes a fixed height, so when the window grows,
        // the added height goes to the market grid.
        l->addLayout(top, 1);
        l->addWidget(pgExcecoes);
    }
    // The sheets were created without a parent, and addTab is what hands them to the tab widget,
    // which then deletes them with itself. A sheet that is built but not added would have no
    // owner.
    pgOutrosParametros->addTab(TabSheet1, QStringLiteral("Mercado"));
    pgOutrosParametros->addTab(TabSheet2, QStringLiteral("Crédido ICMS"));
    pgOutrosParametros->addTab(TabSheet3, QStringLiteral("Referência Mercado"));
}

// Members are destroyed before the base class deletes the Qt children, so the queries go while the
// data sources and grids still live. Detaching each data source first keeps them from reaching a
// deleted query. A new data source over one of queries_ has to be added to this list.
OtherParameters::~OtherParameters()
{
    // The views let go of the datasets before they go.
    for (widgets::DataSource *ds :
         {dsBaseCustoMercado, dsProdutoMercado, dsBaseGrupo, dsBaseUF, dsBaseCustoReferencia, dtsMercado})
        ds->setDataSet(nullptr);
}

// Common wiring of the five edited queries. The update object is handed over by address, so it
// must live as long as the query uses it; the builders pass members for this reason. The
// after-hooks drop the Query argument, since each handler belongs to one known query. The data
// source is connected last, when all hooks are in place, so the grid does not meet a dataset that
// is only half set up.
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
        // readOnly() is asked at each post and not once at set-up, so a change in the user's
        // access counts from the next row on. The exception is thrown before the row is posted and
        // thereby stops the post.
        if (readOnly()) throw widgets::Abort();
    };
    q->beforeDelete = [this](data::Query &) {
        // Deleting has a hook of its own, so the check is repeated here. With the one in
        // beforePost alone, a user who may only look could still delete rows.
        if (readOnly()) throw widgets::Abort();
    };
    ds->setDataSet(q);
}

// ---------------------------------------------------------------- building

void OtherParameters::buildMarkets()
{
    // Lists the markets of one period. The names of the markets are not joined in; the grid finds
    // them through the lookup on dtsMercado.
    Q_BaseCustoMercado->sql().add("SELECT b.* FROM KORVA_CST.BASE_CUSTO_MERCADO b WHERE b.id_base_custo = :id_base_custo");
    // Takes the table, its key and the columns to write. A figure newly shown in the grid also has
    // to be listed here to be saved.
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
        // A signal may come while the market query is closed, when there is no current row to take
        // a market from. The check skips those calls.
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
    // The cell holds ID_MERCADO and shows the DESCRICAO of the row in dtsMercado with the same id,
    // so the names depend on Q_Mercado being open.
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
    // Replaces the widths given above by measured ones. Each sample is a large figure with the
    // sign or unit of its column, so that a value like "100,00 %" is not cut off. The market's
    // name is left out, because its width is worked out below from the sum of these.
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
    // Must run after the fit calls, since it adds up their results, and before the hidden id
    // column is added, whose 40 pixels would otherwise count as a visible figure.
    for (widgets::GridColumn *c : v->columns())
        if (c != grdOutrosParametrosMercadoID_MERCADO) figures += c->width();
    // With figures adding up to 600 the name gets 860 - 600 = 260 pixels. With 760 only 100 would
    // remain, so the lower limit of 150 applies and the columns together exceed 860.
    grdOutrosParametrosMercadoID_MERCADO->setWidth(std::max(150, kMarketGridWidth - figures));
    // A second column on the field ID_MERCADO, hidden and read-only, without the lookup. It stands
    // beside the visible column, which shows the name in place of the id.
    grdOutrosParametrosMercadoID = column(v, p, "ID", "ID_MERCADO", "", 40);
    grdOutrosParametrosMercadoID->setVisible(false);
    grdOutrosParametrosMercadoID->setReadOnly(true);
    // The handler's answer decides whether the given row may take the focus. As the exceptions
    // follow the current market, this also bears on which exceptions are shown.
    v->setCanFocusRow([this](int row) { return grdOutrosParametrosMercadoCanFocusRecord(row); });

    // Has to come before the connect calls, because buttonPanel is what fills the three button
    // members.
    Panel2 = buttonPanel(this, QStringLiteral("Panel2"),
                         {&btnOutrosParametrosAddMercado, &btnOutrosParametrosModMercado, &btnOutrosParametrosExcMercado},
                         {{"btnOutrosParametrosAddMercado", Glyph::Add, "Adicionar mercado"},
                          {"btnOutrosParametrosModMercado", Glyph::Modify, "Modificar mercado"},
                          {"btnOutrosParametrosExcMercado", Glyph::Delete, "Excluir mercado"}});
    // Qt does not support an exception that escapes a slot, and posting or deleting can throw
    // widgets::Abort. New buttons should therefore be connected through widgets::guard in the same
    // way.
    connect(btnOutrosParametrosAddMercado, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosAddMercadoClick(); }));
    connect(btnOutrosParametrosModMercado, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosModMercadoClick(); }));
    connect(btnOutrosParametrosExcMercado, &QToolButton::clicked, this,
            widgets::guard([this] { btnOutrosParametrosExcMercadoClick(); }));
    // Keeps query, data source and view together as one record. Each of the five panels does this
    // as its last or nearly last step, when all three exist.
    markets_ = {Q_BaseCustoMercado, dsBaseCustoMercado, v};

    pgExcecoes = new QTabWidget(this);
    pgExcecoes->setObjectName(QStringLiteral("pgExcecoes"));
    // The fixed height is the counterpart of the stretch that the constructor gives to the market
    // grid above it.
    pgExcecoes->setFixedHeight(197);
}

// Needs pgExcecoes from buildMarkets. The rows belong to one period and one market, so the query
// has to be run again with another :id_mercado when the market changes.
void OtherParameters::buildProductExceptions()
{
    Q_ProdutoMercado->sql().add("SELECT b.*, p.CODIGO_PRODUTO, p.DESCRICAO NOME_PRODUTO");
    Q_ProdutoMercado->sql().add("  FROM KORVA_CST.PRODUTO_MERCADO b, KORVA_VEN.PRODUTO p");
    // This is an inner join: an exception whose product no longer exists in KORVA_VEN.PRODUTO does
    // not appear in the grid, although its row is still in PRODUTO_MERCADO.
    Q_ProdutoMercado->sql().add(" WHERE p.SEQUENCIAL_PRODUTO = b.ID_PRODUTO");
    Q_ProdutoMercado->sql().add("   AND b.id_base_custo = :id_base_custo");
    Q_ProdutoMercado->sql().add("   AND b.id_mercado = :id_mercado");
    // Names columns of PRODUTO_MERCADO only. CODIGO_PRODUTO and NOME_PRODUTO come from the joined
    // product table and must stay out, as the table to be written does not supply them.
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
    // Named after ID_PRODUTO but bound to CODIGO_PRODUTO, the code that the user sees and types.
    // The update list writes ID_PRODUTO, so a changed code reaches the table only if the id is set
    // along with it. The button and the validation handler are the two ways in which a product is
    // entered here.
    grdOutrosParametrosExcecoesID_PRODUTO = column(v, p, "ID_PRODUTO", "CODIGO_PRODUTO", "Produto", 70);
    grdOutrosParametrosExcecoesID_PRODUTO->setButtonEditor(
        [this](widgets::GridColumn &) { grdOutrosParametrosExcecoesID_PRODUTOPropertiesButtonClick(); }, true);
    grdOutrosParametrosExcecoesID_PRODUTO->setOnValidate(
        [this](widgets::CellValidation &c) { grdOutrosParametrosExcecoesID_PRODUTOPropertiesValidate(c); });
    grdOutrosParametrosExcecoesNOME_PRODUTO = column(v, p, "NOME_PRODUTO", "NOME_PRODUTO", "Descrição", 250);
    grdOutrosParametrosExcecoesNOME_PRODUTO->setReadOnly(true);
    // The pointers must follow the order of the table in exceptionColumns: MOD, CIF, ICMS_DEB and
    // so on to CRITERIO_RECEITA. They all have the same type, so two swapped entries would compile
    // and leave each member pointing to the other's column.
    exceptionColumns(v, p, {&grdOutrosParametrosExcecoesMOD, &grdOutrosParametrosExcecoesCIF,
                            &grdOutrosParametrosExcecoesICMS_DEB, &grdOutrosParametrosExcecoesPIS_COFINS,
                            &grdOutrosParametrosExcecoesOUTROS_TRIBUTOS, &grdOutrosParametrosExcecoesFRETE,
                            &grdOutrosParametrosExcecoesCOMISSAO, &grdOutrosParametrosExcecoesDESPESA_EXPORTACAO,
                            &grdOutrosParametrosExcecoesPROCESSO_EXPORTACAO, &grdOutrosParametrosExcecoesADMINISTRATIVO,
                            &grdOutrosParametrosExcecoesCRITERIO_RATEIO, &grdOutrosParametrosExcecoesCRITERIO_RECEITA});
    // The product name keeps its 250 pixels, because a description has no typical length to
    // measure. The code column is fitted along with the figures.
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
    // Both joins are outer joins, unlike the one for products: a row stays visible with an empty
    // name when its family or group is not found, for example when CODIGO_GRUPO is null.
    Q_BaseGrupo->sql().add("  LEFT JOIN KORVA_MAT.FAMILIA f ON f.CODIGO_FAMILIA = b.CODIGO_FAMILIA");
    // A group is identified by family and group code together. Group 1 of family 2 and group 1 of
    // family 5 are different groups, and joining by the group code alone would repeat the
    // exception once for each family that has this code.
    Q_BaseGrupo->sql().add("  LEFT JOIN KORVA_MAT.GRUPO g ON g.CODIGO_FAMILIA = b.CODIGO_FAMILIA");
    Q_BaseGrupo->sql().add("                            AND g.CODIGO_GRUPO = b.CODIGO_GRUPO");
    Q_BaseGrupo->sql().add(" WHERE b.id_base_custo = :id_base_custo");
    Q_BaseGrupo->sql().add("   AND b.id_mercado = :id_mercado");
    // The joined names NOME_FAMILIA and NOME_GRUPO are left out, as they belong to other tables.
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
    // Inserting alone is turned off. Editing and deleting keep the settings of makeGrid.
    grdOutrosParametrosGrupoExecoes->setInserting(false);
    grdOutrosParametrosGrupoExecoes->setGridStyle(widgets::GridStyleSheet::windowsStandard());
    const QString p = QStringLiteral("grdOutrosParametrosGrupoExecoes");
    widgets::GridView *v = grdOutrosParametrosGrupoExecoes;
    // Family and group are bound directly to the code columns of BASE_CUSTO_GRUPO, which the
    // update list writes. The product grid differs here, as it shows a joined code and stores an
    // id.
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
    // Takes the pointers in the same fixed order as the product grid, so a figure added to the
    // shared table needs a new entry in both calls and a larger array.
    exceptionColumns(v, p, {&grdOutrosParametrosGrupoExecoesMOD, &grdOutrosParametrosGrupoExecoesCIF,
                            &grdOutrosParametrosGrupoExecoesICMS_DEB, &grdOutrosParametrosGrupoExecoesPIS_COFINS,
                            &grdOutrosParametrosGrupoExecoesOUTROS_TRIBUTOS, &grdOutrosParametrosGrupoExecoesFRETE,
                            &grdOutrosParametrosGrupoExecoesCOMISSAO, &grdOutrosParametrosGrupoExecoesDESPESA_EXPORTACAO,
                            &grdOutrosParametrosGrupoExecoesPROCESSO_EXPORTACAO,
                            &grdOutrosParametrosGrupoExecoesADMINISTRATIVO, &grdOutrosParametrosGrupoExecoesCRITERIO_RATEIO,
                            &grdOutrosParametrosGrupoExecoesCRITERIO_RECEITA});
    // The two name columns stay at 150 pixels; the codes and figures are fitted to the sample.
    for (widgets::GridColumn *c : v->columns())
        if (c != grdOutrosParametrosGrupoExecoesNOME_FAMILIA && c != grdOutrosParametrosGrupoExecoesNOME_GRUPO)
            fit(c, "10,000 /Kg");

    // Four buttons here instead of three: the last one, for ICMS information, exists for groups
    // and not for products.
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
    // Filtered by the period alone, without a market, so these rows stay the same when another
    // market is selected.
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
    // A state typed as "sp" is entered as "SP", so the same state does not end up in two
    // spellings.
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
    // The product gives the code and name, and the group and family are there for the grouping of
    // the grid. The aliases FAMILIA and GRUPO must match the fields of the two grouping columns
    // below.
    Q_BaseCustoReferencia->sql().add(
        "SELECT b.*, p.CODIGO_PRODUTO, f.DESCRICAO FAMILIA, g.DESCRICAO GRUPO, p.DESCRICAO NOME_PRODUTO");
    Q_BaseCustoReferencia->sql().add("  FROM KORVA_CST.BASE_CUSTO_REFERENCIA b");
    // A reference without a matching product is not listed, but one whose product has no group is,
    // since the two joins that follow are outer joins. The family is reached through the group, so
    // such a product shows neither.
    Q_BaseCustoReferencia->sql().add("  JOIN KORVA_VEN.PRODUTO p ON b.ID_PRODUTO = p.SEQUENCIAL_PRODUTO");
    // Group and family come from KORVA_PCP and are joined by id. The group exceptions use
    // KORVA_MAT tables and codes, so the values of the two panels are not interchangeable.
    Q_BaseCustoReferencia->sql().add("  LEFT JOIN KORVA_PCP.GRUPO g ON p.ID_GRUPO = g.ID_GRUPO");
    Q_BaseCustoReferencia->sql().add("  LEFT JOIN KORVA_PCP.FAMILIA f ON g.ID_FAMILIA = f.ID_FAMILIA");
    Q_BaseCustoReferencia->sql().add(" WHERE b.id_base_custo = :id_base_custo");
    // Of what the grid shows, only the price is written directly. The product is saved through
    // ID_PRODUTO, and the code, name, group and family are there for display.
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
    // Level 0 is the outer grouping, so products are gathered by family first and by group within
    // it. Both columns are hidden, as their values would only repeat the grouping in each row.
    grdOutrosParametrosReferenciaColumn1->setGroupIndex(0);
    grdOutrosParametrosReferenciaColumn2 = column(v, p, "Column2", "GRUPO", "Grupo:", 100);
    grdOutrosParametrosReferenciaColumn2->setVisible(false);
    grdOutrosParametrosReferenciaColumn2->setGroupIndex(1);
    // Bound to the joined code while ID_PRODUTO is what gets saved, as in the product exceptions,
    // so choosing another product has to change the id as well.
    cxGridDBColumn3 = column(v, QString(), "cxGridDBColumn3", "CODIGO_PRODUTO", "Produto", 90);
    cxGridDBColumn3->setButtonEditor([this](widgets::GridColumn &) { cxGridDBColumn3PropertiesButtonClick(); }, false);
    cxGridDBColumn3->setOnValidate([this](widgets::CellValidation &c) { cxGridDBColumn3PropertiesValidate(c); });
    cxGridDBColumn4 = column(v, QString(), "cxGridDBColumn4", "NOME_PRODUTO", "Descrição", 420);
    cxGridDBColumn4->setReadOnly(true);
    cxGridDBColumn7 = column(v, QString(), "cxGridDBColumn7", "PRECO_UNITARIO", "Preço", 110);
    // Replaces the 90 and 110 pixels given above with measured widths. The description keeps its
    // 420.
    fit(cxGridDBColumn3, "9999999");
    fit(cxGridDBColumn7, "10.000,00");

    // Besides the usual three, this panel has a button for the Excel import and one for its
    // layout. The five pointers and five pictures must stay in the same order.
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

}  // namespace korva::costing

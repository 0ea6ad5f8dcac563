/*
 * Builds the costing-parameters window: its datasets, its four tabs and the wiring between them,
 * and takes them down again. The constructor first has buildDatasets create each query with its
 * SQL, update statements, event handlers and data source, and then builds the widgets, which are
 * bound to those sources as they are made. Small helpers give the pages, grids, columns and side
 * buttons a common setup, while the signals and dataset events are passed to the class's handler
 * methods. Nothing is opened here: the datasets are only prepared, and the edit controls start
 * disabled or read-only. The field names given to the grid columns and lookups must match the
 * column names and aliases in the SQL, so the two have to be changed together.
 */
#include "costing/costing_parameters.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <optional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

#include "costing/allocation_groups.h"
#include "costing/change_history_window.h"
#include "costing/copy_parameters.h"
#include "costing/period_details.h"
#include "data/error.h"
#include "framework/filter_statement.h"
#include "framework/key_routing.h"
#include "framework/lookup_dialog.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"

namespace korva::costing {

namespace {

using data::DatasetState;
using data::DateTime;
using data::Query;
using data::Value;

// The columns of KORVA_CST.BASE_CUSTO that the window writes (all but the
// calculation stamp, which belongs to the costing run).
const char *const kPeriodColumns[] = {
    "ID_BASE_CUSTO", "ID_UNIDADE", "ID_UNIDADE_ABATE", "PERIODO", "DATA_INICIAL", "DATA_FINAL", "DIAS_PRODUCAO",
    "DIAS_PRODUCAO_ABATE", "DIAS_PRODUCAO_REVENDA", "MOD_ABATE", "CIF_ABATE", "MOD_MIUDOS", "CIF_MIUDOS", "MOD_DESOSSA",
    "CIF_DESOSSA", "MOD_TENDAL", "CIF_TENDAL", "MOD_SUBPRODUTO", "CIF_SUBPRODUTO", "MOD_INDUSTRIALIZADO",
    "CIF_INDUSTRIALIZADO", "MOD_REVENDA", "CIF_REVENDA", "ADMINISTRATIVO", "FRETE", "FRETE_EXPORTACAO", "FRETE_COMPRA",
    "DESPESA_EXPORTACAO", "PROCESSO_EXPORTACAO", "SEGURO_CARGA", "COMISSAO_COMPRA", "MARGEM_SEGURANCA",
    "APROVEITAMENTO_ABATE", "APROVEITAMENTO_DESOSSA", "RASTREABILIDADE", "PRECO_MEDIO_INICIAL", "PRECO_MEDIO_FINAL",
    "CRITERIO_MP", "CRITERIO_MOD", "CRITERIO_CIF", "CRITERIO_DATA_OP", "CRITERIO_RATEIO", "CRITERIO_RECEITA",
    "CRITERIO_MIUDOS", "CRITERIO_APURACAO_ABATE", "VALIDACAO_ACERTO_PENDENTE", "MODO_CUSTO_INDIRETO",
    "EXIBE_RENDIMENTO_ABATE", "CUSTO_EMBALAGEM", "TIPO_FECHAMENTO"};

// The columns of KORVA_CST.GRUPO_RATEIO.
const char *const kGroupColumns[] = {"ID_GRUPO_RATEIO",  "DESCRICAO",        "CODIGO_CONTA_CONTABIL",
                                     "METODO_RATEIO",    "UNIDADE_MEDIDA",   "ORDEM_CALCULO",
                                     "SITUACAO",         "USUARIO_FECHAMENTO", "PERCENTUAL_DISTRIBUIR"};

// Joins the column names into one SQL fragment, each with the prefix before it. With prefix "b."
// and separator ", " the period columns become "b.ID_BASE_CUSTO, b.ID_UNIDADE, ..." and so on. The
// array size is deduced, so a column added to the array is picked up without touching this
// function.
template <std::size_t N>
std::string columnList(const char *const (&columns)[N], const std::string &prefix, const std::string &separator)
{
    std::string r;
    for (const char *c : columns) {
        // The separator goes in front of every name but the first, so the list neither starts nor
        // ends with one, which SQL would reject.
        if (!r.empty()) r += separator;
        r += prefix + c;
    }
    return r;
}

// The same arrays as a vector, the form forTable takes. Since the SELECT and the update statements
// are both made from one array, a column cannot be written without also being read.
template <std::size_t N>
std::vector<std::string> names(const char *const (&columns)[N])
{
    return std::vector<std::string>(std::begin(columns), std::end(columns));
}

// A description indented by the level of its classification code, four
// blanks a level, cut to 120 characters.
std::string indented(const data::Dialect &d, const std::string &description, const std::string &classification)
{
    // The 120 blanks match the final cut. Level 3 takes 4 * 3 = 12 of them before the description
    // and level 0 takes none; from level 30 on the blanks alone fill the 120 characters. Both
    // arguments are pasted into the statement as SQL expressions, so pass column names here, never
    // text typed by a user.
    static const std::string blanks(120, ' ');
    return "SUBSTR(SUBSTR('" + blanks + "', 1, 4 * " +
           d.callFunction("KORVA_FIS.PKG_CONTA_CONTABIL.NIVEL", classification) + ") || " + description + ", 1, 120)";
}

// Small glyphs for the buttons beside the grids.
QIcon glyph(const std::function<void(QPainter &)> &draw)
{
    // The drawings below use coordinates from 0 to 20 on both axes, the size of this pixmap and of
    // the icon size set in sideButton.
    QPixmap pm(20, 20);
    // A new QPixmap has undefined contents, so it is cleared to transparent before anything is
    // painted on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pm);
}

// Draws the arrow of the two buttons that change the order of calculation; one list of points
// serves both directions.
QIcon arrowIcon(bool up)
{
    return glyph([up](QPainter &p) {
        // The arrow pointing up; the one pointing down is its mirror image.
        const QPointF points[] = {{10, 3}, {17, 11}, {13, 11}, {13, 17}, {7, 17}, {7, 11}, {3, 11}};
        QPainterPath path;
        for (const QPointF &pt : points) {
            // The downward arrow flips y about the middle of the 20-unit canvas: the tip (10, 3)
            // becomes (10, 17) and the shaft end at y 17 moves to y 3. The x values can stay
            // because the shape is symmetric about x = 10.
            const QPointF at(pt.x(), up ? pt.y() : 20 - pt.y());
            if (path.elementCount() == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        // Joins the last point (3, 11) back to the tip (10, 3); without it the outline drawn by
        // the pen would lack that edge.
        path.closeSubpath();
        p.setPen(QPen(QColor(0, 0, 128), 1));
        p.setBrush(QColor(58, 110, 165));
        p.drawPath(path);
    });
}

// Draws two overlapping sheets with two text lines on the front one. The .5 coordinates centre the
// one-unit pen on a pixel, which keeps the horizontal and vertical lines sharp under antialiasing.
QIcon copyIcon()
{
    return glyph([](QPainter &p) {
        p.setPen(QPen(QColor(0, 0, 128), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 2.5, 10, 12));
        // The front sheet is painted second so that it covers the part of the back sheet it
        // overlaps, from x 7.5 to 12.5 and y 5.5 to 14.5.
        p.setBrush(QColor(255, 255, 168));
        p.drawRect(QRectF(7.5, 5.5, 10, 12));
        p.drawLine(QPointF(9.5, 9.5), QPointF(15.5, 9.5));
        p.drawLine(QPointF(9.5, 12.5), QPointF(15.5, 12.5));
    });
}

// Makes one of the icon-only buttons beside a grid. It has no caption, so the hint is the only
// text that tells the user what it does. The caller still has to place the button in a layout and
// connect it.
QToolButton *sideButton(QWidget *parent, const QString &name, const QString &hint, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(30, 30);
    b->setAutoRaise(true);
    // Reachable with Tab, and its key named in the hint.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// A page of the tab set: its grid, and the buttons beside it, in a row.
QHBoxLayout *addPage(QTabWidget *tabs, QWidget *&page, const QString &name, const QString &caption)
{
    // The page is created without a parent because addTab hands it to the tab widget. It is
    // written through the reference, so the window's own member is set before the caller uses it
    // as the parent of the grid and buttons.
    page = new QWidget;
    page->setObjectName(name);
    tabs->addTab(page, caption);
    // Constructing the layout with the page installs it there. The callers add the grid with
    // stretch 1, so the grid takes the width that the buttons leave.
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    return row;
}

// Creates a grid with the setup shared by the four tabs and binds it to a data source, which must
// therefore exist already. Rows are not inserted or deleted in the grid itself; that is left to
// the buttons and menu entries. The editable flag is false for periods and groups, which have
// their own detail windows, and true for cost objects and accounts, which are edited in place.
widgets::Grid *makeGrid(QWidget *parent, const QString &frameName, const QString &viewName,
                        widgets::DataSource *source, bool editable, const widgets::GridStyleSheet &style)
{
    auto *g = new widgets::Grid(parent);
    g->setObjectName(frameName);
    g->view()->setObjectName(viewName);
    g->view()->setColumnAutoWidth(true);
    g->view()->setHeaderAlignment(Qt::AlignCenter);
    g->view()->setDeleting(false);
    g->view()->setInserting(false);
    g->view()->setDataSource(source);
    g->view()->setEditable(editable);
    g->view()->setGridStyle(style);
    return g;
}

// Adds a column bound to a dataset field. The field and the caption are read as UTF-8 because some
// contain accents, such as "Descrição Conta"; read as Latin-1 they would be garbled and the field
// name would no longer match its SQL alias. The object names are plain ASCII, for which Latin-1 is
// enough.
widgets::GridColumn *addColumn(widgets::GridView *v, const char *name, const char *field, const char *caption,
                               int width, bool readOnly)
{
    widgets::GridColumn *c =
        v->addColumn(QString::fromLatin1(name), QString::fromUtf8(field), QString::fromUtf8(caption));
    c->setWidth(width);
    c->setReadOnly(readOnly);
    return c;
}

}  // namespace

// ---------------------------------------------------------------- creation

TF_ParametrosCusteio::TF_ParametrosCusteio(QWidget *owner)
    : framework::TF_EntryGrid5(owner),
      cxStyle1(widgets::editableCellColor()),
      Default(widgets::GridStyleSheet::windowsStandard()),
      Default2(widgets::GridStyleSheet::windowsStandardBanded())
{
    setObjectName(QStringLiteral("F_ParametrosCusteio"));
    setWindowTitle(QStringLiteral("Parâmetros Custeio"));
    resize(940, 580);
    setMinimumSize(760, 420);

    // Only locate and exit are offered here; new, change and delete act on the
    // tabs' own buttons, and the hidden buttons keep their menu shortcuts.
    for (QWidget *w : std::initializer_list<QWidget *>{B_Novo, B_Altera, B_Exclui, B_Filtro, B_Print,
                                                        Template_Separator1, Template_Separator2,
                                                        Template_Separator3})
        w->setVisible(false);
    btnCopiar = addToolButton(QStringLiteral("btnCopiar"), QStringLiteral("&Copiar"),
                              QStringLiteral("Copiar parâmetros de custo para um novo período"), copyIcon());
    // Before "&Sair", which closes the row of buttons as in every window.
    {
        // The bar holds actions, not buttons, so both buttons are traced back to their actions by
        // comparing the widget that each action stands for.
        const QList<QAction *> actions = ToolBar1->actions();
        QAction *copiar = nullptr;
        QAction *sair = nullptr;
        for (QAction *a : actions) {
            if (ToolBar1->widgetForAction(a) == btnCopiar) copiar = a;
            if (ToolBar1->widgetForAction(a) == B_Sair) sair = a;
        }
        // Inserting an action that the bar already holds moves it instead of adding a second one.
        // If either action is not found, the copy button simply stays where addToolButton put it.
        if (copiar && sair) ToolBar1->insertAction(sair, copiar);
    }
    connect(btnCopiar, &QToolButton::clicked, this, widgets::guard([this] { btnCopiarClick(); }));

    // This has to come before the widgets: the company box and the grids below are given the data
    // source pointers that it creates, and those members have no value until then.
    buildDatasets();

    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);

    pnlTop = new QFrame(clientArea());
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(2, 4, 2, 4);
    Label1 = new QLabel(QStringLiteral("Empresa (Matriz)"), pnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    cmbEmpresa = new widgets::DbLookupComboBox(pnlTop);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setListSource(DSEmpresa);
    // The box works with the company code as its key and shows the EMPRESA alias, which is the
    // code and the name joined by " - ". Both names are aliases in the SQL of Q_Empresa.
    cmbEmpresa->setKeyField(QStringLiteral("Codigo Empresa"));
    cmbEmpresa->setListField(QStringLiteral("EMPRESA"));
    cmbEmpresa->setMinimumWidth(460);
    Label1->setBuddy(cmbEmpresa);
    top->addWidget(Label1);
    top->addWidget(cmbEmpresa);
    top->addStretch(1);
    layout->addWidget(pnlTop);
    connect(cmbEmpresa, &widgets::DbLookupComboBox::closedUp, this, widgets::guard([this] { cmbEmpresaCloseUp(); }));

    pgParametros = new QTabWidget(clientArea());
    pgParametros->setObjectName(QStringLiteral("pgParametros"));
    layout->addWidget(pgParametros, 1);
    // The calls add the pages one by one, so their order is the order of the tabs on screen. The
    // periods page comes first and is the one shown at the start.
    buildPeriodTab();
    buildGroupTab();
    buildCostObjectTab();
    buildAccountTab();
    // Connected only after the four pages exist. QTabWidget emits currentChanged when its first
    // page is added, and an earlier connection would run pgParametrosChange while the widgets of
    // the other tabs were still unset.
    connect(pgParametros, &QTabWidget::currentChanged, this, widgets::guard([this] { pgParametrosChange(); }));

    // The inherited cxGridBandTV is pointed at the periods view, which exists only once
    // buildPeriodTab has run.
    cxGridBandTV = cxGrid1DBBandedTableView1;
    // Nothing can be changed until the user's rights have been read.
    for (widgets::GridView *v : {cxGridDBTableView1, cxGridDBTableViewPlanoContas}) v->setReadOnly(true);
    // The periods and groups grids were made non-editable, so for those tabs it is the buttons
    // that have to be held back.
    for (QToolButton *b : {B_ModPeriodo, B_ExcluiPeriodo, btnAddGruposRateio, btnModGruposRateio, btnExcGruposRateio,
                           btnAdiantaOrdem, btnAtrasaOrdem, btnCopiar})
        b->setEnabled(false);

    // Both windows receive this window as their owner and are created once its datasets exist.
    // While their constructors run, F_ParametrosCusteio does not point to this window yet, because
    // it is set at the end.
    detalheUnidade_ = new TF_ParametrosCusteioUnidadesDetalhe(this);
    detalheGrupo_ = new TF_ParametrosCusteioDetalhesGrupo(this);
    F_ParametrosCusteioUnidadesDetalhe = detalheUnidade_;
    v_reordenando = false;
    // Being a QPointer, this becomes null by itself when the window is destroyed. A second window
    // of this class takes the pointer over from the first.
    F_ParametrosCusteio = this;
}

TF_ParametrosCusteio::~TF_ParametrosCusteio()
{
    // The detail windows work on this window's datasets: they go first.
    delete detalheGrupo_;
    delete detalheUnidade_;
    // The queries have no QObject parent, so they are deleted by hand, while the data sources are
    // children of the window and go with it. The update objects are plain members and outlive this
    // loop, so no query is left pointing at a destroyed one. MainTable is inherited and is not in
    // the list. A query added to the window has to be added here too.
    for (Query *q : {Q_Empresa, Q_GrupoRateio, Q_ObjetoCusto, Q_DescricaoTipo, Q_DescricaoGrupo, Q_PlanoContas,
                     Q_DescricaoNaturezaConta})
        delete q;
}

// Creates the queries and data sources and completes the inherited MainTable. All of them use the
// connection of MainTable, so what their handlers write can belong to one and the same
// transaction. Function calls and date expressions go through the dialect instead of being spelled
// out in the SQL.
void TF_ParametrosCusteio::buildDatasets()
{
    data::Connection &db = MainTable->connection();
    const data::Dialect &d = db.dialect();

    // The parent companies: those that are no branch proper of another company.
    Q_Empresa = new Query(db);
    Q_Empresa->objectName = "Q_Empresa";
    // The code is selected twice: under the quoted alias that the company box uses as its key
    // field, and at the end of the list under its own name.
    Q_Empresa->sql().add("SELECT e.CODIGO_EMPRESA \"Codigo Empresa\", e.RAZAO_SOCIAL \"Razão Social\",");
    Q_Empresa->sql().add("       e.CODIGO_EMPRESA || ' - ' || e.RAZAO_SOCIAL EMPRESA, e.USA_PLANO_CONTAS_ESPELHO,");
    Q_Empresa->sql().add("       e.CODIGO_EMPRESA");
    Q_Empresa->sql().add("  FROM KORVA_FIS.EMPRESA e");
    // A company is left out when another company has it as a branch with COLIGADA = 0. Suppose
    // company 1 has FILIAL rows for itself, for 2 with COLIGADA 0 and for 3 with COLIGADA 1: the
    // list then shows 1 and 3. Without the <> test, company 1 would be dropped because of the row
    // that names it as its own branch.
    Q_Empresa->sql().add(" WHERE e.CODIGO_EMPRESA NOT IN (SELECT f.CODIGO_EMPRESA_FILIAL FROM KORVA_FIS.FILIAL f");
    Q_Empresa->sql().add("                                 WHERE f.CODIGO_EMPRESA <> f.CODIGO_EMPRESA_FILIAL");
    Q_Empresa->sql().add("                                   AND f.COLIGADA = 0)");
    Q_Empresa->sql().add(" ORDER BY e.CODIGO_EMPRESA");
    DSEmpresa = new widgets::DataSource(this);
    DSEmpresa->setObjectName(QStringLiteral("DSEmpresa"));
    DSEmpresa->setDataSet(Q_Empresa);

    // The periods of the parent company and of its active branches proper.
    data::SqlLines &m = MainTable->sql();
    // MainTable comes from the base class and may already hold a statement, so its text is cleared
    // before the lines are added.
    m.clear();
    // The real query is wrapped in an outer SELECT so that filter conditions and ordering can use
    // computed columns, such as QUANTIDADE_GERADOS or DESCRICAO_UNIDADE, by their alias. A WHERE
    // inside the inner query could not see those aliases.
    m.add("SELECT * FROM (");
    m.add("SELECT " + columnList(kPeriodColumns, "b.", ", ") + ",");
    m.add("       b.DATA_APURACAO, b.USUARIO_APURACAO,");
    m.add("       p.ID_PRODUTO_SEBO, p.ID_PRODUTO_OSSO, p.APROVEITAMENTO, p.APROVEITAMENTO_RATEIO,");
    m.add("       p.PRECO_MEDIO_METODO, p.DATA_INICIO_SISTEMA, p.ANALISE_CONDENACOES,");
    m.add("       u.DESCRICAO DESCRICAO_UNIDADE, u.TNSNAMES, u.DBLINK, u.U_ABATE_SUINO, u.U_ABATE_BOVINO,");
    m.add("       u.U_INDUSTRIALIZADO, u.U_REVENDA,");
    m.add("       " + d.firstDayOfMonth("b.DATA_INICIAL") + " DATA_INICIAL_MES,");
    m.add("       emp_f.RAZAO_SOCIAL,");
    // One database function supplies both counts of a period: called with 'G' it fills the
    // "Gerados" column of the grid, and with 'F', just below, the "Fechados" column.
    m.add("       " + d.callFunction("KORVA_CST.PKG_BASE_CUSTO.QTDE_CUSTEIO",
                                     "b.ID_UNIDADE, b.DATA_INICIAL, b.DATA_FINAL, 'G'") +
          " QUANTIDADE_GERADOS,");
    m.add("       " + d.callFunction("KORVA_CST.PKG_BASE_CUSTO.QTDE_CUSTEIO",
                                     "b.ID_UNIDADE, b.DATA_INICIAL, b.DATA_FINAL, 'F'") +
          " QUANTIDADE_FECHADAS");
    m.add("  FROM KORVA_CST.BASE_CUSTO b");
    // These are inner joins, so a period is listed only if its unit has a row in UNIDADE, in
    // PARAMETROS and in EMPRESA. The last join also shows that a unit's ID_UNIDADE is the same
    // code as its CODIGO_EMPRESA.
    m.add("  JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = b.ID_UNIDADE");
    m.add("  JOIN KORVA_CST.PARAMETROS p ON p.ID_UNIDADE = u.ID_UNIDADE");
    m.add("  JOIN KORVA_FIS.EMPRESA emp_f ON emp_f.CODIGO_EMPRESA = u.ID_UNIDADE");
    // The units come from two halves. The first takes the active branches with COLIGADA = 0, which
    // include the parent company itself when it has a FILIAL row of its own.
    m.add(" WHERE b.ID_UNIDADE IN (SELECT f.CODIGO_FILIAL");
    m.add("                          FROM KORVA_FIS.FILIAL f");
    m.add("                          JOIN KORVA_FIS.EMPRESA ef ON ef.CODIGO_EMPRESA = f.CODIGO_EMPRESA_FILIAL");
    m.add("                         WHERE f.CODIGO_EMPRESA = :codigo_matriz AND f.ATIVO = 1 AND f.COLIGADA = 0");
    m.add("                        UNION");
    // The second half adds the parent company when no FILIAL row names it as a branch, so a
    // company without any branch rows still lists its own periods. If it has such a row, this half
    // gives nothing and the conditions of the first half decide: with ATIVO = 0 in that row, its
    // periods are not listed.
    m.add("                        SELECT e.CODIGO_EMPRESA");
    m.add("                          FROM KORVA_FIS.EMPRESA e");
    m.add("                         WHERE e.CODIGO_EMPRESA = :codigo_matriz");
    m.add("                           AND NOT EXISTS (SELECT 1 FROM KORVA_FIS.FILIAL f2");
    m.add("                                            WHERE f2.CODIGO_EMPRESA_FILIAL = e.CODIGO_EMPRESA))");
    m.add(") periodos");
    // Where the filter puts its conditions and the title click its ordering.
    m.add(framework::kWhereMarker);
    m.add(framework::kOrderByMarker);
    // The latest start comes first, and periods that start on the same day follow by unit code, so
    // their sequence does not change from one reading to the next.
    m.add("ORDER BY DATA_INICIAL DESC, ID_UNIDADE");
    // No parent company before the first locate: the list opens empty.
    MainTable->param("codigo_matriz").clear();

    // Only BASE_CUSTO is written, although the query joins four tables. The columns that come from
    // the other three are there to be read, and a change to them would not be saved by these
    // statements.
    UPD_MainTable.forTable("KORVA_CST.BASE_CUSTO", {"ID_BASE_CUSTO"}, names(kPeriodColumns));
    MainTable->afterInsert = [this](Query &) { MainTableAfterInsert(); };
    MainTable->beforePost = [this](Query &) { MainTableBeforePost(); };
    MainTable->beforeApply = [this](Query &) { MainTableBeforeApply(); };

    // The allocation groups, one list for the whole database.
    Q_GrupoRateio = new Query(db);
    Q_GrupoRateio->objectName = "Q_GrupoRateio";
    Q_GrupoRateio->sql().add("SELECT " + columnList(kGroupColumns, "g.", ", ") + ",");
    Q_GrupoRateio->sql().add("       cc.DESCRICAO DESCRICAO_CONTA, cc.CONTA,");
    // Any SITUACAO other than 'F', null included, reads as "Pendente".
    Q_GrupoRateio->sql().add("       CASE WHEN g.SITUACAO = 'F' THEN 'Fechado' ELSE 'Pendente' END descricao_situacao");
    Q_GrupoRateio->sql().add("  FROM KORVA_CST.GRUPO_RATEIO g");
    // An inner join: a group whose account code matches no account does not appear in the list.
    Q_GrupoRateio->sql().add("  JOIN KORVA_FIS.CONTA_CONTABIL cc ON cc.CODIGO_CONTA_CONTABIL = g.CODIGO_CONTA_CONTABIL");
    // The group code breaks ties, so groups that share an ORDEM_CALCULO still come in a fixed
    // sequence.
    Q_GrupoRateio->sql().add(" ORDER BY g.ORDEM_CALCULO, g.ID_GRUPO_RATEIO");
    // This has to run before the lines below, which append a further AND condition to the DELETE
    // statement that it generates.
    uptGrupoRateio.forTable("KORVA_CST.GRUPO_RATEIO", {"ID_GRUPO_RATEIO"}, names(kGroupColumns));
    // A group that a cost object took meanwhile is not deleted from under it.
    uptGrupoRateio.deleteSql.add("   AND NOT EXISTS (SELECT 1 FROM KORVA_GER.OBJETO_CUSTO o");
    // :OLD_ID_GRUPO_RATEIO stands for the key of the row being deleted. When a cost object refers
    // to that group, the DELETE matches no row and the group stays in the table.
    uptGrupoRateio.deleteSql.add("                    WHERE o.ID_GRUPO_RATEIO = :OLD_ID_GRUPO_RATEIO)");
    // With cached updates a posted row waits in the query until it is applied, and the update
    // object then supplies the statements, since the SELECT joins a second table. This is what
    // allows several posted rows to be applied together when the order of calculation changes.
    Q_GrupoRateio->setCachedUpdates(true);
    Q_GrupoRateio->setUpdateObject(&uptGrupoRateio);
    Q_GrupoRateio->afterInsert = [this](Query &) { Q_GrupoRateioAfterInsert(); };
    Q_GrupoRateio->beforePost = [this](Query &) { Q_GrupoRateioBeforePost(); };
    Q_GrupoRateio->afterPost = [this](Query &) { Q_GrupoRateioAfterPost(); };
    Q_GrupoRateio->afterDelete = [this](Query &) { Q_GrupoRateioAfterDelete(); };
    // The buttons of the groups tab depend on the list, so their state is worked out again each
    // time it is opened.
    Q_GrupoRateio->afterOpen = [this](Query &) { Ativa_Desativa_Botoes(); };
    dsGrupoRateio = new widgets::DataSource(this);
    dsGrupoRateio->setObjectName(QStringLiteral("dsGrupoRateio"));
    dsGrupoRateio->setDataSet(Q_GrupoRateio);

    // The active cost objects, with the group they belong to.
    Q_ObjetoCusto = new Query(db);
    Q_ObjetoCusto->objectName = "Q_ObjetoCusto";
    Q_ObjetoCusto->sql().add("SELECT o.*, g.DESCRICAO DESCRICAO_GRUPO,");
    // There is no ELSE, so a cost object without a type, or with another code, gets a null
    // description.
    Q_ObjetoCusto->sql().add("       CASE o.TIPO_CUSTO WHEN 'D' THEN 'Despesas' WHEN 'C' THEN 'Custo' END DESCRICAO_TIPO_CUSTO,");
    Q_ObjetoCusto->sql().add("       " + indented(d, "o.DESCRICAO", "o.CLASSIFICACAO") + " DESCRICAO_CLASSIFICACAO,");
    Q_ObjetoCusto->sql().add("       " + d.callFunction("KORVA_GER.PKG_OBJETO_CUSTO.POSSUI_FILHOS", "o.CODIGO_OBJETO_CUSTO") +
                             " POSSUI_FILHOS");
    Q_ObjetoCusto->sql().add("  FROM KORVA_GER.OBJETO_CUSTO o");
    // A left join, unlike the one in the groups query, because a cost object that has no group yet
    // must still be listed: this is the tab where it is given one.
    Q_ObjetoCusto->sql().add("  LEFT JOIN KORVA_CST.GRUPO_RATEIO g ON g.ID_GRUPO_RATEIO = o.ID_GRUPO_RATEIO");
    Q_ObjetoCusto->sql().add(" WHERE o.ATIVO = 1");
    // In text order a code comes before the longer codes that begin with it, so parents precede
    // their children and the indented descriptions read as a tree.
    Q_ObjetoCusto->sql().add(" ORDER BY o.CLASSIFICACAO");
    // Only the two columns this window changes are written: the others belong
    // to the ERP's own maintenance of cost objects, and writing them back as
    // read would undo what another user changed meanwhile.
    updObjetoCusto.forTable("KORVA_GER.OBJETO_CUSTO", {"CODIGO_OBJETO_CUSTO"}, {"TIPO_CUSTO", "ID_GRUPO_RATEIO"}, false);
    Q_ObjetoCusto->setCachedUpdates(true);
    Q_ObjetoCusto->setUpdateObject(&updObjetoCusto);
    Q_ObjetoCusto->beforePost = [this](Query &) { Q_ObjetoCustoBeforePost(); };
    Q_ObjetoCusto->afterPost = [this](Query &) { Q_ObjetoCustoAfterPost(); };
    dsObjetoCusto = new widgets::DataSource(this);
    dsObjetoCusto->setObjectName(QStringLiteral("dsObjetoCusto"));
    dsObjetoCusto->setDataSet(Q_ObjetoCusto);

    Q_DescricaoTipo = new Query(db);
    Q_DescricaoTipo->objectName = "Q_DescricaoTipo";
    // Two fixed rows that feed the list of the "Tipo" column. The codes are the ones stored in
    // TIPO_CUSTO and tested by the CASE in Q_ObjetoCusto, so a new type has to be added in both
    // places.
    Q_DescricaoTipo->sql().add("SELECT 'C' CODIGO, 'Custo' DESCRICAO FROM DUAL");
    Q_DescricaoTipo->sql().add("UNION ALL");
    Q_DescricaoTipo->sql().add("SELECT 'D' CODIGO, 'Despesas' DESCRICAO FROM DUAL");
    dsDescricaoTipo = new widgets::DataSource(this);
    dsDescricaoTipo->setObjectName(QStringLiteral("dsDescricaoTipo"));
    dsDescricaoTipo->setDataSet(Q_DescricaoTipo);

    Q_DescricaoGrupo = new Query(db);
    Q_DescricaoGrupo->objectName = "Q_DescricaoGrupo";
    // Reads the same table as Q_GrupoRateio but separately, and sorts it by description for the
    // drop-down list. A group added or renamed on the groups tab therefore shows here only after
    // this query is read again.
    Q_DescricaoGrupo->sql().add("select g.id_grupo_rateio , g.descricao from korva_cst.grupo_rateio g order by g.descricao");
    dsDescricaoGrupo = new widgets::DataSource(this);
    dsDescricaoGrupo->setObjectName(QStringLiteral("dsDescricaoGrupo"));
    dsDescricaoGrupo->setDataSet(Q_DescricaoGrupo);

    // The parent company's chart of accounts.
    Q_PlanoContas = new Query(db);
    Q_PlanoContas->objectName = "Q_PlanoContas";
    data::SqlLines &pc = Q_PlanoContas->sql();
    pc.add("SELECT x.*,");
    // The type is shown only for accounts without children; for the others this is null and the
    // cell stays empty. The inner SELECT is needed because POSSUI_FILHOS and the description are
    // aliases, which can be used only one level further out.
    pc.add("       CASE WHEN x.POSSUI_FILHOS = 0 THEN x.TIPO_CLASSIFICACAO_DESCRICAO2 END TIPO_CLASSIFICACAO_DESCRICAO");
    // The quoted, accented aliases become the field names that buildAccountTab asks for, so they
    // must be spelled the same there, accents and blanks included.
    pc.add("  FROM (SELECT c.CODIGO_CONTA_CONTABIL, c.CONTA \"Código Reduzido\", c.DESCRICAO \"Descrição\",");
    pc.add("               c.CLASSIFICACAO \"Classificação\",");
    pc.add("               " + indented(d, "c.DESCRICAO", "c.CLASSIFICACAO") + " \"Descrição Conta\",");
    pc.add("               c.TIPO_CLASSIFICACAO,");
    pc.add("               CASE c.TIPO_CLASSIFICACAO WHEN 'R' THEN 'Receitas' WHEN 'D' THEN 'Despesas'");
    pc.add("                    WHEN 'C' THEN 'Custo' WHEN 'A' THEN 'Ativo' WHEN 'P' THEN 'Passivo'");
    pc.add("               END TIPO_CLASSIFICACAO_DESCRICAO2,");
    pc.add("               c.NATUREZA_CUSTO,");
    pc.add("               CASE c.NATUREZA_CUSTO WHEN 'D' THEN 'Direto' WHEN 'I' THEN 'Indireto'");
    pc.add("               END DESCRICAO_NATUREZA_CUSTO,");
    pc.add("               " + d.callFunction("KORVA_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS", "c.CODIGO_CONTA_CONTABIL") +
           " POSSUI_FILHOS");
    pc.add("          FROM KORVA_FIS.CONTA_CONTABIL c");
    pc.add("          LEFT JOIN KORVA_FIS.CONTA_CONTABIL cr ON cr.CODIGO_CONTA_CONTABIL = c.CODIGO_CONTA_RESULTADO");
    pc.add("          LEFT JOIN KORVA_GER.GRUPO_EMPENHO ge ON ge.CODIGO_GRUPO_EMPENHO = c.CODIGO_GRUPO_EMPENHO");
    pc.add("          LEFT JOIN KORVA_FIS.CONTA_CONTABIL cd ON cd.CODIGO_CONTA_CONTABIL = c.CODIGO_CONTA_DESTINO");
    pc.add("          LEFT JOIN KORVA_FIS.PLANO_CONTAS_REFERENCIAL pr");
    pc.add("                 ON pr.ID_PLANO_CONTAS_REFERENCIAL = c.ID_PLANO_CONTAS_REFERENCIAL");
    // Limits the chart to the active accounts of a single company. The parameter gets no value in
    // this method, so it has to be set before the query is opened.
    pc.add("         WHERE c.CODIGO_EMPRESA = :CODIGO_EMPRESA AND c.ATIVA = 1) x");
    pc.add(" ORDER BY x.\"Classificação\"");
    // As with the cost objects, the update is limited to the one column that this window edits;
    // the rest of the account row is left as it is in the database.
    UpdateSQLPlanoContas.forTable("KORVA_FIS.CONTA_CONTABIL", {"CODIGO_CONTA_CONTABIL"}, {"NATUREZA_CUSTO"}, false);
    Q_PlanoContas->setCachedUpdates(true);
    Q_PlanoContas->setUpdateObject(&UpdateSQLPlanoContas);
    Q_PlanoContas->beforePost = [this](Query &) { Q_PlanoContasBeforePost(); };
    Q_PlanoContas->afterPost = [this](Query &) { Q_PlanoContasAfterPost(); };
    dsPlanoContas = new widgets::DataSource(this);
    dsPlanoContas->setObjectName(QStringLiteral("dsPlanoContas"));
    dsPlanoContas->setDataSet(Q_PlanoContas);

    Q_DescricaoNaturezaConta = new Query(db);
    Q_DescricaoNaturezaConta->objectName = "Q_DescricaoNaturezaConta";
    Q_DescricaoNaturezaConta->sql().add("SELECT 'D' CODIGO, 'Direto' DESCRICAO FROM KORVA.CONFIG_KORVA");
    Q_DescricaoNaturezaConta->sql().add("UNION ALL");
    Q_DescricaoNaturezaConta->sql().add("SELECT 'I' CODIGO, 'Indireto' DESCRICAO FROM KORVA.CONFIG_KORVA");
    // Sorts by code, which puts "Direto" before "Indireto" in the drop-down list.
    Q_DescricaoNaturezaConta->sql().add("ORDER BY 1");
    DsDescricaoNaturezaConta = new widgets::DataSource(this);
    DsDescricaoNaturezaConta->setObjectName(QStringLiteral("DsDescricaoNaturezaConta"));
    DsDescricaoNaturezaConta->setDataSet(Q_DescricaoNaturezaConta);
}

// Builds the read-only list of periods. A row is opened by double click, by Enter, which arrives
// through the event filter, or by the edit button, and deleted by the button below it.
void TF_ParametrosCusteio::buildPeriodTab()
{
    QHBoxLayout *row = addPage(pgParametros, tbPeriodo, QStringLiteral("tbPeriodo"), QStringLiteral("Período"));

    cxGrid1 = makeGrid(tbPeriodo, QStringLiteral("cxGrid1"), QStringLiteral("cxGrid1DBBandedTableView1"), DS_MainTable,
                       false, Default2);
    auto *v = cxGrid1DBBandedTableView1 = cxGrid1->view();
    // addBand returns the band's index, which the table of columns below uses to place each
    // column. The first band has no caption because it holds the columns that identify the period.
    const int general = v->addBand(QString());
    const int validity = v->addBand(QStringLiteral("Vigência"));
    const int runs = v->addBand(QStringLiteral("Custeios"));
    struct Col {
        const char *name, *field, *caption;
        int width, band;
    };
    // One entry per column: object name, dataset field, caption, width and band. The fields are
    // names or aliases from the SQL of MainTable, and the order here is the order in which the
    // columns are added.
    for (const Col &c : {Col{"cxGrid1DBBandedTableView1ID_UNIDADE", "ID_UNIDADE", "Código", 55, general},
                         Col{"cxGrid1DBBandedTableView1DESCRICAO_UNIDADE", "DESCRICAO_UNIDADE", "Empresa", 330, general},
                         Col{"cxGrid1DBBandedTableView1PERIODO", "PERIODO", "Mês Referência", 95, general},
                         Col{"cxGrid1DBBandedTableView1DATA_INICIAL", "DATA_INICIAL", "Inicial", 80, validity},
                         Col{"cxGrid1DBBandedTableView1DATA_FINAL", "DATA_FINAL", "Final", 80, validity},
                         Col{"cxGrid1DBBandedTableView1QUANTIDADE_GERADOS", "QUANTIDADE_GERADOS", "Gerados", 65, runs},
                         Col{"cxGrid1DBBandedTableView1QUANTIDADE_FECHADAS", "QUANTIDADE_FECHADAS", "Fechados", 65,
                             runs}}) {
        addColumn(v, c.name, c.field, c.caption, c.width, true)->setBand(c.band);
    }
    // The columns are looked up by field name, so this has to follow the loop that creates them.
    v->columnByField(QStringLiteral("ID_UNIDADE"))->setAlignment(Qt::AlignCenter);
    v->columnByField(QStringLiteral("PERIODO"))->setAlignment(Qt::AlignCenter);
    for (const char *f : {"DATA_INICIAL", "DATA_FINAL", "QUANTIDADE_GERADOS", "QUANTIDADE_FECHADAS"})
        v->columnByField(QString::fromLatin1(f))->setAlignment(Qt::AlignCenter);
    connect(v, &widgets::GridView::rowDoubleClicked, this,
            widgets::guard([this] { cxGrid1DBBandedTableView1DblClick(); }));
    v->installEventFilter(this);
    row->addWidget(cxGrid1, 1);
    // The same entries as elsewhere in the window, and the period's history.
    PopupMenuPeriodo = new QMenu(this);
    PopupMenuPeriodo->setObjectName(QStringLiteral("PopupMenuPeriodo"));
    // The menu gets the same QAction objects as PopupMenu1, not copies, so enabling or disabling
    // an entry takes effect in both menus.
    PopupMenuPeriodo->addActions(PopupMenu1->actions());
    PopupMenuPeriodo->addSeparator();
    HistoricoPeriodo1 = PopupMenuPeriodo->addAction(QStringLiteral("Histórico"));
    HistoricoPeriodo1->setObjectName(QStringLiteral("HistoricoPeriodo1"));
    HistoricoPeriodo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(HistoricoPeriodo1, &QAction::triggered, this, widgets::guard([this] { HistoricoPeriodo1Click(); }));
    framework::setPopupMenu(v, PopupMenuPeriodo);

    auto *buttons = new QVBoxLayout;
    B_ModPeriodo = sideButton(tbPeriodo, QStringLiteral("B_ModPeriodo"), QStringLiteral("Alterar o período (Enter)"),
                              framework::toolIcon(framework::ToolIcon::Edit));
    B_ExcluiPeriodo = sideButton(tbPeriodo, QStringLiteral("B_ExcluiPeriodo"),
                                 QStringLiteral("Excluir o período (Ctrl+Delete)"),
                                 framework::toolIcon(framework::ToolIcon::Delete));
    buttons->addWidget(B_ModPeriodo);
    buttons->addWidget(B_ExcluiPeriodo);
    buttons->addStretch(1);
    row->addLayout(buttons);
    connect(B_ModPeriodo, &QToolButton::clicked, this, widgets::guard([this] { B_ModPeriodoClick(); }));
    connect(B_ExcluiPeriodo, &QToolButton::clicked, this, widgets::guard([this] { B_ExcluiPeriodoClick(); }));
}

// Builds the list of allocation groups with two sets of buttons: add, edit and delete at the top,
// and the two arrows that change the order of calculation at the bottom.
void TF_ParametrosCusteio::buildGroupTab()
{
    QHBoxLayout *row =
        addPage(pgParametros, tbGrupoRateio, QStringLiteral("tbGrupoRateio"), QStringLiteral("Grupos de Rateio"));

    // Groups are changed in the group window, which checks what it takes.
    cxGrid2 = makeGrid(tbGrupoRateio, QStringLiteral("cxGrid2"), QStringLiteral("cxGrid2DBTableView1"), dsGrupoRateio,
                       false, Default);
    auto *v = cxGrid2DBTableView1 = cxGrid2->view();
    addColumn(v, "cxGrid2DBTableView1ORDEM_CALCULO", "ORDEM_CALCULO", "Ordem", 50, true)->setAlignment(Qt::AlignCenter);
    addColumn(v, "cxGrid2DBTableView1ID_GRUPO_RATEIO", "ID_GRUPO_RATEIO", "Grupo", 50, true)
        ->setAlignment(Qt::AlignCenter);
    addColumn(v, "cxGrid2DBTableView1DESCRICAO", "DESCRICAO", "Descrição", 240, false)->setContentColor(cxStyle1);
    // The cell shows CONTA, which comes from the joined account, while the group row stores
    // CODIGO_CONTA_CONTABIL. CONTA is not in kGroupColumns, so changing it alone would save
    // nothing: the stored code has to change with it.
    cxGrid2DBTableView1CONTA = addColumn(v, "cxGrid2DBTableView1CONTA", "CONTA", "Conta Contábil", 90, false);
    cxGrid2DBTableView1CONTA->setContentColor(cxStyle1);
    cxGrid2DBTableView1CONTA->setButtonEditor([this](widgets::GridColumn &) {
        cxGrid2DBTableView1CONTAPropertiesButtonClick();
    });
    // The validator passes on only the text of the cell; the group that it belongs to is the
    // current row of Q_GrupoRateio.
    cxGrid2DBTableView1CONTA->setOnValidate(
        [this](widgets::CellValidation &check) { cxGrid2DBTableView1CONTAPropertiesValidate(check.text); });
    addColumn(v, "cxGrid2DBTableView1DESCRICAO_CONTA", "DESCRICAO_CONTA", "Descrição", 240, true);
    addColumn(v, "cxGrid2DBTableView1descricao_situacao", "descricao_situacao", "Situação", 70, true)
        ->setAlignment(Qt::AlignCenter);
    connect(v, &widgets::GridView::rowDoubleClicked, this, widgets::guard([this] { cxGrid2DBTableView1DblClick(); }));
    v->installEventFilter(this);
    row->addWidget(cxGrid2, 1);

    auto *buttons = new QVBoxLayout;
    btnAddGruposRateio = sideButton(tbGrupoRateio, QStringLiteral("btnAddGruposRateio"),
                                    QStringLiteral("Incluir um grupo de rateio (Insert)"),
                                    framework::toolIcon(framework::ToolIcon::New));
    btnModGruposRateio = sideButton(tbGrupoRateio, QStringLiteral("btnModGruposRateio"),
                                    QStringLiteral("Alterar o grupo de rateio (Enter)"),
                                    framework::toolIcon(framework::ToolIcon::Edit));
    btnExcGruposRateio = sideButton(tbGrupoRateio, QStringLiteral("btnExcGruposRateio"),
                                    QStringLiteral("Excluir o grupo de rateio (Ctrl+Delete)"),
                                    framework::toolIcon(framework::ToolIcon::Delete));
    // The list is sorted by ORDEM_CALCULO, so calculating a group earlier moves it up. That is why
    // the up arrow and Ctrl+Up stand for "antes" and the down arrow for "depois".
    btnAdiantaOrdem = sideButton(tbGrupoRateio, QStringLiteral("btnAdiantaOrdem"),
                                 QStringLiteral("Calcular o grupo uma posição antes (Ctrl+Up)"), arrowIcon(true));
    btnAtrasaOrdem = sideButton(tbGrupoRateio, QStringLiteral("btnAtrasaOrdem"),
                                QStringLiteral("Calcular o grupo uma posição depois (Ctrl+Down)"), arrowIcon(false));
    buttons->addWidget(btnAddGruposRateio);
    buttons->addWidget(btnModGruposRateio);
    buttons->addWidget(btnExcGruposRateio);
    // The stretch between the two sets pushes the arrows to the bottom, away from the delete
    // button.
    buttons->addStretch(1);
    buttons->addWidget(btnAdiantaOrdem);
    buttons->addWidget(btnAtrasaOrdem);
    row->addLayout(buttons);
    connect(btnAddGruposRateio, &QToolButton::clicked, this, widgets::guard([this] { btnAddGruposRateioClick(); }));
    connect(btnModGruposRateio, &QToolButton::clicked, this, widgets::guard([this] { btnModGruposRateioClick(); }));
    connect(btnExcGruposRateio, &QToolButton::clicked, this, widgets::guard([this] { btnExcGruposRateioClick(); }));
    connect(btnAdiantaOrdem, &QToolButton::clicked, this, widgets::guard([this] { btnAdiantaOrdemClick(); }));
    connect(btnAtrasaOrdem, &QToolButton::clicked, this, widgets::guard([this] { btnAtrasaOrdemClick(); }));
}

// Builds the grid of cost objects, edited in place. Only the type and the group accept changes,
// and they are the same two columns that updObjetoCusto writes; another editable column would have
// to be added there as well, or its changes would not reach the database.
void TF_ParametrosCusteio::buildCostObjectTab()
{
    QHBoxLayout *row =
        addPage(pgParametros, tbObjetoCusto, QStringLiteral("tbObjetoCusto"), QStringLiteral("Objetos de Custo"));

    cxGridObjetoCusto = makeGrid(tbObjetoCusto, QStringLiteral("cxGridObjetoCusto"),
                                 QStringLiteral("cxGridDBTableView1"), dsObjetoCusto, true, Default);
    auto *v = cxGridDBTableView1 = cxGridObjetoCusto->view();
    addColumn(v, "cxGridDBTableView1CLASSIFICACAO", "CLASSIFICACAO", "Classificação", 110, true);
    addColumn(v, "cxGridDBTableView1CODIGO_OBJETO_CUSTO", "CODIGO_OBJETO_CUSTO", "Código", 60, true)
        ->setAlignment(Qt::AlignCenter);
    addColumn(v, "cxGridDBTableView1DESCRICAO_CLASSIFICACAO", "DESCRICAO_CLASSIFICACAO", "Descrição", 330, true);
    widgets::GridColumn *tipo = addColumn(v, "cxGridDBTableView1TIPO_CUSTO", "TIPO_CUSTO", "Tipo", 90, false);
    // The field holds the code 'C' or 'D' while the cell shows "Custo" or "Despesas" from the
    // lookup source.
    tipo->setLookup(dsDescricaoTipo, QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), true);
    tipo->setContentColor(cxStyle1);
    widgets::GridColumn *grupo =
        addColumn(v, "cxGridDBTableView1ID_GRUPO_RATEIO", "ID_GRUPO_RATEIO", "Grupo Rateio", 230, false);
    // Works the same way with the group: the row stores ID_GRUPO_RATEIO and the cell shows the
    // group's description.
    grupo->setLookup(dsDescricaoGrupo, QStringLiteral("ID_GRUPO_RATEIO"), QStringLiteral("DESCRICAO"), true);
    grupo->setContentColor(cxStyle1);
    row->addWidget(cxGridObjetoCusto, 1);
}

// Builds the grid with the chart of accounts, also edited in place. NATUREZA_CUSTO is its only
// editable column and the only one that UpdateSQLPlanoContas writes.
void TF_ParametrosCusteio::buildAccountTab()
{
    QHBoxLayout *row = addPage(pgParametros, TabSheetPlanoContas, QStringLiteral("TabSheetPlanoContas"),
                               QStringLiteral("Plano de Contas"));

    cxGridPlanoContas = makeGrid(TabSheetPlanoContas, QStringLiteral("cxGridPlanoContas"),
                                 QStringLiteral("cxGridDBTableViewPlanoContas"), dsPlanoContas, true, Default);
    auto *v = cxGridDBTableViewPlanoContas = cxGridPlanoContas->view();
    addColumn(v, "cxGridDBTableViewPlanoContasCodigoReduzido", "Código Reduzido", "Código", 65, true)
        ->setAlignment(Qt::AlignCenter);
    addColumn(v, "cxGridDBTableViewPlanoContasClassificacao", "Classificação", "Classificação", 110, true);
    addColumn(v, "cxGridDBTableViewPlanoContasDescricaoConta", "Descrição Conta", "Descrição Conta", 340, true);
    addColumn(v, "cxGridDBTableViewPlanoContasTIPO_CLASSIFICACAO_DESCRICAO", "TIPO_CLASSIFICACAO_DESCRICAO", "Tipo", 90,
              true);
    widgets::GridColumn *natureza =
        addColumn(v, "cxGridDBTableViewPlanoContasNATUREZA_CUSTO", "NATUREZA_CUSTO", "Natureza", 100, false);
    // Stores 'D' or 'I' and shows "Direto" or "Indireto"; the codes must remain the ones that the
    // CASE on NATUREZA_CUSTO in Q_PlanoContas tests.
    natureza->setLookup(DsDescricaoNaturezaConta, QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), false);
    natureza->setContentColor(cxStyle1);
    row->addWidget(cxGridPlanoContas, 1);
}

}  // namespace korva::costing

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

QPointer<TF_ParametrosCusteio> F_ParametrosCusteio;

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

// The period figures shown with two decimals wherever the period is edited.
const char *const kPeriodFigures[] = {
    "MOD_ABATE", "CIF_ABATE", "MOD_MIUDOS", "CIF_MIUDOS", "MOD_DESOSSA", "CIF_DESOSSA", "FRETE", "FRETE_EXPORTACAO",
    "DESPESA_EXPORTACAO", "ADMINISTRATIVO", "MARGEM_SEGURANCA", "FRETE_COMPRA", "COMISSAO_COMPRA",
    "APROVEITAMENTO_ABATE", "APROVEITAMENTO_DESOSSA", "RASTREABILIDADE", "MOD_TENDAL", "CIF_TENDAL", "MOD_SUBPRODUTO",
    "CIF_SUBPRODUTO", "SEGURO_CARGA", "PROCESSO_EXPORTACAO", "MOD_INDUSTRIALIZADO", "CIF_INDUSTRIALIZADO",
    "MOD_REVENDA", "CIF_REVENDA", "CRITERIO_MP", "CRITERIO_MOD", "CRITERIO_CIF"};

// The columns of KORVA_CST.GRUPO_RATEIO.
const char *const kGroupColumns[] = {"ID_GRUPO_RATEIO",  "DESCRICAO",        "CODIGO_CONTA_CONTABIL",
                                     "METODO_RATEIO",    "UNIDADE_MEDIDA",   "ORDEM_CALCULO",
                                     "SITUACAO",         "USUARIO_FECHAMENTO", "PERCENTUAL_DISTRIBUIR"};

template <std::size_t N>
std::string columnList(const char *const (&columns)[N], const std::string &prefix, const std::string &separator)
{
    std::string r;
    for (const char *c : columns) {
        if (!r.empty()) r += separator;
        r += prefix + c;
    }
    return r;
}

template <std::size_t N>
std::vector<std::string> names(const char *const (&columns)[N])
{
    return std::vector<std::string>(std::begin(columns), std::end(columns));
}

// A description indented by the level of its classification code, four
// blanks a level, cut to 120 characters.
std::string indented(const data::Dialect &d, const std::string &description, const std::string &classification)
{
    static const std::string blanks(120, ' ');
    return "SUBSTR(SUBSTR('" + blanks + "', 1, 4 * " +
           d.callFunction("KORVA_FIS.PKG_CONTA_CONTABIL.NIVEL", classification) + ") || " + description + ", 1, 120)";
}

QString shortDate(const Value &v)
{
    return widgets::formatDateTime(v.toDateTime().date());
}

bool sameDate(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.toDateTime().date() == b.toDateTime().date();
}

bool isEditing(const Query &q)
{
    return q.state() == DatasetState::Edit || q.state() == DatasetState::Insert;
}

[[noreturn]] void refuse(const QString &text, widgets::MessageKind kind = widgets::MessageKind::Error)
{
    widgets::showMessage(text, kind, widgets::MessageButtons::Ok);
    throw widgets::Abort();
}

// Small glyphs for the buttons beside the grids.
QIcon glyph(const std::function<void(QPainter &)> &draw)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pm);
}

QIcon arrowIcon(bool up)
{
    return glyph([up](QPainter &p) {
        // The arrow pointing up; the one pointing down is its mirror image.
        const QPointF points[] = {{10, 3}, {17, 11}, {13, 11}, {13, 17}, {7, 17}, {7, 11}, {3, 11}};
        QPainterPath path;
        for (const QPointF &pt : points) {
            const QPointF at(pt.x(), up ? pt.y() : 20 - pt.y());
            if (path.elementCount() == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        path.closeSubpath();
        p.setPen(QPen(QColor(0, 0, 128), 1));
        p.setBrush(QColor(58, 110, 165));
        p.drawPath(path);
    });
}

QIcon copyIcon()
{
    return glyph([](QPainter &p) {
        p.setPen(QPen(QColor(0, 0, 128), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 2.5, 10, 12));
        p.setBrush(QColor(255, 255, 168));
        p.drawRect(QRectF(7.5, 5.5, 10, 12));
        p.drawLine(QPointF(9.5, 9.5), QPointF(15.5, 9.5));
        p.drawLine(QPointF(9.5, 12.5), QPointF(15.5, 12.5));
    });
}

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
    page = new QWidget;
    page->setObjectName(name);
    tabs->addTab(page, caption);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    return row;
}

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
        const QList<QAction *> actions = ToolBar1->actions();
        QAction *copiar = nullptr;
        QAction *sair = nullptr;
        for (QAction *a : actions) {
            if (ToolBar1->widgetForAction(a) == btnCopiar) copiar = a;
            if (ToolBar1->widgetForAction(a) == B_Sair) sair = a;
        }
        if (copiar && sair) ToolBar1->insertAction(sair, copiar);
    }
    connect(btnCopiar, &QToolButton::clicked, this, widgets::guard([this] { btnCopiarClick(); }));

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
    buildPeriodTab();
    buildGroupTab();
    buildCostObjectTab();
    buildAccountTab();
    connect(pgParametros, &QTabWidget::currentChanged, this, widgets::guard([this] { pgParametrosChange(); }));

    cxGridBandTV = cxGrid1DBBandedTableView1;
    // Nothing can be changed until the user's rights have been read.
    for (widgets::GridView *v : {cxGridDBTableView1, cxGridDBTableViewPlanoContas}) v->setReadOnly(true);
    for (QToolButton *b : {B_ModPeriodo, B_ExcluiPeriodo, btnAddGruposRateio, btnModGruposRateio, btnExcGruposRateio,
                           btnAdiantaOrdem, btnAtrasaOrdem, btnCopiar})
        b->setEnabled(false);

    detalheUnidade_ = new TF_ParametrosCusteioUnidadesDetalhe(this);
    detalheGrupo_ = new TF_ParametrosCusteioDetalhesGrupo(this);
    F_ParametrosCusteioUnidadesDetalhe = detalheUnidade_;
    v_reordenando = false;
    F_ParametrosCusteio = this;
}

TF_ParametrosCusteio::~TF_ParametrosCusteio()
{
    // The detail windows work on this window's datasets: they go first.
    delete detalheGrupo_;
    delete detalheUnidade_;
    for (Query *q : {Q_Empresa, Q_GrupoRateio, Q_ObjetoCusto, Q_DescricaoTipo, Q_DescricaoGrupo, Q_PlanoContas,
                     Q_DescricaoNaturezaConta})
        delete q;
}

void TF_ParametrosCusteio::buildDatasets()
{
    data::Connection &db = MainTable->connection();
    const data::Dialect &d = db.dialect();

    // The parent companies: those that are no branch proper of another company.
    Q_Empresa = new Query(db);
    Q_Empresa->objectName = "Q_Empresa";
    Q_Empresa->sql().add("SELECT e.CODIGO_EMPRESA \"Codigo Empresa\", e.RAZAO_SOCIAL \"Razão Social\",");
    Q_Empresa->sql().add("       e.CODIGO_EMPRESA || ' - ' || e.RAZAO_SOCIAL EMPRESA, e.USA_PLANO_CONTAS_ESPELHO,");
    Q_Empresa->sql().add("       e.CODIGO_EMPRESA");
    Q_Empresa->sql().add("  FROM KORVA_FIS.EMPRESA e");
    Q_Empresa->sql().add(" WHERE e.CODIGO_EMPRESA NOT IN (SELECT f.CODIGO_EMPRESA_FILIAL FROM KORVA_FIS.FILIAL f");
    Q_Empresa->sql().add("                                 WHERE f.CODIGO_EMPRESA <> f.CODIGO_EMPRESA_FILIAL");
    Q_Empresa->sql().add("                                   AND f.COLIGADA = 0)");
    Q_Empresa->sql().add(" ORDER BY e.CODIGO_EMPRESA");
    DSEmpresa = new widgets::DataSource(this);
    DSEmpresa->setObjectName(QStringLiteral("DSEmpresa"));
    DSEmpresa->setDataSet(Q_Empresa);

    // The periods of the parent company and of its active branches proper.
    data::SqlLines &m = MainTable->sql();
    m.clear();
    m.add("SELECT * FROM (");
    m.add("SELECT " + columnList(kPeriodColumns, "b.", ", ") + ",");
    m.add("       b.DATA_APURACAO, b.USUARIO_APURACAO,");
    m.add("       p.ID_PRODUTO_SEBO, p.ID_PRODUTO_OSSO, p.APROVEITAMENTO, p.APROVEITAMENTO_RATEIO,");
    m.add("       p.PRECO_MEDIO_METODO, p.DATA_INICIO_SISTEMA, p.ANALISE_CONDENACOES,");
    m.add("       u.DESCRICAO DESCRICAO_UNIDADE, u.TNSNAMES, u.DBLINK, u.U_ABATE_SUINO, u.U_ABATE_BOVINO,");
    m.add("       u.U_INDUSTRIALIZADO, u.U_REVENDA,");
    m.add("       " + d.firstDayOfMonth("b.DATA_INICIAL") + " DATA_INICIAL_MES,");
    m.add("       emp_f.RAZAO_SOCIAL,");
    m.add("       " + d.callFunction("KORVA_CST.PKG_BASE_CUSTO.QTDE_CUSTEIO",
                                     "b.ID_UNIDADE, b.DATA_INICIAL, b.DATA_FINAL, 'G'") +
          " QUANTIDADE_GERADOS,");
    m.add("       " + d.callFunction("KORVA_CST.PKG_BASE_CUSTO.QTDE_CUSTEIO",
                                     "b.ID_UNIDADE, b.DATA_INICIAL, b.DATA_FINAL, 'F'") +
          " QUANTIDADE_FECHADAS");
    m.add("  FROM KORVA_CST.BASE_CUSTO b");
    m.add("  JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = b.ID_UNIDADE");
    m.add("  JOIN KORVA_CST.PARAMETROS p ON p.ID_UNIDADE = u.ID_UNIDADE");
    m.add("  JOIN KORVA_FIS.EMPRESA emp_f ON emp_f.CODIGO_EMPRESA = u.ID_UNIDADE");
    m.add(" WHERE b.ID_UNIDADE IN (SELECT f.CODIGO_FILIAL");
    m.add("                          FROM KORVA_FIS.FILIAL f");
    m.add("                          JOIN KORVA_FIS.EMPRESA ef ON ef.CODIGO_EMPRESA = f.CODIGO_EMPRESA_FILIAL");
    m.add("                         WHERE f.CODIGO_EMPRESA = :codigo_matriz AND f.ATIVO = 1 AND f.COLIGADA = 0");
    m.add("                        UNION");
    m.add("                        SELECT e.CODIGO_EMPRESA");
    m.add("                          FROM KORVA_FIS.EMPRESA e");
    m.add("                         WHERE e.CODIGO_EMPRESA = :codigo_matriz");
    m.add("                           AND NOT EXISTS (SELECT 1 FROM KORVA_FIS.FILIAL f2");
    m.add("                                            WHERE f2.CODIGO_EMPRESA_FILIAL = e.CODIGO_EMPRESA))");
    m.add(") periodos");
    // Where the filter puts its conditions and the title click its ordering.
    m.add(framework::kWhereMarker);
    m.add(framework::kOrderByMarker);
    m.add("ORDER BY DATA_INICIAL DESC, ID_UNIDADE");
    // No parent company before the first locate: the list opens empty.
    MainTable->param("codigo_matriz").clear();

    UPD_MainTable.forTable("KORVA_CST.BASE_CUSTO", {"ID_BASE_CUSTO"}, names(kPeriodColumns));
    MainTable->afterInsert = [this](Query &) { MainTableAfterInsert(); };
    MainTable->beforePost = [this](Query &) { MainTableBeforePost(); };
    MainTable->beforeApply = [this](Query &) { MainTableBeforeApply(); };

    // The allocation groups, one list for the whole database.
    Q_GrupoRateio = new Query(db);
    Q_GrupoRateio->objectName = "Q_GrupoRateio";
    Q_GrupoRateio->sql().add("SELECT " + columnList(kGroupColumns, "g.", ", ") + ",");
    Q_GrupoRateio->sql().add("       cc.DESCRICAO DESCRICAO_CONTA, cc.CONTA,");
    Q_GrupoRateio->sql().add("       CASE WHEN g.SITUACAO = 'F' THEN 'Fechado' ELSE 'Pendente' END descricao_situacao");
    Q_GrupoRateio->sql().add("  FROM KORVA_CST.GRUPO_RATEIO g");
    Q_GrupoRateio->sql().add("  JOIN KORVA_FIS.CONTA_CONTABIL cc ON cc.CODIGO_CONTA_CONTABIL = g.CODIGO_CONTA_CONTABIL");
    Q_GrupoRateio->sql().add(" ORDER BY g.ORDEM_CALCULO, g.ID_GRUPO_RATEIO");
    uptGrupoRateio.forTable("KORVA_CST.GRUPO_RATEIO", {"ID_GRUPO_RATEIO"}, names(kGroupColumns));
    // A group that a cost object took meanwhile is not deleted from under it.
    uptGrupoRateio.deleteSql.add("   AND NOT EXISTS (SELECT 1 FROM KORVA_GER.OBJETO_CUSTO o");
    uptGrupoRateio.deleteSql.add("                    WHERE o.ID_GRUPO_RATEIO = :OLD_ID_GRUPO_RATEIO)");
    Q_GrupoRateio->setCachedUpdates(true);
    Q_GrupoRateio->setUpdateObject(&uptGrupoRateio);
    Q_GrupoRateio->afterInsert = [this](Query &) { Q_GrupoRateioAfterInsert(); };
    Q_GrupoRateio->beforePost = [this](Query &) { Q_GrupoRateioBeforePost(); };
    Q_GrupoRateio->afterPost = [this](Query &) { Q_GrupoRateioAfterPost(); };
    Q_GrupoRateio->afterDelete = [this](Query &) { Q_GrupoRateioAfterDelete(); };
    Q_GrupoRateio->afterOpen = [this](Query &) { Ativa_Desativa_Botoes(); };
    dsGrupoRateio = new widgets::DataSource(this);
    dsGrupoRateio->setObjectName(QStringLiteral("dsGrupoRateio"));
    dsGrupoRateio->setDataSet(Q_GrupoRateio);

    // The active cost objects, with the group they belong to.
    Q_ObjetoCusto = new Query(db);
    Q_ObjetoCusto->objectName = "Q_ObjetoCusto";
    Q_ObjetoCusto->sql().add("SELECT o.*, g.DESCRICAO DESCRICAO_GRUPO,");
    Q_ObjetoCusto->sql().add("       CASE o.TIPO_CUSTO WHEN 'D' THEN 'Despesas' WHEN 'C' THEN 'Custo' END DESCRICAO_TIPO_CUSTO,");
    Q_ObjetoCusto->sql().add("       " + indented(d, "o.DESCRICAO", "o.CLASSIFICACAO") + " DESCRICAO_CLASSIFICACAO,");
    Q_ObjetoCusto->sql().add("       " + d.callFunction("KORVA_GER.PKG_OBJETO_CUSTO.POSSUI_FILHOS", "o.CODIGO_OBJETO_CUSTO") +
                             " POSSUI_FILHOS");
    Q_ObjetoCusto->sql().add("  FROM KORVA_GER.OBJETO_CUSTO o");
    Q_ObjetoCusto->sql().add("  LEFT JOIN KORVA_CST.GRUPO_RATEIO g ON g.ID_GRUPO_RATEIO = o.ID_GRUPO_RATEIO");
    Q_ObjetoCusto->sql().add(" WHERE o.ATIVO = 1");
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
    Q_DescricaoTipo->sql().add("SELECT 'C' CODIGO, 'Custo' DESCRICAO FROM DUAL");
    Q_DescricaoTipo->sql().add("UNION ALL");
    Q_DescricaoTipo->sql().add("SELECT 'D' CODIGO, 'Despesas' DESCRICAO FROM DUAL");
    dsDescricaoTipo = new widgets::DataSource(this);
    dsDescricaoTipo->setObjectName(QStringLiteral("dsDescricaoTipo"));
    dsDescricaoTipo->setDataSet(Q_DescricaoTipo);

    Q_DescricaoGrupo = new Query(db);
    Q_DescricaoGrupo->objectName = "Q_DescricaoGrupo";
    Q_DescricaoGrupo->sql().add("select g.id_grupo_rateio , g.descricao from korva_cst.grupo_rateio g order by g.descricao");
    dsDescricaoGrupo = new widgets::DataSource(this);
    dsDescricaoGrupo->setObjectName(QStringLiteral("dsDescricaoGrupo"));
    dsDescricaoGrupo->setDataSet(Q_DescricaoGrupo);

    // The parent company's chart of accounts.
    Q_PlanoContas = new Query(db);
    Q_PlanoContas->objectName = "Q_PlanoContas";
    data::SqlLines &pc = Q_PlanoContas->sql();
    pc.add("SELECT x.*,");
    pc.add("       CASE WHEN x.POSSUI_FILHOS = 0 THEN x.TIPO_CLASSIFICACAO_DESCRICAO2 END TIPO_CLASSIFICACAO_DESCRICAO");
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
    pc.add("         WHERE c.CODIGO_EMPRESA = :CODIGO_EMPRESA AND c.ATIVA = 1) x");
    pc.add(" ORDER BY x.\"Classificação\"");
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
    Q_DescricaoNaturezaConta->sql().add("ORDER BY 1");
    DsDescricaoNaturezaConta = new widgets::DataSource(this);
    DsDescricaoNaturezaConta->setObjectName(QStringLiteral("DsDescricaoNaturezaConta"));
    DsDescricaoNaturezaConta->setDataSet(Q_DescricaoNaturezaConta);
}

void TF_ParametrosCusteio::buildPeriodTab()
{
    QHBoxLayout *row = addPage(pgParametros, tbPeriodo, QStringLiteral("tbPeriodo"), QStringLiteral("Período"));

    cxGrid1 = makeGrid(tbPeriodo, QStringLiteral("cxGrid1"), QStringLiteral("cxGrid1DBBandedTableView1"), DS_MainTable,
                       false, Default2);
    auto *v = cxGrid1DBBandedTableView1 = cxGrid1->view();
    const int general = v->addBand(QString());
    const int validity = v->addBand(QStringLiteral("Vigência"));
    const int runs = v->addBand(QStringLiteral("Custeios"));
    struct Col {
        const char *name, *field, *caption;
        int width, band;
    };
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
    cxGrid2DBTableView1CONTA = addColumn(v, "cxGrid2DBTableView1CONTA", "CONTA", "Conta Contábil", 90, false);
    cxGrid2DBTableView1CONTA->setContentColor(cxStyle1);
    cxGrid2DBTableView1CONTA->setButtonEditor([this](widgets::GridColumn &) {
        cxGrid2DBTableView1CONTAPropertiesButtonClick();
    });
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
    btnAdiantaOrdem = sideButton(tbGrupoRateio, QStringLiteral("btnAdiantaOrdem"),
                                 QStringLiteral("Calcular o grupo uma posição antes (Ctrl+Up)"), arrowIcon(true));
    btnAtrasaOrdem = sideButton(tbGrupoRateio, QStringLiteral("btnAtrasaOrdem"),
                                QStringLiteral("Calcular o grupo uma posição depois (Ctrl+Down)"), arrowIcon(false));
    buttons->addWidget(btnAddGruposRateio);
    buttons->addWidget(btnModGruposRateio);
    buttons->addWidget(btnExcGruposRateio);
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
    tipo->setLookup(dsDescricaoTipo, QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), true);
    tipo->setContentColor(cxStyle1);
    widgets::GridColumn *grupo =
        addColumn(v, "cxGridDBTableView1ID_GRUPO_RATEIO", "ID_GRUPO_RATEIO", "Grupo Rateio", 230, false);
    grupo->setLookup(dsDescricaoGrupo, QStringLiteral("ID_GRUPO_RATEIO"), QStringLiteral("DESCRICAO"), true);
    grupo->setContentColor(cxStyle1);
    row->addWidget(cxGridObjetoCusto, 1);
}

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
    natureza->setLookup(DsDescricaoNaturezaConta, QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), false);
    natureza->setContentColor(cxStyle1);
    row->addWidget(cxGridPlanoContas, 1);
}

// ---------------------------------------------------------------- show, locate, close

data::Value TF_ParametrosCusteio::empresaSelecionada() const
{
    if (!Q_Empresa->isOpen() || Q_Empresa->isEmpty()) return Value();
    return Q_Empresa->fieldByName("CODIGO_EMPRESA").value();
}

void TF_ParametrosCusteio::FormShow()
{
    framework::TF_EntryGrid5::FormShow();
    applyRights();

    Q_Empresa->close();
    Q_Empresa->open();

    // The parent of the company the user is connected to comes preselected;
    // a parent company that is nobody's branch is its own choice.
    {
        const Value conectada = module::EmpresaAtual();
        Query q(MainTable->connection());
        q.sql().add("select f.codigo_empresa from korva_fis.filial f");
        q.sql().add(" where f.codigo_empresa_filial = :codigo_empresa_conectada");
        q.param("codigo_empresa_conectada").setValue(conectada);
        q.open();
        if (!q.isEmpty())
            Q_Empresa->locate("CODIGO_EMPRESA", {q.field(0).value()});
        else
            Q_Empresa->locate("CODIGO_EMPRESA", {conectada});
        // The parent company the user worked on last time, while it is still one.
        const QVariant last = framework::sessionMemory().value(*this, QStringLiteral("empresa"));
        if (last.isValid()) Q_Empresa->locate("CODIGO_EMPRESA", {Value(last.toDouble())});
    }
    cmbEmpresa->setKeyValue(empresaSelecionada());

    B_LocalizaClick();

    Q_DescricaoTipo->close();
    Q_DescricaoTipo->open();
    Q_DescricaoGrupo->close();
    Q_DescricaoGrupo->open();
    pgParametros->setCurrentWidget(tbPeriodo);
    // The tab the user left open last time.
    const int tab = framework::sessionMemory().value(*this, QStringLiteral("aba")).toInt();
    if (tab > 0 && tab < pgParametros->count()) pgParametros->setCurrentIndex(tab);

    // The chart of accounts follows the company preselected here only.
    Q_PlanoContas->close();
    Q_PlanoContas->param("CODIGO_EMPRESA").setValue(empresaSelecionada());
    Q_PlanoContas->open();
    Q_DescricaoNaturezaConta->close();
    Q_DescricaoNaturezaConta->open();
    Ativa_Desativa_Botoes();
}

void TF_ParametrosCusteio::B_LocalizaClick()
{
    framework::TF_EntryGrid5::B_LocalizaClick();
    if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();

    MainTable->close();
    MainTable->param("codigo_matriz").setValue(empresaSelecionada());
    MainTable->open();
    Q_GrupoRateio->close();
    Q_GrupoRateio->open();
    Q_ObjetoCusto->close();
    Q_ObjetoCusto->open();
}

void TF_ParametrosCusteio::cmbEmpresaCloseUp()
{
    B_LocalizaClick();
}

void TF_ParametrosCusteio::MainTableAfterOpen()
{
    framework::TF_EntryGrid5::MainTableAfterOpen();
    for (const char *f : kPeriodFigures)
        if (data::Field *field = MainTable->findField(f)) field->setDisplayFormat("#,##0.00");
}

void TF_ParametrosCusteio::pgParametrosChange()
{
    Ativa_Desativa_Botoes();
    if (isEditing(*Q_GrupoRateio)) Q_GrupoRateio->post();
    // A nature chosen but not yet posted would be lost with the tab.
    if (isEditing(*Q_PlanoContas)) Q_PlanoContas->post();
}

bool TF_ParametrosCusteio::postPendingEdits()
{
    bool ok = true;
    widgets::guarded([&] {
        ok = false;
        if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();
        if (isEditing(*Q_PlanoContas)) Q_PlanoContas->post();
        ok = true;
    });
    return ok;
}

void TF_ParametrosCusteio::done(int result)
{
    // A refused edit keeps the window open so that the user can correct it.
    for (widgets::GridView *v : {cxGrid2DBTableView1, cxGridDBTableViewPlanoContas}) {
        if (!v->isEditorOpen()) continue;
        bool ok = true;
        widgets::guarded([&] {
            ok = false;
            v->commitInput();
            ok = true;
        });
        if (!ok) return;
    }
    if (!postPendingEdits()) return;
    const widgets::WindowMemory memory = framework::sessionMemory();
    memory.setValue(*this, QStringLiteral("aba"), pgParametros->currentIndex());
    const Value empresa = empresaSelecionada();
    if (!empresa.isNull()) memory.setValue(*this, QStringLiteral("empresa"), empresa.toFloat());
    framework::TF_EntryGrid5::done(result);
}

// ---------------------------------------------------------------- rights and buttons

void TF_ParametrosCusteio::applyRights()
{
    // Changes typed straight into the grids need the right to change records.
    for (widgets::GridView *v : {cxGridDBTableView1, cxGridDBTableViewPlanoContas}) v->setReadOnly(NO_Update);
    Ativa_Desativa_Botoes();
}

void TF_ParametrosCusteio::Ativa_Desativa_Botoes()
{
    framework::TF_EntryGrid5::Ativa_Desativa_Botoes();
    const bool periods = MainTable->isOpen() && !MainTable->isEmpty();
    // The menu's new, change and delete follow the buttons of the tab shown.
    const bool onPeriods = pgParametros->currentWidget() == tbPeriodo;
    const bool onGroups = pgParametros->currentWidget() == tbGrupoRateio;
    const bool groupRows = Q_GrupoRateio->isOpen() && !Q_GrupoRateio->isEmpty();
    Novo1->setEnabled(onGroups && !NO_Insert);
    Altera1->setEnabled((onPeriods && periods) || (onGroups && groupRows));
    Exclui1->setEnabled(((onPeriods && periods) || (onGroups && groupRows)) && !NO_Delete);
    B_ModPeriodo->setEnabled(periods);
    B_ExcluiPeriodo->setEnabled(periods && !NO_Delete);
    const bool groups = Q_GrupoRateio->isOpen() && !Q_GrupoRateio->isEmpty();
    btnAddGruposRateio->setEnabled(!NO_Insert);
    btnModGruposRateio->setEnabled(groups);
    btnExcGruposRateio->setEnabled(groups && !NO_Delete);
    btnAdiantaOrdem->setEnabled(groups && !NO_Update);
    btnAtrasaOrdem->setEnabled(groups && !NO_Update);
    btnCopiar->setEnabled(periods && !NO_Insert);
}

// ---------------------------------------------------------------- periods

void TF_ParametrosCusteio::B_ModPeriodoClick()
{
    if (!MainTable->isOpen() || MainTable->isEmpty()) return;
    // The period is edited as stored now, not as listed a while ago.
    if (MainTable->state() == DatasetState::Browse && !MainTable->updatesPending())
        MainTable->refreshRecord("ID_BASE_CUSTO");
    try {
        detalheUnidade_->AlteraRegistro(*MainTable);
    } catch (...) {
        if (periodsStale_) widgets::guarded([this] { relistPeriods(); });
        throw;
    }
    if (periodsStale_) relistPeriods();
}

void TF_ParametrosCusteio::relistPeriods()
{
    periodsStale_ = false;
    const Value id = MainTable->isEmpty() ? Value() : MainTable->fieldByName("ID_BASE_CUSTO").value();
    MainTable->close();
    MainTable->open();
    if (!id.isNull()) MainTable->locate("ID_BASE_CUSTO", {id});
}

void TF_ParametrosCusteio::HistoricoPeriodo1Click()
{
    if (MainTable->isOpen() && !MainTable->isEmpty()) TF_HistoricoAlteracoes::showPeriod(this, *MainTable);
}

void TF_ParametrosCusteio::cxGrid1DBBandedTableView1DblClick()
{
    B_ModPeriodoClick();
}

void TF_ParametrosCusteio::B_NovoClick()
{
    if (pgParametros->currentWidget() == tbGrupoRateio) btnAddGruposRateioClick();
}

void TF_ParametrosCusteio::B_AlteraClick()
{
    if (pgParametros->currentWidget() == tbPeriodo) B_ModPeriodoClick();
    if (pgParametros->currentWidget() == tbGrupoRateio) btnModGruposRateioClick();
}

void TF_ParametrosCusteio::B_ExcluiClick()
{
    if (pgParametros->currentWidget() == tbPeriodo) B_ExcluiPeriodoClick();
    if (pgParametros->currentWidget() == tbGrupoRateio) btnExcGruposRateioClick();
}

bool TF_ParametrosCusteio::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == cxGrid1DBBandedTableView1 || watched == cxGrid2DBTableView1)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods == Qt::NoModifier) {
            widgets::guarded([&] {
                watched == cxGrid1DBBandedTableView1 ? B_ModPeriodoClick() : btnModGruposRateioClick();
            });
            return true;
        }
        // The calculation order, from the keyboard.
        if (watched == cxGrid2DBTableView1 && mods == Qt::ControlModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            widgets::guarded([&] { key->key() == Qt::Key_Up ? btnAdiantaOrdemClick() : btnAtrasaOrdemClick(); });
            return true;
        }
    }
    return framework::TF_EntryGrid5::eventFilter(watched, event);
}

void TF_ParametrosCusteio::B_ExcluiPeriodoClick()
{
    if (!MainTable->isOpen() || MainTable->isEmpty()) return;
    detalheUnidade_->ExcluiRegistro(*MainTable, true, 0);
}

void TF_ParametrosCusteio::MainTableAfterInsert()
{
    MainTable->fieldByName("ID_BASE_CUSTO").setFloat(module::ProximoSequencial("KORVA_CST.SQ_BASE_CUSTO"));
}

void TF_ParametrosCusteio::MainTableBeforePost()
{
    movimento_.reset();
    data::Field &inicial = MainTable->fieldByName("DATA_INICIAL");
    data::Field &final = MainTable->fieldByName("DATA_FINAL");
    const Value id = MainTable->fieldByName("ID_BASE_CUSTO").value();
    const Value unidade = MainTable->fieldByName("ID_UNIDADE").value();
    const Value finalNovo = final.value();
    const Value finalGravado = final.oldValue();

    // 1. A period ends on or after the day it starts.
    if (!finalNovo.isNull() && !inicial.isNull() &&
        inicial.asDateTime().date() > finalNovo.toDateTime().date())
        refuse(QStringLiteral("Atenção! A Data Final não pode ser menor que a Data Inicial do período!"));

    // The unit's open period other than this one, if any.
    auto otherOpenPeriod = [&](Query &q) {
        q.sql().add("SELECT b.DATA_INICIAL, b.ID_BASE_CUSTO");
        q.sql().add("  FROM KORVA_CST.BASE_CUSTO b");
        q.sql().add("  JOIN KORVA_CST.PARAMETROS p ON p.ID_UNIDADE = b.ID_UNIDADE");
        q.sql().add("  JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = b.ID_UNIDADE");
        q.sql().add(" WHERE b.DATA_FINAL IS NULL");
        q.sql().add("   AND b.ID_BASE_CUSTO <> :ID_BASE_CUSTO");
        q.sql().add("   AND b.ID_UNIDADE = :ID_UNIDADE");
        q.sql().add(" ORDER BY b.DATA_INICIAL");
        q.param("ID_BASE_CUSTO").setValue(id);
        q.param("ID_UNIDADE").setValue(unidade);
        q.open();
        return !q.isEmpty();
    };

    // 2. A unit has one open period at a time.
    if (!finalGravado.isNull() && finalNovo.isNull()) {
        Query q(MainTable->connection());
        if (otherOpenPeriod(q))
            refuse(QStringLiteral("Atenção! Não é permitido reabrir este período, pois existe o período iniciado em ") +
                   shortDate(q.fieldByName("DATA_INICIAL").value()) + QStringLiteral(" aberto."));
    }

    // 3. A new final date moves the start of the unit's open period with it.
    if (!sameDate(finalNovo, finalGravado)) {
        {
            Query q(MainTable->connection());
            q.sql().add("SELECT * FROM KORVA_CST.BASE_CUSTO WHERE DATA_INICIAL > :DATA AND ID_UNIDADE = :ID_UNIDADE"
                        " ORDER BY DATA_INICIAL ASC");
            q.param("DATA").setValue(inicial.isNull() ? Value() : Value(inicial.asDateTime().date()));
            q.param("ID_UNIDADE").setValue(unidade);
            q.open();
            if (!q.isEmpty() && !q.fieldByName("DATA_FINAL").isNull())
                refuse(QStringLiteral("Atenção! Não é possivel alterar a Data Final, pois existe Período posterior "
                                      "com Data Final informada!"));
        }
        Query aberto(MainTable->connection());
        if (!finalNovo.isNull() && otherOpenPeriod(aberto)) {
            const DateTime novoInicio{finalNovo.toDateTime().date().days + 1};
            const int answer = widgets::askConfirmation(
                QStringLiteral("A data inicial do próximo período aberto ") +
                shortDate(aberto.fieldByName("DATA_INICIAL").value()) + QStringLiteral(" será alterada para ") +
                widgets::formatDateTime(novoInicio) + QStringLiteral(". Confirma a operação ?"));
            if (answer != widgets::kResultYes) throw widgets::Abort();
            // Written with the period, inside its save's transaction (which
            // opens only now that the answer is in): a failure of the save
            // rolls the move back with it.
            movimento_ = PeriodMove{id, aberto.fieldByName("ID_BASE_CUSTO").value(), unidade,
                                    aberto.fieldByName("DATA_INICIAL").value(), novoInicio};
        }
    }
}

void TF_ParametrosCusteio::MainTableBeforeApply()
{
    if (!movimento_) return;
    const PeriodMove m = *movimento_;
    // Only the save of the period that asked moves the other one.
    bool saving = false;
    for (int r = 0; r < MainTable->recordCount() && !saving; ++r)
        saving = MainTable->valueAt(r, MainTable->fieldByName("ID_BASE_CUSTO").index()) == m.periodo;
    if (!saving) {
        movimento_.reset();
        return;
    }
    // Still the open period with the start the user was shown, or nothing moves.
    Query upd(MainTable->connection());
    upd.sql().add("UPDATE KORVA_CST.BASE_CUSTO SET DATA_INICIAL = :data_inicial");
    upd.sql().add(" WHERE ID_BASE_CUSTO = :id_base_custo AND ID_UNIDADE = :id_unidade");
    upd.sql().add("   AND DATA_INICIAL = :inicio_lido AND DATA_FINAL IS NULL");
    upd.param("data_inicial").setValue(Value(m.novoInicio));
    upd.param("id_base_custo").setValue(m.aberto);
    upd.param("id_unidade").setValue(m.unidade);
    upd.param("inicio_lido").setValue(m.inicioLido);
    if (upd.execute() == 0) throw data::RowChangedError();
    MainTable->connection().onTransactionEnd([this](bool committed) {
        movimento_.reset();
        if (committed) periodsStale_ = true;
    });
}

// ---------------------------------------------------------------- allocation groups

void TF_ParametrosCusteio::btnAddGruposRateioClick()
{
    if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();
    detalheGrupo_->NovoRegistro(*Q_GrupoRateio);
}

void TF_ParametrosCusteio::btnModGruposRateioClick()
{
    if (!Q_GrupoRateio->isOpen() || Q_GrupoRateio->isEmpty()) return;
    if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();
    if (!Q_GrupoRateio->updatesPending()) Q_GrupoRateio->refreshRecord("ID_GRUPO_RATEIO");
    detalheGrupo_->AlteraRegistro(*Q_GrupoRateio);
}

void TF_ParametrosCusteio::cxGrid2DBTableView1DblClick()
{
    btnModGruposRateioClick();
}

void TF_ParametrosCusteio::btnExcGruposRateioClick()
{
    if (!Q_GrupoRateio->isOpen() || Q_GrupoRateio->isEmpty()) return;
    if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();
    // Cost objects of the group would point at nothing.
    Query usados(Q_GrupoRateio->connection());
    usados.sql().add("SELECT COUNT(*) FROM KORVA_GER.OBJETO_CUSTO WHERE ID_GRUPO_RATEIO = :id_grupo_rateio");
    usados.param("id_grupo_rateio").setValue(Q_GrupoRateio->fieldByName("ID_GRUPO_RATEIO").value());
    usados.open();
    const auto n = static_cast<long long>(usados.field(0).asFloat());
    if (n == 1)
        refuse(QStringLiteral("Atenção! Existe 1 objeto de custo neste Grupo de Rateio. "
                              "Retire-o do grupo antes de excluí-lo."));
    if (n > 1)
        refuse(QStringLiteral("Atenção! Existem %1 objetos de custo neste Grupo de Rateio. "
                              "Retire-os do grupo antes de excluí-lo.")
                   .arg(n));
    detalheGrupo_->ExcluiRegistro(*Q_GrupoRateio, true, 0);
}

void TF_ParametrosCusteio::Q_GrupoRateioAfterInsert()
{
    Q_GrupoRateio->fieldByName("ID_GRUPO_RATEIO").setFloat(module::ProximoSequencial("KORVA_CST.SQ_GRUPO_RATEIO"));
    Q_GrupoRateio->fieldByName("UNIDADE_MEDIDA").setText("P");
    Q_GrupoRateio->fieldByName("METODO_RATEIO").setText("DF");
    Q_GrupoRateio->fieldByName("SITUACAO").setText("P");
    Q_GrupoRateio->fieldByName("PERCENTUAL_DISTRIBUIR").setFloat(100);
    Query q(Q_GrupoRateio->connection());
    q.sql().add("select max(ordem_calculo) ordem from korva_cst.grupo_rateio g");
    q.open();
    const Value ordem = q.fieldByName("ordem").value();
    Q_GrupoRateio->fieldByName("ORDEM_CALCULO").setFloat(ordem.isNull() ? 1 : ordem.toFloat() + 1);
}

void TF_ParametrosCusteio::Q_GrupoRateioBeforePost()
{
    const data::Field &conta = Q_GrupoRateio->fieldByName("CODIGO_CONTA_CONTABIL");
    if (conta.isNull() || conta.asFloat() == 0) refuse(QStringLiteral("Atenção! Informe a conta contábil!"));
}

void TF_ParametrosCusteio::Q_GrupoRateioAfterPost()
{
    if (!v_reordenando) Q_GrupoRateio->applyUpdates();
    Ativa_Desativa_Botoes();
}

void TF_ParametrosCusteio::Q_GrupoRateioAfterDelete()
{
    Q_GrupoRateio->applyUpdates();
    Ativa_Desativa_Botoes();
}

void TF_ParametrosCusteio::cxGrid2DBTableView1CONTAPropertiesButtonClick()
{
    if (cxGrid2DBTableView1->isReadOnly() || !Q_GrupoRateio->isOpen() || Q_GrupoRateio->isEmpty()) return;
    if (!framework::F_PesquisaGlobal5) throw data::Error("O diálogo de pesquisa não foi criado.");
    const Value empresa = empresaSelecionada();
    const std::string sql =
        "SELECT CONTA \"Código\", DESCRICAO \"Descrição\", CLASSIFICACAO \"Classificação\""
        " FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = " +
        data::formatNumber(empresa.isNull() ? 0 : empresa.toFloat()) + " ORDER BY CLASSIFICACAO";
    const Value conta = framework::F_PesquisaGlobal5->Open(sql, 1, 2, 3, framework::pgWordSearch, {});
    if (conta.isNull()) return;
    dsGrupoRateio->edit();
    const QString text = QString::fromStdString(data::formatNumber(conta.toFloat()));
    cxGrid2DBTableView1CONTAPropertiesValidate(text);
    Q_GrupoRateio->fieldByName("CONTA").setFloat(conta.toFloat());
}

void TF_ParametrosCusteio::cxGrid2DBTableView1CONTAPropertiesValidate(const QString &conta)
{
    const Value numero = widgets::parseInput(conta, data::FieldType::Float);
    if (numero.isNull() || numero.toFloat() == 0) return;
    const Value empresa = empresaSelecionada();
    const auto found = module::BuscaCampos("KORVA_FIS.CONTA_CONTABIL", "DESCRICAO, CODIGO_CONTA_CONTABIL", "CONTA",
                                           "CODIGO_EMPRESA = " +
                                               data::formatNumber(empresa.isNull() ? 0 : empresa.toFloat()),
                                           numero);
    if (!found) {
        widgets::showWarning(QStringLiteral("ATENÇÃO! Conta não cadastrada para essa empresa."));
        Q_GrupoRateio->fieldByName("CONTA").clear();
        Q_GrupoRateio->fieldByName("CODIGO_CONTA_CONTABIL").clear();
        Q_GrupoRateio->fieldByName("DESCRICAO_CONTA").clear();
        throw widgets::Abort();
    }
    Q_GrupoRateio->fieldByName("DESCRICAO_CONTA").setText((*found)[0].text.toStdString());
    // The key comes back as the database writes numbers, not as a user types them.
    const std::optional<double> chave = data::parseNumber((*found)[1].text.toStdString());
    Q_GrupoRateio->fieldByName("CODIGO_CONTA_CONTABIL").setValue(chave ? Value(*chave) : Value());
}

void TF_ParametrosCusteio::btnAdiantaOrdemClick()
{
    moveGroup(true);
}

void TF_ParametrosCusteio::btnAtrasaOrdemClick()
{
    moveGroup(false);
}

void TF_ParametrosCusteio::moveGroup(bool earlier)
{
    if (NO_Update) {
        widgets::showWarning(QStringLiteral("Usuário sem permissão para alterar registros."));
        throw widgets::Abort();
    }
    if (!Q_GrupoRateio->isOpen() || Q_GrupoRateio->isEmpty()) return;
    // A pending edit is saved on its own first, so that a move refused below
    // does not leave it unwritten in the cache.
    if (isEditing(*Q_GrupoRateio)) Q_GrupoRateio->post();

    struct Reordering {
        bool &flag;
        explicit Reordering(bool &f) : flag(f) { flag = true; }
        ~Reordering() { flag = false; }
    } reordering(v_reordenando);

    Query &q = *Q_GrupoRateio;
    const Value id = q.fieldByName("ID_GRUPO_RATEIO").value();
    const Value a = q.fieldByName("ORDEM_CALCULO").value();
    earlier ? q.prior() : q.next();
    const Value b = q.fieldByName("ORDEM_CALCULO").value();
    if (a == b)
        refuse(earlier ? QStringLiteral("Atenção! Ordem atual igual a anterior!")
                       : QStringLiteral("Atenção! Ordem atual igual a próxima!"));

    earlier ? q.next() : q.prior();
    q.edit();
    q.fieldByName("ORDEM_CALCULO").setValue(b);
    q.post();
    earlier ? q.prior() : q.next();
    q.edit();
    q.fieldByName("ORDEM_CALCULO").setValue(a);
    q.post();

    // Both groups change places or neither does.
    q.applyUpdates();
    q.close();
    q.open();
    q.locate("ID_GRUPO_RATEIO", {id});
}

// ---------------------------------------------------------------- cost objects and accounts

void TF_ParametrosCusteio::Q_ObjetoCustoBeforePost()
{
    if (Q_ObjetoCusto->fieldByName("POSSUI_FILHOS").asFloat() == 1) {
        widgets::showError(QStringLiteral("Atenção! Este Objeto de Custo não é Analítico!"));
        Q_ObjetoCusto->cancel();
        Q_ObjetoCusto->cancelUpdates();
        throw widgets::Abort();
    }
}

void TF_ParametrosCusteio::Q_ObjetoCustoAfterPost()
{
    Q_ObjetoCusto->applyUpdates();
}

void TF_ParametrosCusteio::Q_PlanoContasBeforePost()
{
    Query &q = *Q_PlanoContas;
    auto undo = [&q](const QString &text) {
        widgets::showWarning(text);
        q.cancel();
        q.cancelUpdates();
        throw widgets::Abort();
    };
    if (q.fieldByName("TIPO_CLASSIFICACAO").asText() != "C" && q.state() == DatasetState::Edit) {
        const data::Field &natureza = q.fieldByName("NATUREZA_CUSTO");
        if (!(natureza.value() == natureza.oldValue()))
            undo(QStringLiteral("Atenção! Informe Natureza em Contas Contábies do tipo \"Custo\""));
    } else if (q.fieldByName("POSSUI_FILHOS").asFloat() == 1) {
        undo(QStringLiteral("Atenção! Esta Conta Contábil não é Analítica!"));
    }
}

void TF_ParametrosCusteio::Q_PlanoContasAfterPost()
{
    Q_PlanoContas->applyUpdates();
}

// ---------------------------------------------------------------- copy

void TF_ParametrosCusteio::btnCopiarClick()
{
    if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();
    // One dialog per use, freed when it closes, also after a failure.
    const std::unique_ptr<TF_ParametrosCusteioCopiar> dialog = std::make_unique<TF_ParametrosCusteioCopiar>(this);
    dialog->exec();
}

}  // namespace korva::costing

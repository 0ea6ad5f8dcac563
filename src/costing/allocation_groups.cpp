/*
 * Edits one allocation group: a header bound to the main window's current group and a grid of
 * distribution lines kept in a query with cached updates. A line is checked before it is posted
 * and sent to the database right after a post or a delete, so the cache holds on only to changes
 * whose write failed. Actions that save, reload or close the group first post the line being
 * typed, or it would be lost or left out. Closing the group compares the units' shares with the
 * group's target and then changes SITUACAO, which decides what can be edited. The main window must
 * be open, since the header's data source and the selected company come from it.
 */
#include "costing/allocation_groups.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "costing/allocation_group_parts.h"
#include "costing/change_history_window.h"
#include "costing/costing_parameters.h"
#include "costing/trend_charts.h"
#include "data/error.h"
#include "framework/lookup_dialog.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"

namespace korva::costing {

using data::DatasetState;
using data::Query;
using data::Value;
using namespace rateio;

namespace {

// Shared by the grid column, its sums and the dataset field, so that a percentage reads the same
// in all of them.
const char *const kFormatoPercentual = "#,##0.00 %";

// Gives callers a reference they can use without a null check; with the main window closed they
// leave by the exception instead.
TF_ParametrosCusteio &principal()
{
    if (!F_ParametrosCusteio) throw data::Error("A janela Parâmetros Custeio não está aberta.");
    return *F_ParametrosCusteio;
}

QToolButton *glyphButton(const QString &name, const QString &hint, framework::ToolIcon icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(framework::toolIcon(icon));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

// Builds a two-row lookup list without a table. For DF and DM the text is SELECT 'DF' CODIGO,
// 'Distribuição Fixa' DESCRICAO FROM dual UNION ALL SELECT 'DM', 'Distribuição Mensal' FROM dual;
// the first SELECT names the columns for both rows. The strings go into the SQL unescaped, so they
// must be constants without a quote in them. The query is returned closed and FormShow opens it.
std::unique_ptr<Query> constantRows(const char *name, const char *first[2], const char *second[2])
{
    auto q = std::make_unique<Query>(session::dataBase());
    q->objectName = name;
    q->sql().add(std::string("SELECT '") + first[0] + "' CODIGO, '" + first[1] + "' DESCRICAO FROM dual");
    q->sql().add(std::string("UNION ALL SELECT '") + second[0] + "', '" + second[1] + "' FROM dual");
    return q;
}

}  // namespace

// ---------------------------------------------------------------- group window

TF_ParametrosCusteioDetalhesGrupo::TF_ParametrosCusteioDetalhesGrupo(QWidget *owner) : TF_DetailGrid5(owner)
{
    setObjectName(QStringLiteral("F_ParametrosCusteioDetalhesGrupo"));
    setWindowTitle(QStringLiteral("Parametrização Unidades - Detalhes - Grupo Rateio"));
    resize(640, 540);

    btnFechar = addToolButton(QStringLiteral("btnFechar"), QStringLiteral("&Fechar"),
                              QStringLiteral("Fechar ou reabrir o rateio"), framework::toolIcon(framework::ToolIcon::Ok));
    connect(btnFechar, &QToolButton::clicked, this, widgets::guard([this] { btnFecharClick(); }));
    buildHistoryTools();

    // Must come before the header and the grid are built: they take dsMetodoRateio, dsUnidade and
    // dsDistribuicao, which are created here.
    buildDatasets();

    buildHeader();
    buildDistribution();
    auto *layout = new QVBoxLayout(clientArea());
    layout->addWidget(pnlTop);
    layout->addWidget(grbDistribuicao, 1);
    FirstTabField = edtDescricao;
    // The group's save takes the line being typed, and any line whose write
    // was refused, with it.
    OnCommit = [this](bool deleting) {
        // The lines are left alone when the group itself is being deleted, when NO_Update is set
        // or when they were never loaded.
        if (deleting || NO_Update || !Q_Distribuicao->isOpen()) return;
        postDistribution();
        Q_Distribuicao->applyUpdates();
    };

    // Passing this as owner is what makes the line window bind its editors to dsDistribuicao, so
    // that source has to exist by now.
    F_ParametrosCusteioDetalhesGrupoDistribuicao = new TF_ParametrosCusteioDetalhesGrupoDistribuicao(this);
}

void TF_ParametrosCusteioDetalhesGrupo::buildDatasets()
{
    const char *df[2] = {"DF", "Distribuição Fixa"};
    const char *dm[2] = {"DM", "Distribuição Mensal"};
    metodoRateio_ = constantRows("Q_MetodoRateio", df, dm);
    Q_MetodoRateio = metodoRateio_.get();
    const char *p[2] = {"P", "Porcentagem"};
    const char *v[2] = {"V", "Valor"};
    unidade_ = constantRows("Q_Unidade", p, v);
    Q_Unidade = unidade_.get();
    dsMetodoRateio = new widgets::DataSource(this);
    dsMetodoRateio->setObjectName(QStringLiteral("dsMetodoRateio"));
    dsMetodoRateio->setDataSet(Q_MetodoRateio);
    dsUnidade = new widgets::DataSource(this);
    dsUnidade->setObjectName(QStringLiteral("dsUnidade"));
    dsUnidade->setDataSet(Q_Unidade);

    distribuicao_ = std::make_unique<Query>(session::dataBase());
    Q_Distribuicao = distribuicao_.get();
    Q_Distribuicao->objectName = "Q_Distribuicao";
    // The inner joins drop a line whose unit or cost object does not exist, which is why
    // Q_DistribuicaoBeforePost insists on both. Ordering by unit keeps together the lines that the
    // grid groups.
    Q_Distribuicao->sql().add("SELECT g.*, o.DESCRICAO, u.DESCRICAO DESCRICAO_EMPRESA");
    Q_Distribuicao->sql().add("FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO g");
    Q_Distribuicao->sql().add("JOIN KORVA_GER.OBJETO_CUSTO o ON o.CODIGO_OBJETO_CUSTO = g.CODIGO_OBJETO_CUSTO");
    Q_Distribuicao->sql().add("JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = g.ID_UNIDADE");
    Q_Distribuicao->sql().add("WHERE g.ID_GRUPO_RATEIO = :id_grupo_rateio");
    Q_Distribuicao->sql().add("ORDER BY u.ID_UNIDADE, o.CODIGO_OBJETO_CUSTO");
    // Lists only the table's own columns. DESCRICAO and DESCRICAO_EMPRESA come from the joined
    // tables and must stay out of the written statements.
    updDistribuicao.forTable("KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO", {"ID_GRUPO_RATEIO_DISTRIBUICAO"},
                             {"ID_GRUPO_RATEIO_DISTRIBUICAO", "ID_GRUPO_RATEIO", "ID_UNIDADE", "CODIGO_OBJETO_CUSTO",
                              "VALOR_DISTRIBUICAO"});
    // With cached updates a post stays in memory until applyUpdates. The post and delete hooks
    // apply at once, so a row still pending later is one whose write failed; AlteracoesPendentes
    // reports it, the next apply tries it again and Cancela drops it.
    Q_Distribuicao->setCachedUpdates(true);
    Q_Distribuicao->setUpdateObject(&updDistribuicao);
    Q_Distribuicao->afterInsert = [this](Query &) { Q_DistribuicaoAfterInsert(); };
    Q_Distribuicao->beforePost = [this](Query &) { Q_DistribuicaoBeforePost(); };
    Q_Distribuicao->afterPost = [this](Query &) { Q_DistribuicaoAfterPost(); };
    Q_Distribuicao->afterDelete = [this](Query &) { Q_DistribuicaoAfterDelete(); };
    Q_Distribuicao->afterOpen = [this](Query &) { Q_DistribuicaoAfterOpen(); };
    dsDistribuicao = new widgets::DataSource(this);
    dsDistribuicao->setObjectName(QStringLiteral("dsDistribuicao"));
    dsDistribuicao->setDataSet(Q_Distribuicao);
}

// The line window goes first because its editors use dsDistribuicao. The sources are then detached
// because the queries are members, destroyed before the QObject base deletes the sources and grids
// as children.
TF_ParametrosCusteioDetalhesGrupo::~TF_ParametrosCusteioDetalhesGrupo()
{
    delete F_ParametrosCusteioDetalhesGrupoDistribuicao;
    dsDistribuicao->setDataSet(nullptr);
    dsMetodoRateio->setDataSet(nullptr);
    dsUnidade->setDataSet(nullptr);
}

void TF_ParametrosCusteioDetalhesGrupo::buildHeader()
{
    pnlTop = new QFrame(clientArea());
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *grid = new QGridLayout(pnlTop);

    txtCodigo = navyLabel(QStringLiteral("txtCodigo"), pnlTop);
    edtDescricao = edit(QStringLiteral("edtDescricao"), pnlTop);
    edtConta = edit(QStringLiteral("edtConta"), pnlTop);
    btnConta = lookupButton(QStringLiteral("btnConta"), pnlTop);
    txtConta = navyLabel(QStringLiteral("txtConta"), pnlTop);
    edtOrdemCalculo = edit(QStringLiteral("edtOrdemCalculo"), pnlTop);
    edtOrdemCalculo->setReadOnly(true);
    // The calculation order is shown here but not typed: it takes no focus and has the colour of a
    // button face, so it does not look like an input field.
    edtOrdemCalculo->setFocusPolicy(Qt::NoFocus);
    QPalette face = edtOrdemCalculo->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    edtOrdemCalculo->setPalette(face);
    cmbMetodoRateio = new widgets::DbLookupComboBox(pnlTop);
    cmbMetodoRateio->setObjectName(QStringLiteral("cmbMetodoRateio"));
    cmbMetodoRateio->setListSource(dsMetodoRateio);
    cmbMetodoRateio->setKeyField(QStringLiteral("CODIGO"));
    cmbMetodoRateio->setListField(QStringLiteral("DESCRICAO"));
    cmbUnidadeMedida = new widgets::DbLookupComboBox(pnlTop);
    cmbUnidadeMedida->setObjectName(QStringLiteral("cmbUnidadeMedida"));
    cmbUnidadeMedida->setListSource(dsUnidade);
    cmbUnidadeMedida->setKeyField(QStringLiteral("CODIGO"));
    cmbUnidadeMedida->setListField(QStringLiteral("DESCRICAO"));
    DBEdit1 = edit(QStringLiteral("DBEdit1"), pnlTop);

    grid->addWidget(label(QStringLiteral("Código"), pnlTop), 0, 0);
    grid->addWidget(txtCodigo, 0, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Descrição"), pnlTop), 1, 0);
    grid->addWidget(edtDescricao, 1, 1, 1, 4);
    grid->addWidget(label(QStringLiteral("Conta Contábil"), pnlTop), 2, 0);
    grid->addWidget(edtConta, 2, 1);
    grid->addWidget(btnConta, 2, 2);
    grid->addWidget(txtConta, 2, 3, 1, 2);
    grid->addWidget(label(QStringLiteral("Ordem Cálculo"), pnlTop), 3, 0);
    grid->addWidget(edtOrdemCalculo, 3, 1);
    grid->addWidget(label(QStringLiteral("Método Rateio"), pnlTop), 4, 0);
    grid->addWidget(cmbMetodoRateio, 4, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Unidade Medida"), pnlTop), 5, 0);
    grid->addWidget(cmbUnidadeMedida, 5, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Distribuir"), pnlTop), 6, 0);
    grid->addWidget(DBEdit1, 6, 1);
    grid->addWidget(label(QStringLiteral("%"), pnlTop), 6, 2);
    grid->setColumnStretch(4, 1);
    setTabOrder(edtDescricao, edtConta);
    // Tab goes from the account straight to the percentage; AtualizaSituacao keeps the two combo
    // boxes between them disabled.
    setTabOrder(edtConta, DBEdit1);

    new F3ClicksButton(edtConta, btnConta);
    connect(btnConta, &QToolButton::clicked, this, widgets::guard([this] { btnContaClick(); }));
    edtConta->onExit = [this](QWidget &) { edtContaExit(); };
}

void TF_ParametrosCusteioDetalhesGrupo::buildDistribution()
{
    grbDistribuicao = new QGroupBox(QStringLiteral("Distribuição"), clientArea());
    grbDistribuicao->setObjectName(QStringLiteral("grbDistribuicao"));
    cxGridDistribuicao = new widgets::Grid(grbDistribuicao);
    cxGridDistribuicao->setObjectName(QStringLiteral("cxGridDistribuicao"));
    grdDistribuicao = cxGridDistribuicao->view();
    grdDistribuicao->setObjectName(QStringLiteral("grdDistribuicao"));
    grdDistribuicao->setDataSource(dsDistribuicao);
    grdDistribuicao->setColumnAutoWidth(true);
    // Only the percentage is typed in the grid; lines come and go through the
    // buttons, where the unit and the cost object are checked.
    grdDistribuicao->setEditable(true);
    grdDistribuicao->setInserting(false);
    grdDistribuicao->setDeleting(false);
    grdDistribuicao->setEnterMovesToNextCell(true);
    grdDistribuicao->setTabMovesToNextCell(true);

    // Derives the column's object name from the field, so DESCRICAO becomes
    // grdDistribuicaoDESCRICAO. Captions are decoded as UTF-8 because they carry accents, while
    // the field names are plain ASCII.
    auto column = [this](const char *field, const char *caption, int width) {
        widgets::GridColumn *c = grdDistribuicao->addColumn(QStringLiteral("grdDistribuicao") + QLatin1String(field),
                                                            QLatin1String(field), QString::fromUtf8(caption));
        c->setWidth(width);
        return c;
    };
    grdDistribuicaoCODIGO_OBJETO_CUSTO = column("CODIGO_OBJETO_CUSTO", "Objeto Custo", 80);
    grdDistribuicaoCODIGO_OBJETO_CUSTO->setReadOnly(true);
    grdDistribuicaoDESCRICAO = column("DESCRICAO", "Descrição", 300);
    grdDistribuicaoDESCRICAO->setReadOnly(true);
    grdDistribuicaoVALOR_DISTRIBUICAO = column("VALOR_DISTRIBUICAO", "Percentual", 100);
    grdDistribuicaoVALOR_DISTRIBUICAO->setDisplayFormat(QLatin1String(kFormatoPercentual));
    grdDistribuicaoDESCRICAO_EMPRESA = column("DESCRICAO_EMPRESA", "Empresa", 200);
    grdDistribuicaoDESCRICAO_EMPRESA->setReadOnly(true);
    // The unit's name heads the groups of rows, so showing it as a column as well would repeat it
    // on each line.
    grdDistribuicaoDESCRICAO_EMPRESA->setVisible(false);
    grdDistribuicaoDESCRICAO_EMPRESA->setGroupIndex(0);
    // The grid footer adds up the lines of all units, while the group footers add up one unit
    // each. With two units at 100 each the grid footer reads 200, so the group footers are the
    // ones to compare with the target when closing.
    grdDistribuicao->setFooterVisible(true);
    grdDistribuicao->addFooterSummary(grdDistribuicaoVALOR_DISTRIBUICAO, widgets::SummaryKind::Sum,
                                      QLatin1String(kFormatoPercentual));
    grdDistribuicao->setGroupFootersVisible(true);
    grdDistribuicao->addGroupSummary(grdDistribuicaoVALOR_DISTRIBUICAO, QLatin1String(kFormatoPercentual));

    B_AddPeriodo = glyphButton(QStringLiteral("B_AddPeriodo"), QStringLiteral("Adicionar distribuição"),
                               framework::ToolIcon::New, grbDistribuicao);
    B_ModPeriodo = glyphButton(QStringLiteral("B_ModPeriodo"), QStringLiteral("Modificar distribuição"),
                               framework::ToolIcon::Edit, grbDistribuicao);
    B_ExcluiPeriodo = glyphButton(QStringLiteral("B_ExcluiPeriodo"), QStringLiteral("Excluir distribuição"),
                                  framework::ToolIcon::Delete, grbDistribuicao);
    connect(B_AddPeriodo, &QToolButton::clicked, this, widgets::guard([this] { B_AddPeriodoClick(); }));
    connect(B_ModPeriodo, &QToolButton::clicked, this, widgets::guard([this] { B_ModPeriodoClick(); }));
    connect(B_ExcluiPeriodo, &QToolButton::clicked, this, widgets::guard([this] { B_ExcluiPeriodoClick(); }));

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(B_AddPeriodo);
    buttons->addWidget(B_ModPeriodo);
    buttons->addWidget(B_ExcluiPeriodo);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(grbDistribuicao);
    layout->addWidget(cxGridDistribuicao, 1);
    layout->addLayout(buttons);
}

// The header shows the main window's current group.
void TF_ParametrosCusteioDetalhesGrupo::bindHeader()
{
    TF_ParametrosCusteio &main = principal();
    widgets::DataSource *ds = main.dsGrupoRateio;
    // The window can be shown many times, so the editors are bound again only when the main
    // window's source has changed. They are always bound together, so checking txtCodigo answers
    // for all of them.
    if (txtCodigo->dataSource() != ds) {
        txtCodigo->setDataSource(ds);
        txtCodigo->setDataField(QStringLiteral("ID_GRUPO_RATEIO"));
        edtDescricao->setDataSource(ds);
        edtDescricao->setDataField(QStringLiteral("DESCRICAO"));
        edtConta->setDataSource(ds);
        edtConta->setDataField(QStringLiteral("CONTA"));
        txtConta->setDataSource(ds);
        txtConta->setDataField(QStringLiteral("DESCRICAO_CONTA"));
        edtOrdemCalculo->setDataSource(ds);
        edtOrdemCalculo->setDataField(QStringLiteral("ORDEM_CALCULO"));
        cmbMetodoRateio->setDataSource(ds);
        cmbMetodoRateio->setDataField(QStringLiteral("METODO_RATEIO"));
        cmbUnidadeMedida->setDataSource(ds);
        cmbUnidadeMedida->setDataField(QStringLiteral("UNIDADE_MEDIDA"));
        DBEdit1->setDataSource(ds);
        DBEdit1->setDataField(QStringLiteral("PERCENTUAL_DISTRIBUIR"));
    }
    grdDistribuicao->setGridStyle(main.Default);
    grdDistribuicaoVALOR_DISTRIBUICAO->setContentColor(main.cxStyle1);
}

// The header and the lookup lists are ready before the lines load. The status comes last because
// it enables or disables controls by the group's SITUACAO.
void TF_ParametrosCusteioDetalhesGrupo::FormShow()
{
    TF_DetailGrid5::FormShow();
    bindHeader();
    // The rows of both lists are constants, so they are opened once and stay open between
    // showings.
    if (!Q_Unidade->isOpen()) Q_Unidade->open();
    if (!Q_MetodoRateio->isOpen()) Q_MetodoRateio->open();
    reopenDistribution();
    grdDistribuicaoDESCRICAO_EMPRESA->setVisible(false);
    AtualizaSituacao();
}

// Loads the lines of MainTable's current group. The query is closed first so that the new
// parameter takes effect, and rows added or changed come back in ORDER BY position with their
// joined names. Callers with a line being typed must call postDistribution before this.
void TF_ParametrosCusteioDetalhesGrupo::reopenDistribution()
{
    Q_Distribuicao->close();
    Q_Distribuicao->param("id_grupo_rateio").setValue(MainTable->fieldByName("ID_GRUPO_RATEIO").value());
    Q_Distribuicao->open();
    grdDistribuicao->expandAllGroups();
}

// Only F counts as closed; any other status, an empty one included, leaves the group open for
// editing and makes the button offer to close it.
void TF_ParametrosCusteioDetalhesGrupo::AtualizaSituacao()
{
    const bool pendente = MainTable->fieldByName("SITUACAO").asText() != "F";
    btnFechar->setText(pendente ? QStringLiteral("&Fechar") : QStringLiteral("&Reabrir"));
    session::HabilitaControles(grbDistribuicao, pendente);
    session::HabilitaControles(pnlTop, pendente);
    // Has to follow HabilitaControles, which has just switched the whole panel: these three stay
    // locked even while the group is open.
    edtOrdemCalculo->setReadOnly(true);
    cmbMetodoRateio->setEnabled(false);
    cmbUnidadeMedida->setEnabled(false);
}

// Reads the lines from the database, not from the grid, so they must have been posted and applied
// before; btnFecharClick sees to that. Returns quietly when no unit is off target, otherwise names
// the units in one message and throws Abort.
void TF_ParametrosCusteioDetalhesGrupo::ValidaDistribuicao()
{
    Query q(session::dataBase());
    q.sql().add("SELECT u.ID_UNIDADE, u.DESCRICAO, g.VALOR_DISTRIBUICAO");
    q.sql().add("FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO g");
    q.sql().add("JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = g.ID_UNIDADE");
    q.sql().add("WHERE g.ID_GRUPO_RATEIO = :id_grupo_rateio");
    // Sorting by ID_UNIDADE after the name keeps the lines of two units with the same name from
    // mixing.
    q.sql().add("ORDER BY u.DESCRICAO, u.ID_UNIDADE, g.ID_GRUPO_RATEIO_DISTRIBUICAO");
    q.param("id_grupo_rateio").setFloat(MainTable->fieldByName("ID_GRUPO_RATEIO").asFloat());
    q.open();
    std::vector<UnitShare> shares;
    // The share is handed over as a Value, so a null stays distinguishable from a share of 0.
    for (q.first(); !q.eof(); q.next())
        shares.push_back({q.field(0).asFloat(), q.field(1).asText(), q.field(2).value()});
    q.close();

    const Value target = MainTable->fieldByName("PERCENTUAL_DISTRIBUIR").value();
    const std::vector<std::string> off = unitsOffTarget(shares, target);
    if (off.empty()) return;
    std::string list;
    for (const std::string &name : off) list += (list.empty() ? "" : ", ") + name;
    // The names are joined with commas, so units A and B read as A, B. A null target is shown as
    // 0.
    widgets::showError(QStringLiteral("Atenção! A(s) Unidade(s) ( ") + QString::fromStdString(list) +
                       QStringLiteral(" ), estão com os percentuais de distribuição diferente de ") +
                       widgets::formatNumber(target.isNull() ? 0.0 : target.toFloat(), QString()) +
                       QStringLiteral(" %"));
    // Leaves btnFecharClick before it touches SITUACAO, so the group stays open.
    throw widgets::Abort();
}

// updateRecord first moves the text still in a control into the row; posting without it would miss
// the last value typed. The post runs the checks in Q_DistribuicaoBeforePost and then writes the
// line, so a refused line throws from here and stops the caller. Does nothing more when no line is
// being edited.
void TF_ParametrosCusteioDetalhesGrupo::postDistribution()
{
    dsDistribuicao->updateRecord();
    if (editing(*Q_Distribuicao)) Q_Distribuicao->post();
}

// Posts the header before its lines are worked on, then returns the row to edit state so the user
// can go on typing. A group that is not being edited is left as it is.
void TF_ParametrosCusteioDetalhesGrupo::postGroup()
{
    if (!editing(*MainTable)) return;
    MainTable->post();
    MainTable->edit();
}

// Gives each tool one action, reached by shortcut and by button, so both ways run the same
// handler. The action is returned through the reference parameter and the button as the result.
// The key is added to the hint in the platform's own notation, such as Ctrl+H in brackets.
void TF_ParametrosCusteioDetalhesGrupo::buildHistoryTools()
{
    const auto tool = [this](const char *name, const char *actionName, const QString &caption, const QString &hint,
                             const QKeySequence &key, void (TF_ParametrosCusteioDetalhesGrupo::*handler)(),
                             QAction *&action, framework::ToolIcon icon) {
        action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(actionName));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only once its action belongs to a widget, so creating the action with
        // this as parent would not be enough.
        addAction(action);
        connect(action, &QAction::triggered, this, widgets::guard([this, handler] { (this->*handler)(); }));
        QToolButton *b = addToolButton(QString::fromLatin1(name), caption,
                                       hint + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) +
                                           QStringLiteral(")"),
                                       framework::toolIcon(icon));
        connect(b, &QToolButton::clicked, action, &QAction::trigger);
        return b;
    };
    btnHistorico = tool("btnHistorico", "Historico1", QStringLiteral("Histórico"),
                        QStringLiteral("Histórico de alterações do grupo de rateio"), QKeySequence(Qt::CTRL | Qt::Key_H),
                        &TF_ParametrosCusteioDetalhesGrupo::btnHistoricoClick, Historico1, framework::ToolIcon::History);
    btnDistribuicao = tool("btnDistribuicao", "Distribuicao1", QStringLiteral("Gráfico"),
                           QStringLiteral("Gráfico da distribuição por unidade"), QKeySequence(Qt::CTRL | Qt::Key_T),
                           &TF_ParametrosCusteioDetalhesGrupo::btnDistribuicaoClick, Distribuicao1,
                           framework::ToolIcon::Chart);
    // The chart belongs to the group being edited: it goes when the group is left.
    connect(this, &QDialog::finished, this, [this] {
        if (grafico_) grafico_->close();
    });
}

TF_GraficoTendencia *TF_ParametrosCusteioDetalhesGrupo::graficoDistribuicao() const { return grafico_; }

void TF_ParametrosCusteioDetalhesGrupo::btnHistoricoClick()
{
    if (MainTable) TF_HistoricoAlteracoes::showGroup(this, *MainTable);
}

void TF_ParametrosCusteioDetalhesGrupo::btnDistribuicaoClick()
{
    // One chart at a time: a chart already open is brought to the front instead of opening a
    // second. It is given the grid's own data source, so both draw on the same lines.
    if (!grafico_) grafico_ = TF_GraficoTendencia::showDistribution(this, dsDistribuicao);
    grafico_->raise();
    grafico_->activateWindow();
}

// Closes an open group or reopens a closed one. The line being typed is posted first, then the
// user confirms, then a closing is validated, and only after that is the row changed; a refusal at
// any of these steps leaves SITUACAO as it was.
void TF_ParametrosCusteioDetalhesGrupo::btnFecharClick()
{
    // The destructor refreshes the button and the controls on each way out, whether by return, by
    // Abort or after success. An exception escaping a destructor would end the program, hence the
    // guarded call.
    struct Refresh {
        TF_ParametrosCusteioDetalhesGrupo *w;
        ~Refresh()
        {
            widgets::guarded([this] { w->AtualizaSituacao(); });
        }
    } refresh{this};

    // Takes the focus away from the field in use so that its exit handling runs first; leaving
    // edtConta, for example, checks the account.
    edtDescricao->setFocus();
    postDistribution();
    // Read once, before the row changes, because the steps below use it to tell closing from
    // reopening.
    const bool fechar = MainTable->fieldByName("SITUACAO").asText() != "F";
    if (fechar) {
        if (widgets::askConfirmation(QStringLiteral("Deseja fechar o Rateio?")) != widgets::kResultYes) return;
        // Without lines ValidaDistribuicao would have no unit to compare with the target, so an
        // empty distribution is refused separately.
        if (Q_Distribuicao->isEmpty()) {
            widgets::showWarning(QStringLiteral("ATENÇÃO! Não foi informado a Distribuição! "));
            throw widgets::Abort();
        }
        ValidaDistribuicao();
    } else if (widgets::askConfirmation(QStringLiteral("Deseja reabrir o Rateio?")) != widgets::kResultYes) {
        return;
    }
    if (!editing(*MainTable)) MainTable->edit();
    // The code, its text and the user change together: closing gives F, Fechado and the database
    // user, while reopening gives P, Pendente and no user.
    MainTable->fieldByName("SITUACAO").setText(fechar ? "F" : "P");
    MainTable->fieldByName("descricao_situacao").setText(fechar ? "Fechado" : "Pendente");
    if (fechar)
        MainTable->fieldByName("USUARIO_FECHAMENTO").setText(session::UsuarioBanco().toStdString());
    else
        MainTable->fieldByName("USUARIO_FECHAMENTO").clear();
    // The post saves the new status and the edit that follows keeps the row ready for typing, as
    // postGroup does.
    MainTable->post();
    MainTable->edit();
}

// Offers the selected company's accounts that have no children, then runs the picked one through
// edtContaExit, so it gets the same checks and fills the same fields as a typed one.
void TF_ParametrosCusteioDetalhesGrupo::btnContaClick()
{
    TF_ParametrosCusteio &main = principal();
    // The number becomes part of the SQL text, so it is written with data::formatNumber and not
    // with the formatting used for messages, whose separators could follow the user's locale.
    const std::string empresa = data::formatNumber(main.empresaSelecionada().toFloat());
    const std::string sql =
        "SELECT CONTA \"Código\", DESCRICAO \"Descrição\", CLASSIFICACAO \"Classificação\" "
        "FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = " + empresa + " AND " +
        session::dataBase().dialect().callFunction("KORVA_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS", "CODIGO_CONTA_CONTABIL") +
        " = 0 ORDER BY CLASSIFICACAO";
    const Value conta = pesquisa().Open(sql, 1, 2, 3, framework::pgWordSearch, "");
    if (conta.isNull()) return;
    if (!editing(*MainTable)) MainTable->edit();
    MainTable->fieldByName("CONTA").setValue(conta);
    edtContaExit();
}

// Checks the typed account within the selected company and fills in its description and
// CODIGO_CONTA_CONTABIL. An empty or zero account returns without a lookup or a message. An
// unknown account, or one with children, is cleared and aborts.
void TF_ParametrosCusteioDetalhesGrupo::edtContaExit()
{
    data::Field &conta = MainTable->fieldByName("CONTA");
    if (emptyOrZero(conta)) return;
    const Value empresa = principal().empresaSelecionada();
    // Without a selected company the condition reads CODIGO_EMPRESA = NULL, which is never true in
    // SQL, so no account matches and the warning below appears.
    const std::string condicao =
        "CODIGO_EMPRESA = " + (empresa.isNull() ? std::string("NULL") : data::formatNumber(empresa.toFloat()));
    const auto campos = session::BuscaCampos(
        "KORVA_FIS.CONTA_CONTABIL",
        "DESCRICAO, CODIGO_CONTA_CONTABIL, " +
            session::dataBase().dialect().callFunction("KORVA_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS",
                                                      "CODIGO_CONTA_CONTABIL") +
            " POSSUI_FILHOS",
        "CONTA", condicao, conta.value());
    // Clears all three fields together, so that a refused account leaves neither its internal code
    // nor its description behind.
    auto clear = [this] {
        for (const char *f : {"CONTA", "CODIGO_CONTA_CONTABIL", "DESCRICAO_CONTA"}) putField(*MainTable, f, Value());
    };
    if (!campos) {
        widgets::showWarning(QStringLiteral("ATENÇÃO! Conta não cadastrada para essa empresa."));
        clear();
        throw widgets::Abort();
    }
    // The indexes follow the column list passed above: 0 is the description, 1 the internal code
    // and 2 POSSUI_FILHOS, where 1 marks an account with children. Changing that list means
    // changing them too.
    if ((*campos)[2].text.toDouble() == 1) {
        widgets::showError(QStringLiteral("Atenção! Este Conta Contábil não é Analítica!"));
        clear();
        throw widgets::Abort();
    }
    putField(*MainTable, "DESCRICAO_CONTA", Value((*campos)[0].text.toStdString()));
    putField(*MainTable, "CODIGO_CONTA_CONTABIL", Value((*campos)[1].text.toDouble()));
}

// The typed line and the header are posted before the line window works on the same query. The
// reload afterwards puts the new line in its sorted place under its unit.
void TF_ParametrosCusteioDetalhesGrupo::B_AddPeriodoClick()
{
    postDistribution();
    postGroup();
    F_ParametrosCusteioDetalhesGrupoDistribuicao->NovoRegistro(*Q_Distribuicao);
    reopenDistribution();
}

void TF_ParametrosCusteioDetalhesGrupo::B_ModPeriodoClick()
{
    postDistribution();
    postGroup();
    // Tested after the posting, when the query holds what there is to change; without lines there
    // is no current row to open.
    if (Q_Distribuicao->isEmpty()) return;
    F_ParametrosCusteioDetalhesGrupoDistribuicao->AlteraRegistro(*Q_Distribuicao);
    reopenDistribution();
}

// Needs no apply call of its own, because deleting the row fires Q_DistribuicaoAfterDelete, which
// writes the deletion.
void TF_ParametrosCusteioDetalhesGrupo::B_ExcluiPeriodoClick()
{
    postDistribution();
    if (Q_Distribuicao->isEmpty()) return;
    F_ParametrosCusteioDetalhesGrupoDistribuicao->ExcluiRegistro(*Q_Distribuicao, true, 0);
}

// Posting the line ahead of the base save lets a refused line throw before the saving of the group
// starts.
void TF_ParametrosCusteioDetalhesGrupo::B_GravaClick()
{
    postDistribution();
    TF_DetailGrid5::B_GravaClick();
}

// "&Novo" reloads the lines: a percentage typed in the grid is written first,
// not dropped.
void TF_ParametrosCusteioDetalhesGrupo::B_NovoClick()
{
    // A line that is refused throws here, so the base class does not begin a new group over it.
    postDistribution();
    TF_DetailGrid5::B_NovoClick();
}

bool TF_ParametrosCusteioDetalhesGrupo::AlteracoesPendentes()
{
    if (TF_DetailGrid5::AlteracoesPendentes()) return true;
    if (!Q_Distribuicao->isOpen()) return false;
    // Brings text still in a control into the row, otherwise modified() would not see a value the
    // user has only typed.
    dsDistribuicao->updateRecord();
    // A row merely opened for editing does not count as a change. updatesPending covers the lines
    // that were posted but could not be written.
    return (editing(*Q_Distribuicao) && Q_Distribuicao->modified()) || Q_Distribuicao->updatesPending();
}

void TF_ParametrosCusteioDetalhesGrupo::Cancela()
{
    if (Q_Distribuicao->isOpen()) {
        // cancel drops the line being typed and cancelUpdates the posted lines not yet written;
        // neither undoes a line that applyUpdates has already sent.
        Q_Distribuicao->cancel();
        Q_Distribuicao->cancelUpdates();
    }
    TF_DetailGrid5::Cancela();
}

// Fills what the user never types: the line's key, drawn from the sequence, and the group it
// belongs to. The key must be there before the post because updDistribuicao identifies the row by
// it.
void TF_ParametrosCusteioDetalhesGrupo::Q_DistribuicaoAfterInsert()
{
    Q_Distribuicao->fieldByName("ID_GRUPO_RATEIO_DISTRIBUICAO")
        .setFloat(session::ProximoSequencial("KORVA_CST.SQ_GRUPO_RATEIO_DISTRIBUICAO"));
    Q_Distribuicao->fieldByName("ID_GRUPO_RATEIO").setValue(MainTable->fieldByName("ID_GRUPO_RATEIO").value());
}

void TF_ParametrosCusteioDetalhesGrupo::Q_DistribuicaoBeforePost()
{
    // A line must name a unit and a cost object that exist: one that does not
    // is never listed, cannot be deleted, and would still count when the group
    // is closed.
    auto exists = [](const char *table, const char *key, const Value &v) {
        // Looks the key up by itself, so a null result can only mean there is no such row. A null
        // code is refused without a query.
        return !v.isNull() && !session::BuscaValor(table, key, key, "", v).isNull();
    };
    if (!exists("KORVA_CST.UNIDADE", "ID_UNIDADE", Q_Distribuicao->fieldByName("ID_UNIDADE").value())) {
        widgets::showError(QStringLiteral("Empresa não cadastrada no Sistema!"));
        throw widgets::Abort();
    }
    // Asks only that the object exists, not that it is active or without children; those
    // conditions are applied where the object is chosen. A new percentage can therefore still be
    // posted on a line whose object has since become inactive.
    if (!exists("KORVA_GER.OBJETO_CUSTO", "CODIGO_OBJETO_CUSTO",
                Q_Distribuicao->fieldByName("CODIGO_OBJETO_CUSTO").value())) {
        widgets::showWarning(QStringLiteral("Objeto de Custo inválido ou não cadastrado."));
        throw widgets::Abort();
    }
}

// Sends all cached line changes, not just the latest, so a line whose earlier write failed is
// tried again with the next post or delete.
void TF_ParametrosCusteioDetalhesGrupo::applyDistribution()
{
    Q_Distribuicao->applyUpdates();
}

void TF_ParametrosCusteioDetalhesGrupo::Q_DistribuicaoAfterPost()
{
    applyDistribution();
}

void TF_ParametrosCusteioDetalhesGrupo::Q_DistribuicaoAfterDelete()
{
    applyDistribution();
}

void TF_ParametrosCusteioDetalhesGrupo::Q_DistribuicaoAfterOpen()
{
    // Set after each open, when the fields of the result are there to receive it.
    Q_Distribuicao->fieldByName("VALOR_DISTRIBUICAO").setDisplayFormat(kFormatoPercentual);
}

}  // namespace korva::costing

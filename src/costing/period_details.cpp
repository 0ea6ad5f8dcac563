/*
 * Edits one costing period: its dates, its slaughter and resale figures, its production lines and,
 * through OtherParameters, the remaining tables. The constructor builds datasets and widgets
 * without data; FormShow() then binds the editors to the period's row, opens the datasets and
 * applies the locks. Production lines use cached updates but are written as soon as a row is
 * posted or deleted, and a refused write stays in the cache until the next write or Cancela().
 * Saving goes through the base class, whose OnCommit calls saveLines(). NO_Update and calculated_
 * together decide what may still be changed.
 */
#include "costing/period_details.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "costing/change_history_window.h"
#include "costing/costing_parameters.h"
#include "costing/market_import.h"
#include "costing/glyph_buttons.h"
#include "costing/period_comparison_window.h"
#include "costing/trend_charts.h"
#include "data/connection.h"
#include "data/error.h"
#include "framework/lookup_dialog.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"

namespace korva::costing {

// A QPointer goes back to null by itself when the window is destroyed, so whoever reads it has to
// test it first.
QPointer<TF_ParametrosCusteioUnidadesDetalhe> F_ParametrosCusteioUnidadesDetalhe;

namespace {

const QColor kNavy(0, 0, 128);
// The light yellow of a date being typed (colour value 8454143).
const char *const kFocusedDateStyle = "QLineEdit:focus { background-color: rgb(255, 255, 128); }";

// The one message for every way a line code can fail its check: not a number, unknown to the unit,
// or already used in the period.
const char *const kLineNotFound = "Linha de Produção não encontrada ou já cadastrada para a unidade selecionada!";

QLabel *caption(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Sets the field but no data source: bindPeriod() supplies that when the window is shown. An
// editor created here and not added to the list there stays unbound.
template <class Edit> Edit *boundEdit(QWidget *parent, const QString &name, const QString &field, int width)
{
    auto *e = new Edit(parent);
    e->setObjectName(name);
    e->setDataField(field);
    e->setFixedWidth(width);
    return e;
}

// An edit locked by the calculation of the period shows the button-face colour.
void setLockedColour(QWidget *edit, bool locked)
{
    // Starts from the edit's own palette and replaces just the base colour, taking both colours
    // from the application's palette, so it can be called again in either direction.
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, locked ? QApplication::palette().color(QPalette::Button)
                                        : QApplication::palette().color(QPalette::Base));
    edit->setPalette(pal);
}

// Writes an id into the text of the line search, which is handed over as a finished statement and
// so cannot use parameters.
std::string number(double v)
{
    return data::formatNumber(v);
}

// True while the current row is open for changes, whether an existing row or a new one.
bool editing(const data::Query &q)
{
    return q.state() == data::DatasetState::Edit || q.state() == data::DatasetState::Insert;
}

}  // namespace

// The datasets come first because the grid built later is attached to dsProducao. The widgets are
// only created here; the period's values arrive in FormShow(), once MainTable is known.
TF_ParametrosCusteioUnidadesDetalhe::TF_ParametrosCusteioUnidadesDetalhe(QWidget *owner)
    : TF_DetailGrid5(owner),
      Q_Producao(new data::Query(session::dataBase())),
      dsProducao(new widgets::DataSource(this)),
      DS_Periodo(new widgets::DataSource(this))
{
    setObjectName(QStringLiteral("F_ParametrosCusteioUnidadesDetalhe"));
    setWindowTitle(QStringLiteral("Parametrização Unidades - Detalhes"));
    // Client area 980 x 671 under the 37-pixel tool bar: 60 pixels wider than
    // the ERP's screens had it, so that the nine columns of the market grid
    // show their titles and the markets' names whole in this font.
    resize(980, 671 + 37);

    // No new period starts here: the button is hidden and its shortcut inactive.
    B_Novo->hide();
    Novo1->setEnabled(false);

    buildDatasets();

    auto *client = new QVBoxLayout(clientArea());
    client->setContentsMargins(6, 4, 6, 6);
    client->setSpacing(4);
    buildHeader();
    client->addWidget(Panel1);
    buildProductionLines();
    client->addWidget(GroupBox1);
    buildOtherParameters();
    client->addWidget(gpbOutrosParametros, 1);

    setTabOrder(edtPeriodoInicial, edtPeriodoFinal);
    FirstTabField = edtPeriodoInicial;
    // The period's save takes its lines with it, in the same transaction.
    OnCommit = [this](bool deleting) {
        // When the period itself is being deleted there are no lines to save.
        if (!deleting) saveLines();
    };
    buildHistoryTools();
}

void TF_ParametrosCusteioUnidadesDetalhe::buildDatasets()
{
    Q_Producao->objectName = "Q_Producao";
    // Reads the lines of one period of one unit. DESCRICAO comes from the production-line table
    // and is there for display; the line must also belong to the unit's company, or the row is not
    // listed.
    Q_Producao->sql().setText(
        "SELECT bl.ID_BASE_CUSTO_LINHA, bl.ID_BASE_CUSTO, bl.ID_LINHA, bl.MOD_LINHA, bl.CIF_LINHA,\n"
        "       bl.DIAS_PRODUCAO_LINHA, bl.ADMINISTRATIVO, lp.DESCRICAO\n"
        "  FROM KORVA_CST.BASE_CUSTO_LINHA bl, KORVA_PCP.LINHA_PRODUCAO lp, KORVA_CST.UNIDADE u,\n"
        "       KORVA_CST.BASE_CUSTO b\n"
        " WHERE lp.CODIGO_EMPRESA = u.ID_UNIDADE\n"
        "   AND u.ID_UNIDADE = b.ID_UNIDADE\n"
        "   AND bl.ID_BASE_CUSTO = b.ID_BASE_CUSTO\n"
        "   AND lp.ID_LINHA_PRODUCAO = bl.ID_LINHA\n"
        "   AND b.ID_UNIDADE = :id_unidade\n"
        "   AND b.ID_BASE_CUSTO = :id_base_custo");
    // Names the columns of BASE_CUSTO_LINHA alone. DESCRICAO is left out because it belongs to
    // another table, so changing it in the row, as the ID_LINHA handler does, writes nothing to
    // the database.
    updProducao.forTable("KORVA_CST.BASE_CUSTO_LINHA", {"ID_BASE_CUSTO_LINHA"},
                         {"ID_BASE_CUSTO_LINHA", "ID_BASE_CUSTO", "ID_LINHA", "MOD_LINHA", "CIF_LINHA",
                          "DIAS_PRODUCAO_LINHA", "ADMINISTRATIVO"});
    // A posted row goes to the cache first and Q_ProducaoAfterPost() writes it from there. If the
    // database refuses it, the typed row is not lost: it stays pending for the next attempt.
    Q_Producao->setCachedUpdates(true);
    Q_Producao->setUpdateObject(&updProducao);
    Q_Producao->afterOpen = [this](data::Query &) { Q_ProducaoAfterOpen(); };
    Q_Producao->afterInsert = [this](data::Query &) { Q_ProducaoAfterInsert(); };
    Q_Producao->afterPost = [this](data::Query &) { Q_ProducaoAfterPost(); };
    Q_Producao->afterDelete = [this](data::Query &) { Q_ProducaoAfterDelete(); };
    // Nothing of the period is written by a user who may only look at it, however
    // a row came to be posted.
    Q_Producao->beforePost = [this](data::Query &) {
        if (NO_Update) throw widgets::Abort();
    };
    Q_Producao->beforeDelete = [this](data::Query &) {
        if (NO_Update) throw widgets::Abort();
    };
    dsProducao->setObjectName(QStringLiteral("dsProducao"));
    dsProducao->setDataSet(Q_Producao);
}

void TF_ParametrosCusteioUnidadesDetalhe::buildHeader()
{
    Panel1 = new QFrame(clientArea());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFixedHeight(116);
    auto *header = new QGridLayout(Panel1);
    header->setContentsMargins(10, 8, 10, 8);
    header->setHorizontalSpacing(8);
    header->setVerticalSpacing(6);

    lblEmpresa = caption(Panel1, QStringLiteral("lblEmpresa"), QStringLiteral("Empresa"));
    edtEmpresa = boundEdit<widgets::DbEdit>(Panel1, QStringLiteral("edtEmpresa"), QStringLiteral("ID_UNIDADE"), 70);
    // The unit, its search button and the month are shown disabled: here the period's identity is
    // fixed and only the two dates of this panel can be typed.
    edtEmpresa->setEnabled(false);
    btnEmpresa = glyphButton(Panel1, QStringLiteral("btnEmpresa"), framework::toolIcon(framework::ToolIcon::Search),
                             QString());
    btnEmpresa->setFixedSize(24, 24);
    btnEmpresa->setIconSize(QSize(16, 16));
    btnEmpresa->setEnabled(false);
    txtEmpresa = new widgets::DbLabel(Panel1);
    txtEmpresa->setObjectName(QStringLiteral("txtEmpresa"));
    txtEmpresa->setDataField(QStringLiteral("DESCRICAO_UNIDADE"));
    {
        QFont f = txtEmpresa->font();
        f.setBold(true);
        txtEmpresa->setFont(f);
        QPalette pal = txtEmpresa->palette();
        pal.setColor(QPalette::WindowText, kNavy);
        txtEmpresa->setPalette(pal);
    }
    auto *unitRow = new QHBoxLayout;
    unitRow->setSpacing(4);
    unitRow->addWidget(edtEmpresa);
    unitRow->addWidget(btnEmpresa);
    unitRow->addSpacing(8);
    unitRow->addWidget(txtEmpresa, 1);

    lblMesVigencia = caption(Panel1, QStringLiteral("lblMesVigencia"), QStringLiteral("Mês Vigência"));
    edtMesVigencia =
        boundEdit<widgets::DbEdit>(Panel1, QStringLiteral("edtMesVigencia"), QStringLiteral("PERIODO"), 80);
    edtMesVigencia->setEnabled(false);

    lblPeriodo = caption(Panel1, QStringLiteral("lblPeriodo"), QStringLiteral("Período"));
    edtPeriodoInicial = boundEdit<widgets::DbDateEdit>(Panel1, QStringLiteral("edtPeriodoInicial"),
                                                       QStringLiteral("DATA_INICIAL"), 120);
    edtPeriodoFinal = boundEdit<widgets::DbDateEdit>(Panel1, QStringLiteral("edtPeriodoFinal"),
                                                     QStringLiteral("DATA_FINAL"), 120);
    edtPeriodoInicial->setStyleSheet(QString::fromLatin1(kFocusedDateStyle));
    edtPeriodoFinal->setStyleSheet(QString::fromLatin1(kFocusedDateStyle));
    auto *datesRow = new QHBoxLayout;
    datesRow->setSpacing(8);
    datesRow->addWidget(edtPeriodoInicial);
    datesRow->addWidget(edtPeriodoFinal);
    datesRow->addStretch(1);

    header->addWidget(lblEmpresa, 0, 0);
    header->addLayout(unitRow, 0, 1);
    header->addWidget(lblMesVigencia, 1, 0);
    header->addWidget(edtMesVigencia, 1, 1, Qt::AlignLeft);
    header->addWidget(lblPeriodo, 2, 0);
    header->addLayout(datesRow, 2, 1);
    header->setColumnStretch(1, 1);
}

// "Linhas Produção": the group and its three tabs.
void TF_ParametrosCusteioUnidadesDetalhe::buildProductionLines()
{
    // Builds the group first and then the tabs in the order they appear. FormShow() relies on that
    // order when it picks the first visible tab.
    GroupBox1 = new QGroupBox(QStringLiteral("Linhas Produção"), clientArea());
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // The selector goes by object name, so the bold style is for this group box and not for others
    // nested in it. Renaming the object without changing the selector would lose the bold title.
    GroupBox1->setStyleSheet(QStringLiteral("QGroupBox#GroupBox1 { font-weight: bold; }"));
    GroupBox1->setFixedHeight(184);
    auto *group = new QVBoxLayout(GroupBox1);
    group->setContentsMargins(6, 4, 6, 6);
    pgLinhas = new QTabWidget(GroupBox1);
    pgLinhas->setObjectName(QStringLiteral("pgLinhas"));
    // The tabs keep the normal weight of the controls inside the bold group.
    {
        QFont f = pgLinhas->font();
        f.setBold(false);
        pgLinhas->setFont(f);
    }
    group->addWidget(pgLinhas);
    buildSlaughterTab();
    buildProductionTab();
    buildResaleTab();
}

// "Abate"
void TF_ParametrosCusteioUnidadesDetalhe::buildSlaughterTab()
{
    // The figures of this tab are columns of the period's own row, not of the production lines, so
    // they are bound by bindPeriod() and saved with the period.
    tbAbate = new QWidget;
    tbAbate->setObjectName(QStringLiteral("tbAbate"));
    auto *g = new QGridLayout(tbAbate);
    g->setContentsMargins(12, 8, 12, 8);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(4);
    lblAbateDiasProducao = caption(tbAbate, QStringLiteral("lblAbateDiasProducao"), QStringLiteral("Dias Produção"));
    edtAbateDiasProducao = boundEdit<widgets::DbEdit>(tbAbate, QStringLiteral("edtAbateDiasProducao"),
                                                      QStringLiteral("DIAS_PRODUCAO_ABATE"), 110);
    lblAbateMO = caption(tbAbate, QStringLiteral("lblAbateMO"), QStringLiteral("Mão de Obra"));
    edtAbateMO = boundEdit<widgets::DbEdit>(tbAbate, QStringLiteral("edtAbateMO"), QStringLiteral("MOD_MIUDOS"), 110);
    lblCustoMaoObraAbate = caption(tbAbate, QStringLiteral("lblCustoMaoObraAbate"), QStringLiteral("/ Kg"));
    lblAbateCI = caption(tbAbate, QStringLiteral("lblAbateCI"), QStringLiteral("Custos Indiretos"));
    edtAbateCI2 = boundEdit<widgets::DbEdit>(tbAbate, QStringLiteral("edtAbateCI2"), QStringLiteral("CIF_MIUDOS"), 110);
    lblCustoIndiretoAbate = caption(tbAbate, QStringLiteral("lblCustoIndiretoAbate"), QStringLiteral("/ Kg"));
    lblAbateADM = caption(tbAbate, QStringLiteral("lblAbateADM"), QStringLiteral("Administrativo"));
    edtAbateADM =
        boundEdit<widgets::DbEdit>(tbAbate, QStringLiteral("edtAbateADM"), QStringLiteral("ADMINISTRATIVO"), 110);
    lblCustoAdministrativoAbate =
        caption(tbAbate, QStringLiteral("lblCustoAdministrativoAbate"), QStringLiteral("/ Kg"));
    for (QLabel *l : {lblCustoMaoObraAbate, lblCustoIndiretoAbate, lblCustoAdministrativoAbate})
        l->setToolTip(QStringLiteral("Por quilo abatido"));
    // Label, editor and unit of each line of the tab. The days have a null unit because they are
    // not an amount per kilo, and the loop then leaves the third cell empty.
    const struct {
        QLabel *label;
        QWidget *edit;
        QLabel *unit;
    } rows[] = {{lblAbateDiasProducao, edtAbateDiasProducao, nullptr},
                {lblAbateMO, edtAbateMO, lblCustoMaoObraAbate},
                {lblAbateCI, edtAbateCI2, lblCustoIndiretoAbate},
                {lblAbateADM, edtAbateADM, lblCustoAdministrativoAbate}};
    int r = 0;
    for (const auto &row : rows) {
        g->addWidget(row.label, r, 0);
        g->addWidget(row.edit, r, 1);
        if (row.unit) g->addWidget(row.unit, r, 2);
        ++r;
    }
    g->setColumnStretch(3, 1);
    // After the loop r is 4, the first empty row; giving it the stretch keeps the four lines
    // together at the top.
    g->setRowStretch(r, 1);
    pgLinhas->addTab(tbAbate, QStringLiteral("Abate"));
}

// "Produção": the production lines of the period and their buttons.
void TF_ParametrosCusteioUnidadesDetalhe::buildProductionTab()
{
    // Only this tab works on Q_Producao; the slaughter and resale tabs edit the period's row.
    tbProducao = new QWidget;
    tbProducao->setObjectName(QStringLiteral("tbProducao"));
    auto *h = new QHBoxLayout(tbProducao);
    h->setContentsMargins(4, 4, 4, 4);
    h->setSpacing(4);
    cxGridProducao = new widgets::Grid(tbProducao);
    cxGridProducao->setObjectName(QStringLiteral("cxGridProducao"));
    grdProducao = cxGridProducao->view();
    grdProducao->setObjectName(QStringLiteral("grdProducao"));
    h->addWidget(cxGridProducao, 1);
    PNL_BotoesM010 = new QFrame(tbProducao);
    PNL_BotoesM010->setObjectName(QStringLiteral("PNL_BotoesM010"));
    auto *buttons = new QVBoxLayout(PNL_BotoesM010);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    B_AddProducao = glyphButton(PNL_BotoesM010, QStringLiteral("B_AddProducao"), glyphIcon(Glyph::Add),
                                QStringLiteral("Adicionar uma linha de produção"));
    B_ExcluiProducao = glyphButton(PNL_BotoesM010, QStringLiteral("B_ExcluiProducao"), glyphIcon(Glyph::Delete),
                                   QStringLiteral("Excluir a linha de produção"));
    buttons->addWidget(B_AddProducao);
    buttons->addWidget(B_ExcluiProducao);
    buttons->addStretch(1);
    h->addWidget(PNL_BotoesM010);
    pgLinhas->addTab(tbProducao, QStringLiteral("Produção"));

    grdProducao->setDataSource(dsProducao);
    grdProducao->setGridStyle(widgets::GridStyleSheet::windowsStandard());
    grdProducao->setEditable(true);
    grdProducao->setInserting(true);
    grdProducao->setDeleting(true);
    grdProducao->setColumnAutoWidth(true);
    grdProducao->setHeaderAlignment(Qt::AlignCenter);
    // Enter and Tab both go on to the next cell, and the movement carries over from row to row, so
    // lines can be typed without the mouse. Leaving a changed row posts it, which also writes it.
    grdProducao->setEnterMovesToNextCell(true);
    grdProducao->setTabMovesToNextCell(true);
    grdProducao->setCycleRows(true);
    // Despite its name, this column shows ID_LINHA, the code of the production line, and not the
    // period's id.
    grdProducaoID_BASE_CUSTO = grdProducao->addColumn(QStringLiteral("grdProducaoID_BASE_CUSTO"),
                                                      QStringLiteral("ID_LINHA"), QStringLiteral("Código"));
    grdProducaoID_BASE_CUSTO->setWidth(70);
    // The code can be chosen in the search behind the button or typed. A typed code passes the
    // validation below, while a chosen one is set straight in the field, the search having listed
    // only lines that are allowed.
    grdProducaoID_BASE_CUSTO->setButtonEditor(
        [this](widgets::GridColumn &) { grdProducaoID_BASE_CUSTOPropertiesButtonClick(); }, true);
    grdProducaoID_BASE_CUSTO->setOnValidate(
        [this](widgets::CellValidation &check) { grdProducaoID_BASE_CUSTOPropertiesValidate(check); });
    grdProducaoDESCRICAO =
        grdProducao->addColumn(QStringLiteral("grdProducaoDESCRICAO"), QStringLiteral("DESCRICAO"), QStringLiteral("Nome"));
    grdProducaoDESCRICAO->setWidth(250);
    // The name cannot be typed: it is fetched again whenever the line's code changes.
    grdProducaoDESCRICAO->setReadOnly(true);
    grdProducaoMOD_INDUSTRIALIZADO = grdProducao->addColumn(QStringLiteral("grdProducaoMOD_INDUSTRIALIZADO"),
                                                            QStringLiteral("MOD_LINHA"), QStringLiteral("M.O."));
    grdProducaoMOD_INDUSTRIALIZADO->setWidth(110);
    grdProducaoCIF_INDUSTRIALIZADO = grdProducao->addColumn(QStringLiteral("grdProducaoCIF_INDUSTRIALIZADO"),
                                                            QStringLiteral("CIF_LINHA"), QStringLiteral("C.I."));
    grdProducaoCIF_INDUSTRIALIZADO->setWidth(110);
    grdProducaoADMINISTRATIVO = grdProducao->addColumn(QStringLiteral("grdProducaoADMINISTRATIVO"),
                                                       QStringLiteral("ADMINISTRATIVO"), QStringLiteral("Administrativo"));
    grdProducaoADMINISTRATIVO->setWidth(110);
    grdProducaoDIAS_PRODUCAO_LINHA = grdProducao->addColumn(QStringLiteral("grdProducaoDIAS_PRODUCAO_LINHA"),
                                                            QStringLiteral("DIAS_PRODUCAO_LINHA"),
                                                            QStringLiteral("Dias Produção"));
    grdProducaoDIAS_PRODUCAO_LINHA->setWidth(90);

    connect(B_AddProducao, &QToolButton::clicked, this, widgets::guard([this] { B_AddProducaoClick(); }));
    connect(B_ExcluiProducao, &QToolButton::clicked, this, widgets::guard([this] { B_ExcluiProducaoClick(); }));
}

// "Revenda"
void TF_ParametrosCusteioUnidadesDetalhe::buildResaleTab()
{
    // Like the slaughter tab, these three figures belong to the period's own row; the tab is shown
    // only for a unit marked for resale.
    tbRevenda = new QWidget;
    tbRevenda->setObjectName(QStringLiteral("tbRevenda"));
    auto *g = new QGridLayout(tbRevenda);
    g->setContentsMargins(12, 8, 12, 8);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(4);
    lblDiasProducaoRevenda =
        caption(tbRevenda, QStringLiteral("lblDiasProducaoRevenda"), QStringLiteral("Dias de Produção"));
    edtDiasProducaoRevenda = boundEdit<widgets::DbEdit>(tbRevenda, QStringLiteral("edtDiasProducaoRevenda"),
                                                        QStringLiteral("DIAS_PRODUCAO_REVENDA"), 110);
    lblCustosRevenda = caption(tbRevenda, QStringLiteral("lblCustosRevenda"), QStringLiteral("Custos Indiretos"));
    edtCustosRevenda = boundEdit<widgets::DbEdit>(tbRevenda, QStringLiteral("edtCustosRevenda"),
                                                  QStringLiteral("CIF_REVENDA"), 110);
    lblMORevenda = caption(tbRevenda, QStringLiteral("lblMORevenda"), QStringLiteral("Mão de Obra"));
    edtMORevenda =
        boundEdit<widgets::DbEdit>(tbRevenda, QStringLiteral("edtMORevenda"), QStringLiteral("MOD_REVENDA"), 110);
    g->addWidget(lblDiasProducaoRevenda, 0, 0);
    g->addWidget(edtDiasProducaoRevenda, 0, 1);
    g->addWidget(lblCustosRevenda, 1, 0);
    g->addWidget(edtCustosRevenda, 1, 1);
    g->addWidget(lblMORevenda, 2, 0);
    g->addWidget(edtMORevenda, 2, 1);
    g->setColumnStretch(2, 1);
    g->setRowStretch(3, 1);
    pgLinhas->addTab(tbRevenda, QStringLiteral("Revenda"));
}

// The rest of the window belongs to the group of the other parameters.
void TF_ParametrosCusteioUnidadesDetalhe::buildOtherParameters()
{
    gpbOutrosParametros = new OtherParameters(this);
    // The market tab asks for the import through this callback and so needs to know nothing of the
    // dialog. The result is true only when the dialog was accepted, that is, when prices were
    // written and have to be read again.
    gpbOutrosParametros->ImportaMercado = [](QWidget *owner) {
        TF_ParametroCustoImportacaoMercado dialog(owner);
        F_ParametroCustoImportacaoMercado = &dialog;
        const bool imported = dialog.exec() == QDialog::Accepted;
        // The dialog lives on the stack, so the global pointer must not outlast this call. Should
        // exec() throw, the QPointer is cleared by the dialog's destruction.
        F_ParametroCustoImportacaoMercado = nullptr;
        return imported;
    };
}

// The actions come before the buttons, because the buttons' hints quote the actions' shortcuts and
// their clicks trigger those same actions. Key, menu and button thus run one handler.
void TF_ParametrosCusteioUnidadesDetalhe::buildHistoryTools()
{
    // Window-wide keys, which also reach the charts' menu.
    const auto action = [this](const char *name, const QString &caption, const QKeySequence &key,
                               void (TF_ParametrosCusteioUnidadesDetalhe::*handler)()) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        // The handler is a pointer to a member function, called inside guard() as the click
        // handlers of the buttons are.
        connect(a, &QAction::triggered, this, widgets::guard([this, handler] { (this->*handler)(); }));
        return a;
    };
    // Gives the shortcut as the platform writes it, for instance " (Ctrl+H)". As it is read from
    // the action, a changed key shows in the hint without further work.
    const auto keys = [](const QAction *a) {
        return QStringLiteral(" (") + a->shortcut().toString(QKeySequence::NativeText) + QStringLiteral(")");
    };
    const auto button = [this](const char *name, const QString &caption, const QString &hint,
                               framework::ToolIcon icon) {
        return addToolButton(QString::fromLatin1(name), caption, hint, framework::toolIcon(icon));
    };

    Historico1 = action("Historico1", QStringLiteral("Histórico"), QKeySequence(Qt::CTRL | Qt::Key_H),
                        &TF_ParametrosCusteioUnidadesDetalhe::btnHistoricoClick);
    HistoricoLinha1 = action("HistoricoLinha1", QStringLiteral("Histórico da linha"),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
                             &TF_ParametrosCusteioUnidadesDetalhe::HistoricoLinha1Click);
    Comparar1 = action("Comparar1", QStringLiteral("Comparar"), QKeySequence(Qt::CTRL | Qt::Key_M),
                       &TF_ParametrosCusteioUnidadesDetalhe::btnCompararClick);
    TendenciaLinha1 = action("TendenciaLinha1", QStringLiteral("Linha de produção"), QKeySequence(Qt::CTRL | Qt::Key_T),
                             &TF_ParametrosCusteioUnidadesDetalhe::btnTendenciaLinhaClick);
    TendenciaMercado1 =
        action("TendenciaMercado1", QStringLiteral("Mercado"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
               &TF_ParametrosCusteioUnidadesDetalhe::btnTendenciaMercadoClick);

    btnHistorico = button("btnHistorico", QStringLiteral("Histórico"),
                          QStringLiteral("Histórico de alterações da linha da grade em foco") + keys(HistoricoLinha1) +
                              QStringLiteral(" ou do período") + keys(Historico1),
                          framework::ToolIcon::History);
    // The button opens the history of the period. The history of a grid's row is reached by its
    // key alone, since the action looks for the grid that holds the focus.
    connect(btnHistorico, &QToolButton::clicked, Historico1, &QAction::trigger);
    btnComparar = button("btnComparar", QStringLiteral("Comparar"),
                         QStringLiteral("Comparar com outro período da unidade") + keys(Comparar1),
                         framework::ToolIcon::Compare);
    connect(btnComparar, &QToolButton::clicked, Comparar1, &QAction::trigger);
    btnTendencia = button("btnTendencia", QStringLiteral("Tendência"),
                          QStringLiteral("Gráfico mensal da linha de produção") + keys(TendenciaLinha1) +
                              QStringLiteral(" ou do mercado selecionado") + keys(TendenciaMercado1),
                          framework::ToolIcon::Chart);
    auto *charts = new QMenu(btnTendencia);
    charts->setObjectName(QStringLiteral("PopupMenuTendencia"));
    charts->addAction(TendenciaLinha1);
    charts->addAction(TendenciaMercado1);
    btnTendencia->setMenu(charts);
    // A press opens the menu at once: the button has no action of its own, only the choice between
    // the two charts.
    btnTendencia->setPopupMode(QToolButton::InstantPopup);

    // The charts belong to the period being edited: they go when it is left.
    connect(this, &QDialog::finished, this, [this] { closeTrends(); });
}

TF_GraficoTendencia *TF_ParametrosCusteioUnidadesDetalhe::tendenciaLinha() const { return tendenciaLinha_; }
TF_GraficoTendencia *TF_ParametrosCusteioUnidadesDetalhe::tendenciaMercado() const { return tendenciaMercado_; }

void TF_ParametrosCusteioUnidadesDetalhe::btnHistoricoClick()
{
    if (MainTable) TF_HistoricoAlteracoes::showPeriod(this, *MainTable);
}

// Finds the grid that has the keyboard focus and shows the history of its current row. Each entry
// ties a grid to its dataset and to the table whose history is asked for, so a new grid needs an
// entry here.
void TF_ParametrosCusteioUnidadesDetalhe::HistoricoLinha1Click()
{
    OtherParameters &o = *gpbOutrosParametros;
    const struct {
        QWidget *grid;
        data::Query *rows;
        const char *table;
    } grids[] = {
        {grdProducao, Q_Producao, "KORVA_CST.BASE_CUSTO_LINHA"},
        {o.grdOutrosParametrosMercado, o.Q_BaseCustoMercado, "KORVA_CST.BASE_CUSTO_MERCADO"},
        {o.grdOutrosParametrosExcecoes, o.Q_ProdutoMercado, "KORVA_CST.PRODUTO_MERCADO"},
        {o.grdOutrosParametrosGrupoExecoes, o.Q_BaseGrupo, "KORVA_CST.BASE_CUSTO_GRUPO"},
        {o.grdOutrosParametrosCredito, o.Q_BaseUF, "KORVA_CST.BASE_CUSTO_UF"},
        {o.grdOutrosParametrosReferencia, o.Q_BaseCustoReferencia, "KORVA_CST.BASE_CUSTO_REFERENCIA"},
    };
    QWidget *focus = QApplication::focusWidget();
    for (const auto &g : grids) {
        // While a cell is being edited the focus sits on a child widget of the grid, so
        // descendants count as the grid itself.
        if (!focus || (focus != g.grid && !g.grid->isAncestorOf(focus))) continue;
        // A focused grid that is closed or empty ends the search quietly; the message further down
        // is for a focus outside all the grids.
        if (g.rows->isOpen() && !g.rows->isEmpty()) TF_HistoricoAlteracoes::showRow(this, *g.rows, g.table);
        return;
    }
    widgets::showInformation(QStringLiteral("Posicione o cursor na linha de uma das grades."));
}

void TF_ParametrosCusteioUnidadesDetalhe::btnCompararClick()
{
    if (MainTable) TF_ComparacaoPeriodos::showPeriod(this, *MainTable);
}

void TF_ParametrosCusteioUnidadesDetalhe::btnTendenciaLinhaClick()
{
    if (!MainTable) return;
    // One chart window for lines at a time: the first call creates it, and later calls bring the
    // same one to the front for as long as it exists.
    if (!tendenciaLinha_) tendenciaLinha_ = TF_GraficoTendencia::showLines(this, dsProducao, MainTable);
    tendenciaLinha_->raise();
    tendenciaLinha_->activateWindow();
}

void TF_ParametrosCusteioUnidadesDetalhe::btnTendenciaMercadoClick()
{
    if (!MainTable) return;
    // The market chart is kept apart from the line chart, so both can be open together.
    if (!tendenciaMercado_)
        tendenciaMercado_ =
            TF_GraficoTendencia::showMarkets(this, gpbOutrosParametros->dsBaseCustoMercado, MainTable);
    tendenciaMercado_->raise();
    tendenciaMercado_->activateWindow();
}

void TF_ParametrosCusteioUnidadesDetalhe::closeTrends()
{
    // Closes whichever of the two charts still exists; a pointer already cleared is passed over.
    for (TF_GraficoTendencia *w : {tendenciaLinha_.data(), tendenciaMercado_.data()})
        if (w) w->close();
}

TF_ParametrosCusteioUnidadesDetalhe::~TF_ParametrosCusteioUnidadesDetalhe()
{
    // The views let go of the dataset before it goes.
    dsProducao->setDataSet(nullptr);
    // The dataset was created without an owner, so nothing else deletes it.
    delete Q_Producao;
}

widgets::DataSource *TF_ParametrosCusteioUnidadesDetalhe::periodSource() const
{
    // The period row of the costing-parameters window is edited through that
    // window's own data source, so both show the very same row.
    if (F_ParametrosCusteio && MainTable && MainTable == F_ParametrosCusteio->MainTable)
        return F_ParametrosCusteio->DS_MainTable;
    // Used when the period comes from any other dataset than that window's; bindPeriod() then
    // attaches DS_Periodo to it.
    return DS_Periodo;
}

// Gives 0 when there is no open period, so callers can use the result as an id or a flag without
// testing first: a query by that id looks for period 0, and a flag compared with 1 is off.
double TF_ParametrosCusteioUnidadesDetalhe::periodValue(const char *field) const
{
    if (!MainTable || !MainTable->isOpen()) return 0;
    return MainTable->fieldByName(field).asFloat();
}

// ---------------------------------------------------------------- opening

void TF_ParametrosCusteioUnidadesDetalhe::bindPeriod()
{
    if (!MainTable) return;
    widgets::DataSource *source = periodSource();
    // DS_Periodo is attached only when it is the source in use. Otherwise it is emptied, so that a
    // dataset from an earlier showing does not stay connected to it.
    DS_Periodo->setDataSet(source == DS_Periodo ? MainTable : nullptr);
    // The list's type is spelled out because it mixes text and date editors, which share only the
    // base class; without it the element type could not be deduced.
    for (widgets::BoundLineEdit *e :
         std::initializer_list<widgets::BoundLineEdit *>{edtEmpresa, edtMesVigencia, edtPeriodoInicial, edtPeriodoFinal,
                                                         edtAbateDiasProducao, edtAbateMO, edtAbateCI2, edtAbateADM,
                                                         edtDiasProducaoRevenda, edtCustosRevenda, edtMORevenda})
        e->setDataSource(source);
    txtEmpresa->setDataSource(source);
}

// The steps depend on each other: the editors are bound before the base sets the focus, the tabs
// are hidden before the first visible one is chosen, and the lines are opened before the lock is
// applied to them. Without a MainTable nothing beyond the base's own work is done.
void TF_ParametrosCusteioUnidadesDetalhe::FormShow()
{
    // The editors follow the period being edited before the base focuses the first of them.
    bindPeriod();
    TF_DetailGrid5::FormShow();
    if (!MainTable) return;
    // Which unit and month, when several windows are about.
    setWindowTitle(QStringLiteral("Parametrização Unidades - Detalhes - %1 - %2")
                       .arg(QString::fromStdString(MainTable->fieldByName("DESCRICAO_UNIDADE").asText()),
                            QString::fromStdString(MainTable->fieldByName("PERIODO").asText())));
    showTabs();
    openProducao();
    gpbOutrosParametros->openDatasets();
    // The first tab shown is the active one.
    for (int i = 0; i < pgLinhas->count(); ++i) {
        // For a unit that does not slaughter, tab 0 is hidden, the loop goes on to tab 1,
        // "Produção", and stops there.
        if (pgLinhas->isTabVisible(i)) {
            pgLinhas->setCurrentIndex(i);
            break;
        }
    }
    applyCalculatedLock();
    showKgLabels();
}

// Slaughter of either species brings up "Abate", and the resale flag brings up "Revenda".
// "Produção" is not touched, so at least one tab remains visible.
void TF_ParametrosCusteioUnidadesDetalhe::showTabs()
{
    const bool slaughter = periodValue("U_ABATE_SUINO") == 1 || periodValue("U_ABATE_BOVINO") == 1;
    pgLinhas->setTabVisible(pgLinhas->indexOf(tbAbate), slaughter);
    pgLinhas->setTabVisible(pgLinhas->indexOf(tbRevenda), periodValue("U_REVENDA") == 1);
}

// Closes first, so the query runs again with the ids of the period now shown and not with those of
// an earlier one.
void TF_ParametrosCusteioUnidadesDetalhe::openProducao()
{
    Q_Producao->close();
    Q_Producao->param("id_unidade").setFloat(periodValue("ID_UNIDADE"));
    Q_Producao->param("id_base_custo").setFloat(periodValue("ID_BASE_CUSTO"));
    Q_Producao->open();
}

void TF_ParametrosCusteioUnidadesDetalhe::Q_ProducaoAfterOpen()
{
    // Only the mode "CF" means fixed amounts for the period; any other text, an empty one
    // included, counts as a cost per kilo. The result sets both the hints and the formats:
    // "#,0.000 /Kg" in one case, "#,0.000" in the other.
    const bool perKg = !MainTable || MainTable->fieldByName("MODO_CUSTO_INDIRETO").asText() != "CF";
    const std::string kg = perKg ? " /Kg" : "";
    const QString per = perKg ? QStringLiteral(", por quilo produzido") : QStringLiteral(", valor do período (custo fixo)");
    grdProducaoMOD_INDUSTRIALIZADO->setHint(QStringLiteral("Mão de obra direta da linha") + per);
    grdProducaoCIF_INDUSTRIALIZADO->setHint(QStringLiteral("Custos indiretos de fabricação da linha") + per);
    grdProducaoADMINISTRATIVO->setHint(QStringLiteral("Despesas administrativas da linha") + per);
    Q_Producao->fieldByName("MOD_LINHA").setDisplayFormat("#,0.000" + kg);
    Q_Producao->fieldByName("CIF_LINHA").setDisplayFormat("#,0.000" + kg);
    Q_Producao->fieldByName("ADMINISTRATIVO").setDisplayFormat("#,##0.000" + kg);
    // The line's name follows its code, however the code came to be written
    // (typed in the grid or chosen in the search).
    Q_Producao->fieldByName("ID_LINHA").onChange = [this](data::Field &line) {
        // Clearing the code leaves the name as it was; it is replaced when the next code arrives.
        if (line.isNull()) return;
        Q_Producao->fieldByName("DESCRICAO")
            .setValue(session::BuscaValor("KORVA_PCP.LINHA_PRODUCAO", "DESCRICAO", "ID_LINHA_PRODUCAO", "",
                                         data::Value(line.asFloat())));
    };
}

// Called on each showing and sets every lock in both directions, so a period not yet calculated
// frees what a calculated one had locked before.
void TF_ParametrosCusteioUnidadesDetalhe::applyCalculatedLock()
{
    // A period whose costing was calculated keeps what the calculation used.
    calculated_ = MainTable && MainTable->fieldByName("DATA_APURACAO").asDateTime().days > 0;
    for (widgets::DbEdit *e : {edtAbateDiasProducao, edtAbateMO, edtAbateCI2}) {
        e->setReadOnly(calculated_);
        setLockedColour(e, calculated_);
    }
    edtAbateADM->setReadOnly(calculated_);
    // Adding and removing lines depends on the user's rights as well as on the calculation,
    // whereas the columns below follow the calculation alone. For a user without rights,
    // beforePost still stops a changed row.
    const bool lines = !linesLocked();
    B_AddProducao->setEnabled(lines);
    B_ExcluiProducao->setEnabled(lines);
    grdProducao->setInserting(lines);
    grdProducao->setDeleting(lines);
    for (widgets::GridColumn *c :
         {grdProducaoMOD_INDUSTRIALIZADO, grdProducaoCIF_INDUSTRIALIZADO, grdProducaoDIAS_PRODUCAO_LINHA})
        c->setReadOnly(calculated_);
    gpbOutrosParametros->setCalculatedLock(calculated_);
}

// Follows the same "CF" rule as Q_ProducaoAfterOpen(), and the two have to be changed together. It
// reads MainTable without a test, so it may be called only with a period at hand, as FormShow()
// does after its own check.
void TF_ParametrosCusteioUnidadesDetalhe::showKgLabels()
{
    const bool perKg = MainTable->fieldByName("MODO_CUSTO_INDIRETO").asText() != "CF";
    for (QLabel *l : {lblCustoMaoObraAbate, lblCustoIndiretoAbate, lblCustoAdministrativoAbate}) l->setVisible(perKg);
}

// The one place that joins both reasons for leaving the set of lines alone: a calculated period
// and a user who may only look.
bool TF_ParametrosCusteioUnidadesDetalhe::linesLocked() const
{
    return calculated_ || NO_Update;
}

// ---------------------------------------------------------------- production lines

void TF_ParametrosCusteioUnidadesDetalhe::B_AddProducaoClick()
{
    // The lock is tested again although the button is disabled by it, so a call from elsewhere
    // adds nothing either.
    if (linesLocked() || !Q_Producao->isOpen()) return;
    // Appending runs Q_ProducaoAfterInsert(), which fills in the keys; the cursor is then put on
    // the code, the first thing the user has to give.
    Q_Producao->append();
    grdProducao->setFocus(Qt::OtherFocusReason);
    grdProducao->setFocusedColumn(grdProducaoID_BASE_CUSTO);
}

void TF_ParametrosCusteioUnidadesDetalhe::B_ExcluiProducaoClick()
{
    if (linesLocked() || !Q_Producao->isOpen()) return;
    // An empty dataset has nothing to remove, unless its only row is a new one that has not been
    // posted yet.
    if (Q_Producao->isEmpty() && Q_Producao->state() != data::DatasetState::Insert) return;
    if (widgets::askConfirmation(QStringLiteral("Deseja excluir o registro?")) != widgets::kResultYes) return;
    // A deletion does not wait for the period to be saved: Q_ProducaoAfterDelete() writes it right
    // away.
    Q_Producao->remove();
}

void TF_ParametrosCusteioUnidadesDetalhe::grdProducaoID_BASE_CUSTOPropertiesButtonClick()
{
    if (NO_Update || !MainTable || !Q_Producao->isOpen()) return;
    if (!framework::F_PesquisaGlobal5) throw data::Error("the lookup dialog does not exist");
    // Only the unit's costing lines that this period does not use yet.
    const std::string sql =
        "SELECT l.id_linha \"Código\", lp.descricao \"Descrição\"\n"
        "  FROM KORVA_CST.LINHA_INDUSTRIAL l, KORVA_PCP.LINHA_PRODUCAO lp\n"
        " WHERE l.id_linha = lp.id_linha_producao\n"
        "   AND lp.codigo_empresa = " +
        number(periodValue("ID_UNIDADE")) +
        "\n"
        "   AND NOT EXISTS (SELECT 1 FROM KORVA_CST.BASE_CUSTO_LINHA bcl\n"
        "                    WHERE bcl.id_linha = l.id_linha\n"
        "                      AND bcl.id_base_custo = " +
        number(periodValue("ID_BASE_CUSTO")) + ")";
    const data::Value chosen = framework::F_PesquisaGlobal5->Open(sql, 1, 1, 3, framework::pgWordSearch, "");
    // No choice was made, so the row stays as it is and is not even put into edit.
    if (chosen.isNull()) return;
    // The field can be set only on a row open for changes; a row just being added already is.
    // Setting the code then brings in the line's name through the field's onChange.
    if (!editing(*Q_Producao)) dsProducao->edit();
    Q_Producao->fieldByName("ID_LINHA").setFloat(chosen.toFloat());
}

void TF_ParametrosCusteioUnidadesDetalhe::grdProducaoID_BASE_CUSTOPropertiesValidate(widgets::CellValidation &check)
{
    // Whatever goes wrong in the check, from text that is no number to a failed query, ends in the
    // same message and a refused cell; no exception leaves this method.
    try {
        // Read with the user's own separators, as the grid displays numbers, not with those of the
        // database.
        const std::optional<double> typed =
            widgets::parseLocaleNumber(check.text.toStdString(), widgets::displaySymbols());
        if (!typed) throw data::Error("no line code");
        const data::Value key = Q_Producao->fieldByName("ID_BASE_CUSTO_LINHA").value();
        data::Query q(Q_Producao->connection());
        q.sql().setText(
            "SELECT l.id_linha, lp.descricao\n"
            "  FROM KORVA_CST.LINHA_INDUSTRIAL l, KORVA_PCP.LINHA_PRODUCAO lp\n"
            " WHERE l.id_linha = lp.id_linha_producao\n"
            "   AND lp.codigo_empresa = :id_unidade\n"
            "   AND l.id_linha = :id_linha\n"
            "   AND NOT EXISTS (SELECT 1 FROM KORVA_CST.BASE_CUSTO_LINHA bcl\n"
            "                    WHERE bcl.id_linha = l.id_linha\n"
            "                      AND bcl.id_base_custo = :id_base_custo\n"
            "                      AND bcl.id_base_custo_linha <> :id_base_custo_linha)");
        q.param("id_linha").setFloat(*typed);
        q.param("id_unidade").setFloat(periodValue("ID_UNIDADE"));
        q.param("id_base_custo").setFloat(periodValue("ID_BASE_CUSTO"));
        // A row without a key yet compares with no stored row.
        q.param("id_base_custo_linha").setFloat(key.isNull() ? -1.0 : key.toFloat());
        q.open();
        if (q.isEmpty()) throw data::Error("line not found");
        // The grid writes the line's code as checked; its name follows the code.
        check.text = widgets::editText(data::Value(q.field(0).asFloat()));
    } catch (const std::exception &) {
        check.error = true;
        check.errorText = QString::fromUtf8(kLineNotFound);
    }
}

// Gives a new line its key from the sequence and ties it to the period before the user types
// anything. For that reason lineTyped() cannot take filled keys as a sign of input.
void TF_ParametrosCusteioUnidadesDetalhe::Q_ProducaoAfterInsert()
{
    Q_Producao->fieldByName("ID_BASE_CUSTO_LINHA").setFloat(session::ProximoSequencial("KORVA_CST.SQ_BASE_CUSTO_LINHA"));
    Q_Producao->fieldByName("ID_BASE_CUSTO").setFloat(periodValue("ID_BASE_CUSTO"));
}

// Runs after each posted row, so a line is written as soon as the user leaves it and not only when
// the period is saved.
void TF_ParametrosCusteioUnidadesDetalhe::Q_ProducaoAfterPost()
{
    writeProducao();
}

void TF_ParametrosCusteioUnidadesDetalhe::Q_ProducaoAfterDelete()
{
    writeProducao();
}

void TF_ParametrosCusteioUnidadesDetalhe::writeProducao()
{
    // Changes left over from a refused write go with this one, all or none,
    // so that what the cache still holds is exactly what the database lacks.
    Q_Producao->applyUpdates();
}

// ---------------------------------------------------------------- saving

bool TF_ParametrosCusteioUnidadesDetalhe::lineTyped() const
{
    if (!Q_Producao->isOpen() || !editing(*Q_Producao)) return false;
    if (Q_Producao->state() == data::DatasetState::Edit) return Q_Producao->modified();
    for (const char *f : {"ID_LINHA", "MOD_LINHA", "CIF_LINHA", "ADMINISTRATIVO", "DIAS_PRODUCAO_LINHA"})
        if (!Q_Producao->fieldByName(f).isNull()) return true;
    return false;
}

// Closes the row being typed, if there is one: an untouched new line is dropped, anything else is
// posted and thereby written. An exception from the write goes on to the caller and so stops the
// saving.
void TF_ParametrosCusteioUnidadesDetalhe::postProducao()
{
    if (!Q_Producao->isOpen()) return;
    // What the grid's open cell holds reaches the row first.
    dsProducao->updateRecord();
    if (!editing(*Q_Producao)) return;
    // A new line the user left untouched has nothing to write.
    if (Q_Producao->state() == data::DatasetState::Insert && !lineTyped()) {
        Q_Producao->cancel();
        return;
    }
    Q_Producao->post();
}

// Posts the open rows first and only then retries what is pending, because a row still being typed
// is not yet in the cache. For a user who may only look it does nothing.
void TF_ParametrosCusteioUnidadesDetalhe::saveLines()
{
    if (NO_Update || !Q_Producao->isOpen()) return;
    postProducao();
    gpbOutrosParametros->postRows();
    // Rows whose write was refused before are tried again: the period is not
    // saved while one of its rows is not.
    Q_Producao->applyUpdates();
    // The other tables get the same second attempt as the production lines. An exception in any
    // earlier step leaves the method before this one is reached.
    gpbOutrosParametros->writePending();
}

void TF_ParametrosCusteioUnidadesDetalhe::B_GravaClick()
{
    // Stops the save before the base class starts it, so a user who may only look does not get as
    // far as the commit.
    if (NO_Update) return;
    TF_DetailGrid5::B_GravaClick();
}

// Adds to the base's answer the changes it cannot see: a row still being typed, rows left in the
// cache by a refused write, and those of the other parameters. The closed dataset is tested first
// because it has no updates to ask for.
bool TF_ParametrosCusteioUnidadesDetalhe::AlteracoesPendentes()
{
    if (TF_DetailGrid5::AlteracoesPendentes()) return true;
    // A line being typed, or one whose write was refused, is a change like the period's own.
    return lineTyped() || (Q_Producao->isOpen() && Q_Producao->updatesPending()) ||
           gpbOutrosParametros->changesPending();
}

// Drops the row being typed and then the cached changes, before the base cancels the period. Lines
// that were already written are no longer in the cache, so clearing it does not touch them.
void TF_ParametrosCusteioUnidadesDetalhe::Cancela()
{
    if (Q_Producao->isOpen()) {
        Q_Producao->cancel();
        Q_Producao->cancelUpdates();
    }
    gpbOutrosParametros->dropChanges();
    TF_DetailGrid5::Cancela();
}

// Left empty on purpose of the rule set in the constructor: even a direct call starts no new
// period here.
void TF_ParametrosCusteioUnidadesDetalhe::B_NovoClick() {}

}  // namespace korva::costing

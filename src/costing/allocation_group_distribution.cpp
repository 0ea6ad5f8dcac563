/*
 * Lets the user edit one distribution line: a unit, a cost object and a percentage, with a
 * read-only list of the production lines tied to that cost object. The editors work on MainTable's
 * current row, reached through the owning group window's data source or through a source of the
 * window's own. A code typed or picked in the search dialog goes through the same exit handler,
 * which looks it up, writes the name beside it and, for a cost object, reloads the production
 * lines. A refused code shows a message and, in most cases, throws Abort to stop the action under
 * way.
 */
#include "costing/allocation_group_distribution.h"

#include <QGridLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "costing/allocation_group_parts.h"
#include "costing/allocation_groups.h"
#include "costing/costing_parameters.h"
#include "data/error.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"

namespace korva::costing {

using data::DatasetState;
using data::Query;
using data::Value;
using namespace rateio;

// ---------------------------------------------------------------- distribution window

TF_ParametrosCusteioDetalhesGrupoDistribuicao::TF_ParametrosCusteioDetalhesGrupoDistribuicao(QWidget *owner)
    : TF_DetailGrid5(owner)
{
    setObjectName(QStringLiteral("F_ParametrosCusteioDetalhesGrupoDistribuicao"));
    setWindowTitle(QStringLiteral("Parametrização Unidades - Detalhes - Grupo Rateio - Distribuição"));
    resize(560, 400);

    auto *fields = new QFrame(clientArea());
    fields->setObjectName(QStringLiteral("pnlTop"));
    auto *grid = new QGridLayout(fields);
    edtEmpresa = edit(QStringLiteral("edtEmpresa"), fields);
    btnEmpresa = lookupButton(QStringLiteral("btnEmpresa"), fields);
    txtEmpresa = navyLabel(QStringLiteral("txtEmpresa"), fields);
    edtObjetoCusto = edit(QStringLiteral("edtObjetoCusto"), fields);
    btnObjetoCusto = lookupButton(QStringLiteral("btnObjetoCusto"), fields);
    txtObjetoCusto = navyLabel(QStringLiteral("txtObjetoCusto"), fields);
    edtPercentual = edit(QStringLiteral("edtPercentual"), fields);
    grid->addWidget(label(QStringLiteral("Empresa"), fields), 0, 0);
    grid->addWidget(edtEmpresa, 0, 1);
    grid->addWidget(btnEmpresa, 0, 2);
    grid->addWidget(txtEmpresa, 0, 3);
    grid->addWidget(label(QStringLiteral("Objeto Custo"), fields), 1, 0);
    grid->addWidget(edtObjetoCusto, 1, 1);
    grid->addWidget(btnObjetoCusto, 1, 2);
    grid->addWidget(txtObjetoCusto, 1, 3);
    grid->addWidget(label(QStringLiteral("Percentual"), fields), 2, 0);
    grid->addWidget(edtPercentual, 2, 1);
    grid->setColumnStretch(3, 1);
    setTabOrder(edtEmpresa, edtObjetoCusto);
    setTabOrder(edtObjetoCusto, edtPercentual);

    // linhas_ owns the query and Q_Linhas is the plain pointer used everywhere else. The query
    // stays closed here; edtObjetoCustoExit sets its parameter and opens it once a cost object is
    // known.
    linhas_ = std::make_unique<Query>(session::dataBase());
    Q_Linhas = linhas_.get();
    Q_Linhas->objectName = "Q_Linhas";
    Q_Linhas->sql().add("select l.id_linha_producao , l.descricao from korva_pcp.linha_producao l "
                        "where l.codigo_objeto_custo = :codigo_objeto_custo order by l.descricao");
    dsLinhas = new widgets::DataSource(this);
    dsLinhas->setObjectName(QStringLiteral("dsLinhas"));
    dsLinhas->setDataSet(Q_Linhas);

    grbLinhas = new QGroupBox(QStringLiteral("Linhas de Produção Relacionadas ao Objeto de Custo"), clientArea());
    grbLinhas->setObjectName(QStringLiteral("grbLinhas"));
    cxGridLinha = new widgets::Grid(grbLinhas);
    cxGridLinha->setObjectName(QStringLiteral("cxGridLinha"));
    grdLinha = cxGridLinha->view();
    grdLinha->setObjectName(QStringLiteral("grdLinha"));
    grdLinha->setDataSource(dsLinhas);
    grdLinha->setColumnAutoWidth(true);
    grdLinhaID_LINHA_PRODUCAO = grdLinha->addColumn(QStringLiteral("grdLinhaID_LINHA_PRODUCAO"),
                                                    QStringLiteral("ID_LINHA_PRODUCAO"), QStringLiteral("Código"));
    grdLinhaID_LINHA_PRODUCAO->setWidth(80);
    grdLinhaDESCRICAO =
        grdLinha->addColumn(QStringLiteral("grdLinhaDESCRICAO"), QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"));
    grdLinhaDESCRICAO->setWidth(360);
    grdLinha->setReadOnly(true);
    auto *linhasLayout = new QVBoxLayout(grbLinhas);
    linhasLayout->addWidget(cxGridLinha);

    auto *layout = new QVBoxLayout(clientArea());
    layout->addWidget(fields);
    layout->addWidget(grbLinhas, 1);

    // The lines being edited are the group window's; shown by itself the
    // window shows whatever dataset it is given.
    if (auto *grupo = qobject_cast<TF_ParametrosCusteioDetalhesGrupo *>(owner)) {
        // Sharing the group's source means that what is typed here lands in the same row the
        // group's grid shows, with no copying between the windows.
        source_ = grupo->dsDistribuicao;
    } else {
        // ownSource_ stays null when a group window is the owner. FormShow relies on that to tell
        // whether it has to attach a dataset itself.
        ownSource_ = new widgets::DataSource(this);
        source_ = ownSource_;
    }
    bindEditors();
    FirstTabField = edtEmpresa;

    // The filter object is a child of the edit it watches, so Qt deletes the two together and no
    // pointer needs to be kept.
    new F3ClicksButton(edtEmpresa, btnEmpresa);
    new F3ClicksButton(edtObjetoCusto, btnObjetoCusto);
    connect(btnEmpresa, &QToolButton::clicked, this, widgets::guard([this] { btnEmpresaClick(); }));
    connect(btnObjetoCusto, &QToolButton::clicked, this, widgets::guard([this] { btnObjetoCustoClick(); }));
    edtEmpresa->onExit = [this](QWidget &) { edtEmpresaExit(); };
    edtObjetoCusto->onExit = [this](QWidget &) { edtObjetoCustoExit(); };
}

TF_ParametrosCusteioDetalhesGrupoDistribuicao::~TF_ParametrosCusteioDetalhesGrupoDistribuicao()
{
    // linhas_ is destroyed with the members, before the QObject base deletes dsLinhas and the grid
    // as children. Detaching first keeps them from holding a pointer to a freed query.
    dsLinhas->setDataSet(nullptr);
}

// Needs source_ to be chosen already. The two labels show names that come from joined tables; the
// exit handlers fill them in while a line is edited, and they are not among the columns the group
// window writes back.
void TF_ParametrosCusteioDetalhesGrupoDistribuicao::bindEditors()
{
    edtEmpresa->setDataSource(source_);
    edtEmpresa->setDataField(QStringLiteral("ID_UNIDADE"));
    txtEmpresa->setDataSource(source_);
    txtEmpresa->setDataField(QStringLiteral("DESCRICAO_EMPRESA"));
    edtObjetoCusto->setDataSource(source_);
    edtObjetoCusto->setDataField(QStringLiteral("CODIGO_OBJETO_CUSTO"));
    txtObjetoCusto->setDataSource(source_);
    txtObjetoCusto->setDataField(QStringLiteral("DESCRICAO"));
    edtPercentual->setDataSource(source_);
    edtPercentual->setDataField(QStringLiteral("VALOR_DISTRIBUICAO"));
}

void TF_ParametrosCusteioDetalhesGrupoDistribuicao::FormShow()
{
    TF_DetailGrid5::FormShow();
    // Needed only without a group owner; otherwise source_ already leads to the group's lines.
    if (ownSource_) ownSource_->setDataSet(MainTable);
    if (F_ParametrosCusteio) grdLinha->setGridStyle(F_ParametrosCusteio->Default);
    // A line opened for change lists its cost object's production lines; a
    // refused object has shown its message and is left for the user to fix.
    widgets::guarded([this] { edtObjetoCustoExit(); });
}

// The list joins companies to units on the same code, so the code picked can be stored directly as
// ID_UNIDADE. A null result means nothing was picked and leaves the row untouched.
void TF_ParametrosCusteioDetalhesGrupoDistribuicao::btnEmpresaClick()
{
    const Value unidade = pesquisa().Open(
        "SELECT E.CODIGO_EMPRESA \"Codigo Empresa\", U.DESCRICAO \"Razão Social\" "
        "FROM KORVA_FIS.EMPRESA E, KORVA_CST.UNIDADE U WHERE U.ID_UNIDADE = E.CODIGO_EMPRESA",
        1, 2, 3, framework::pgWordSearch, "");
    if (unidade.isNull()) return;
    // A row being inserted also counts as editing, so a new line is not switched to another state
    // before the field is set.
    if (!editing(*MainTable)) MainTable->edit();
    MainTable->fieldByName("ID_UNIDADE").setValue(unidade);
    edtEmpresaExit();
}

// An empty or zero code only clears the name and passes without a message, so the user can leave
// the field and fill it in later. A code that is not found clears the name too, so that no earlier
// unit's name stays beside it, and then aborts.
void TF_ParametrosCusteioDetalhesGrupoDistribuicao::edtEmpresaExit()
{
    data::Field &unidade = MainTable->fieldByName("ID_UNIDADE");
    if (emptyOrZero(unidade)) {
        putField(*MainTable, "DESCRICAO_EMPRESA", Value());
        return;
    }
    const Value nome = session::BuscaValor("KORVA_CST.UNIDADE", "DESCRICAO", "ID_UNIDADE", "", unidade.value());
    if (nome.isNull()) {
        putField(*MainTable, "DESCRICAO_EMPRESA", Value());
        widgets::showError(QStringLiteral("Empresa não cadastrada no Sistema!"));
        throw widgets::Abort();
    }
    putField(*MainTable, "DESCRICAO_EMPRESA", nome);
}

// Offers only active cost objects without children, the ones edtObjetoCustoExit accepts. The
// function call's text comes from the dialect because the host's connection may be SQLite or
// PostgreSQL.
void TF_ParametrosCusteioDetalhesGrupoDistribuicao::btnObjetoCustoClick()
{
    const Value objeto = pesquisa().Open(
        "SELECT o.CODIGO_OBJETO_CUSTO \"Código\", o.DESCRICAO \"Objeto de Custo\" FROM KORVA_GER.OBJETO_CUSTO o "
        "WHERE o.ATIVO = 1 AND " +
            session::dataBase().dialect().callFunction("KORVA_GER.PKG_OBJETO_CUSTO.POSSUI_FILHOS",
                                                      "o.CODIGO_OBJETO_CUSTO") +
            " = 0",
        1, 2, 1, framework::pgWordSearch, "");
    if (objeto.isNull()) return;
    if (!editing(*MainTable)) MainTable->edit();
    MainTable->fieldByName("CODIGO_OBJETO_CUSTO").setValue(objeto);
    edtObjetoCustoExit();
}

// A cost object with children is refused with Abort. One that is found gets its description
// written. One that is not found only brings a warning and the focus back, without Abort, and the
// method goes on to reload the list. On a view-only row putField writes nothing, so FormShow can
// call this just to fill the list.
void TF_ParametrosCusteioDetalhesGrupoDistribuicao::edtObjetoCustoExit()
{
    data::Field &codigo = MainTable->fieldByName("CODIGO_OBJETO_CUSTO");
    if (emptyOrZero(codigo)) {
        Q_Linhas->close();
        return;
    }
    Query q(session::dataBase());
    q.sql().add("SELECT o.*, " +
                session::dataBase().dialect().callFunction("KORVA_GER.PKG_OBJETO_CUSTO.POSSUI_FILHOS",
                                                          "o.CODIGO_OBJETO_CUSTO") +
                " POSSUI_FILHOS");
    // The ATIVO filter makes an inactive object look the same as a missing one: both give an empty
    // result and the same warning below.
    q.sql().add("FROM KORVA_GER.OBJETO_CUSTO o WHERE o.ATIVO = 1 AND o.CODIGO_OBJETO_CUSTO = :codigo_obj_custo");
    q.param("codigo_obj_custo").setFloat(codigo.asFloat());
    q.open();
    if (!q.isEmpty() && q.fieldByName("POSSUI_FILHOS").asFloat() == 1) {
        widgets::showError(QStringLiteral("Atenção! Este Objeto de Custo não é Analítico!"));
        putField(*MainTable, "DESCRICAO", Value());
        throw widgets::Abort();
    }
    if (!q.isEmpty()) {
        putField(*MainTable, "DESCRICAO", q.fieldByName("DESCRICAO").value());
    } else {
        widgets::showWarning(QStringLiteral("Objeto de Custo inválido ou não cadastrado."));
        // The description of an earlier object would name the wrong one.
        putField(*MainTable, "DESCRICAO", Value());
        // This runs while the focus is still leaving the edit, so setting it at once could be
        // undone by the move in progress. The zero timer waits for the event loop, and having the
        // edit as context drops the call if the edit is deleted first.
        QTimer::singleShot(0, edtObjetoCusto, [e = edtObjetoCusto] { e->setFocus(); });
    }
    // An open query keeps the rows of its earlier parameter, so it is closed, given the new code
    // and opened again.
    Q_Linhas->close();
    Q_Linhas->param("codigo_objeto_custo").setFloat(codigo.asFloat());
    Q_Linhas->open();
}

}  // namespace korva::costing

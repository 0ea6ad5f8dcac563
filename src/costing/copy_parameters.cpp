/*
 * Lets the user copy the costing period current in the parameters window to a destination unit, in
 * a dialog that depends on that window being open. Showing the dialog reloads the list of
 * companies and preselects the main window's unit. The button then reads the source row and the
 * chosen company, works out the new start date from the destination's periods, runs the date
 * checks, asks for confirmation and only then calls the database procedure. A failed check leaves
 * through refuse(), which throws, so the steps after it can rely on what it established.
 */
#include "costing/copy_parameters.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "costing/costing_parameters.h"
#include "data/error.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"
#include "widgets/wait.h"

namespace korva::costing {

using data::DateTime;
using data::Query;
using data::Value;

namespace {

// Both FormShow and the copy reach the main window through here, so a null F_ParametrosCusteio
// becomes a readable error instead of a null dereference.
TF_ParametrosCusteio &principal()
{
    if (!F_ParametrosCusteio) throw data::Error("A janela Parâmetros Custeio não está aberta.");
    return *F_ParametrosCusteio;
}

// A null date becomes an empty string, so a message about a period that is still open shows
// nothing where its end would be.
QString dateText(const data::Field &f)
{
    return f.isNull() ? QString() : widgets::formatDateTime(f.asDateTime().date());
}

// Being noreturn, it lets the checks below read as a straight line: no return is needed after a
// call, and the values tested can be used right away.
[[noreturn]] void refuse(const QString &text)
{
    widgets::showError(text);
    throw widgets::Abort();
}

QString notClosed(const data::Field &dataInicial)
{
    return QStringLiteral("O parâmetro com data de vigência em ") + dateText(dataInicial) +
           QStringLiteral(", ainda não foi encerrado. Efetue o fechamento antes de fazer a cópia.");
}

}  // namespace

TF_ParametrosCusteioCopiar::TF_ParametrosCusteioCopiar(QWidget *owner) : TF_Single_Form5(owner)
{
    setObjectName(QStringLiteral("F_ParametrosCusteioCopiar"));
    setWindowTitle(QStringLiteral("Copiar Parâmetros Custo"));
    resize(398, 120);

    SpeedButton1 = addToolButton(QStringLiteral("SpeedButton1"), QStringLiteral("&Copiar"), QStringLiteral("Copiar"),
                                 framework::toolIcon(framework::ToolIcon::Ok));
    connect(SpeedButton1, &QToolButton::clicked, this, widgets::guard([this] { SpeedButton1Click(); }));

    // The unique_ptr owns the query; Q_Empresa is a plain pointer to the same object and must not
    // be deleted.
    empresa_ = std::make_unique<Query>(session::dataBase());
    Q_Empresa = empresa_.get();
    Q_Empresa->objectName = "Q_Empresa";
    // The company code is selected twice: the combo finds its key under the alias "Codigo
    // Empresa", while the copy reads the plain CODIGO_EMPRESA.
    Q_Empresa->sql().add("SELECT EMP.CODIGO_EMPRESA \"Codigo Empresa\", EMP.RAZAO_SOCIAL \"Razão Social\",");
    Q_Empresa->sql().add("CAST(EMP.CODIGO_EMPRESA AS INTEGER) || '-' || EMP.RAZAO_SOCIAL EMPRESA,");
    Q_Empresa->sql().add("EMP.USA_PLANO_CONTAS_ESPELHO, EMP.CODIGO_EMPRESA");
    Q_Empresa->sql().add("FROM KORVA_FIS.EMPRESA EMP, KORVA_CST.UNIDADE U");
    Q_Empresa->sql().add("WHERE EMP.CODIGO_EMPRESA = U.CODIGO_UNIDADE");
    DSEmpresa = new widgets::DataSource(this);
    DSEmpresa->setObjectName(QStringLiteral("DSEmpresa"));
    DSEmpresa->setDataSet(Q_Empresa);

    copiar_ = std::make_unique<Query>(session::dataBase());
    Q_Copiar = copiar_.get();
    // The names after the colons are the ones SpeedButton1Click binds before it executes; change
    // both together.
    Q_Copiar->objectName = "Q_Copiar";
    // The unit chosen as "Destino" receives the new period.
    Q_Copiar->sql().add(session::dataBase().dialect().callProcedure("KORVA_CST.PKG_BASE_CUSTO.COPIA",
                                                                   ":id_base_custo, :data_inicial, :id_unidade"));

    Label1 = new QLabel(QStringLiteral("Destino"), clientArea());
    Label1->setObjectName(QStringLiteral("Label1"));
    cmbEmpresa = new widgets::DbLookupComboBox(clientArea());
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setListSource(DSEmpresa);
    cmbEmpresa->setKeyField(QStringLiteral("Codigo Empresa"));
    cmbEmpresa->setListField(QStringLiteral("EMPRESA"));
    auto *row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(cmbEmpresa, 1);
    auto *layout = new QVBoxLayout(clientArea());
    layout->addLayout(row);
    layout->addStretch(1);
}

TF_ParametrosCusteioCopiar::~TF_ParametrosCusteioCopiar()
{
    // The data source is a child of this window and is destroyed after the members, so it would
    // outlive empresa_. Detaching it first keeps it from pointing at a destroyed query.
    DSEmpresa->setDataSet(nullptr);
}

void TF_ParametrosCusteioCopiar::FormShow()
{
    TF_Single_Form5::FormShow();
    // Closing first makes open() run the select again, so a dialog shown a second time lists the
    // units as they are now. The key is set after that, once the list has its rows.
    Q_Empresa->close();
    Q_Empresa->open();
    cmbEmpresa->setKeyValue(principal().MainTable->fieldByName("ID_UNIDADE").value());
}

void TF_ParametrosCusteioCopiar::SpeedButton1Click()
{
    // Read at the click and not when the dialog was shown, so the copy takes the row the main
    // window stands on now.
    data::Query &origem = *principal().MainTable;
    const Value idOrigem = origem.fieldByName("ID_BASE_CUSTO").value();
    const Value destino = Q_Empresa->fieldByName("CODIGO_EMPRESA").value();

    // 1. The destination's periods, the open one (if any) first, then the latest.
    Query periodos(session::dataBase());
    periodos.sql().add("SELECT B.* FROM KORVA_CST.BASE_CUSTO B WHERE B.ID_UNIDADE = :ID_UNIDADE");
    // The CASE puts null end dates first whatever the database's own null ordering. With ends
    // 31/01, 28/02 and one open, the order is open, 28/02, 31/01, and the first row is the one
    // read below.
    periodos.sql().add("ORDER BY CASE WHEN B.DATA_FINAL IS NULL THEN 0 ELSE 1 END, B.DATA_FINAL DESC");
    periodos.param("ID_UNIDADE").setValue(destino);
    periodos.open();
    if (periodos.isEmpty()) refuse(QStringLiteral("Não existem parâmetros para está unidade!"));

    // 2. The day the copied period follows.
    Value dataFinal = periodos.fieldByName("DATA_FINAL").value();
    // An open first row has no end to follow, so the source's own end is tried; when that is null
    // as well, the refusal names the start of the destination's first row.
    if (dataFinal.isNull()) dataFinal = origem.fieldByName("DATA_FINAL").value();
    if (dataFinal.isNull()) refuse(notClosed(periodos.fieldByName("DATA_INICIAL")));
    // The time of day is dropped before adding one day: an end on 31/03 gives a start on 01/04.
    const DateTime inicio{dataFinal.toDateTime().date().days + 1};

    // 3. No other open period at the destination.
    {
        Query aberto(session::dataBase());
        aberto.sql().add("SELECT * FROM korva_cst.base_custo b WHERE b.id_unidade = :id_unidade");
        aberto.sql().add("AND b.id_base_custo <> :id_base_custo AND b.data_final IS NULL");
        aberto.param("id_unidade").setValue(destino);
        aberto.param("id_base_custo").setFloat(idOrigem.toFloat());
        aberto.open();
        if (!aberto.isEmpty()) refuse(notClosed(aberto.fieldByName("DATA_INICIAL")));
    }

    // 4. The destination has a period in force on the source's first day.
    {
        const data::Field &inicial = origem.fieldByName("DATA_INICIAL");
        // A source without a first day is tested against the server's current date.
        const DateTime dia = inicial.isNull() ? session::DataServidor().date() : inicial.asDateTime().date();
        Query vigente(session::dataBase());
        vigente.sql().add("SELECT b.ID_BASE_CUSTO FROM KORVA_CST.BASE_CUSTO b");
        // Through these joins the unit must also have a PARAMETROS row and a UNIDADE row; without
        // either the result is empty and the copy is refused.
        vigente.sql().add("JOIN KORVA_CST.PARAMETROS p ON p.ID_UNIDADE = b.ID_UNIDADE");
        vigente.sql().add("JOIN KORVA_CST.UNIDADE u ON u.ID_UNIDADE = b.ID_UNIDADE");
        // COALESCE turns an open end into the tested day itself, so an open period from 01/02
        // matches 15/02 and any later day.
        vigente.sql().add("WHERE :data BETWEEN b.DATA_INICIAL AND COALESCE(b.DATA_FINAL, :data)");
        vigente.sql().add("AND b.ID_UNIDADE = :id_unidade");
        vigente.param("data").setDateTime(dia);
        vigente.param("id_unidade").setValue(destino);
        vigente.open();
        if (vigente.isEmpty())
            refuse(QStringLiteral("Não existem parâmetros para esta data, o último parâmetro vigente está dentro do "
                                  "período") +
                   dateText(periodos.fieldByName("DATA_INICIAL")) + QStringLiteral(" à ") +
                   dateText(periodos.fieldByName("DATA_FINAL")));
    }
    // Closed only now because the refusal in step 4 still quotes its first row.
    periodos.close();

    // 5. The user's word.
    if (widgets::askConfirmation(QStringLiteral("Será inserido um parâmetro com o período de vigência inicial em ") +
                                 widgets::formatDateTime(inicio) + QStringLiteral(". Confirma a operação ?")) !=
        widgets::kResultYes)
        return;

    // 6-8. The copy, under the please-wait window laid over the main window.
    widgets::TF_Wait *showing = widgets::activeWaitWindow();
    // Must be read before the WaitScope below, which would otherwise be able to change the answer.
    Waiting = showing && showing->isVisible();
    widgets::WaitScope wait(this, F_ParametrosCusteio);
    Q_Copiar->param("id_base_custo").setFloat(idOrigem.toFloat());
    Q_Copiar->param("data_inicial").setDateTime(inicio);
    Q_Copiar->param("id_unidade").setValue(destino);
    // Begun after the user's answer, so it is not held open while the question waits. An exception
    // from execute() skips the commit.
    data::Transaction t(session::dataBase());
    Q_Copiar->execute();
    t.commit();
}

}  // namespace korva::costing

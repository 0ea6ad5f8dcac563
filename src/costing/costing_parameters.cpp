/*
 * Runs the window where a parent company's costing periods, allocation groups, cost objects and
 * account natures are kept. Choosing a company reloads the lists through B_LocalizaClick, which
 * reads the selection from Q_Empresa's current row. Edits go through dataset handlers: a
 * BeforePost handler checks and may throw Abort, and an AfterPost handler writes the cached change
 * to the database. Periods take a longer path, since closing one can move the start of the unit's
 * open period: MainTableBeforePost agrees the move with the user, MainTableBeforeApply writes it
 * in the save's transaction, and B_ModPeriodoClick relists afterwards.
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

// A QPointer turns null by itself when the window is destroyed, so test it before use.
QPointer<TF_ParametrosCusteio> F_ParametrosCusteio;

namespace {

using data::DatasetState;
using data::DateTime;
using data::Query;
using data::Value;

// The period figures shown with two decimals wherever the period is edited.
const char *const kPeriodFigures[] = {
    "MOD_ABATE", "CIF_ABATE", "MOD_MIUDOS", "CIF_MIUDOS", "MOD_DESOSSA", "CIF_DESOSSA", "FRETE", "FRETE_EXPORTACAO",
    "DESPESA_EXPORTACAO", "ADMINISTRATIVO", "MARGEM_SEGURANCA", "FRETE_COMPRA", "COMISSAO_COMPRA",
    "APROVEITAMENTO_ABATE", "APROVEITAMENTO_DESOSSA", "RASTREABILIDADE", "MOD_TENDAL", "CIF_TENDAL", "MOD_SUBPRODUTO",
    "CIF_SUBPRODUTO", "SEGURO_CARGA", "PROCESSO_EXPORTACAO", "MOD_INDUSTRIALIZADO", "CIF_INDUSTRIALIZADO",
    "MOD_REVENDA", "CIF_REVENDA", "CRITERIO_MP", "CRITERIO_MOD", "CRITERIO_CIF"};

// Drops the time of day, so messages show the day alone.
QString shortDate(const Value &v)
{
    return widgets::formatDateTime(v.toDateTime().date());
}

// Compares by day: 10 May 08:00 equals 10 May 17:00. Two nulls are equal, while a null and a date
// differ, so opening or closing a period counts as a change of its final date.
bool sameDate(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.toDateTime().date() == b.toDateTime().date();
}

// Covers a new row as well as a changed one; places that test DatasetState::Edit alone leave a row
// being inserted as it is.
bool isEditing(const Query &q)
{
    return q.state() == DatasetState::Edit || q.state() == DatasetState::Insert;
}

// Shows the message and then throws Abort, so a handler that calls it stops at that point and the
// post or action under way is given up. Callers need no return after it.
[[noreturn]] void refuse(const QString &text, widgets::MessageKind kind = widgets::MessageKind::Error)
{
    widgets::showMessage(text, kind, widgets::MessageButtons::Ok);
    throw widgets::Abort();
}

}  // namespace

// ---------------------------------------------------------------- show, locate, close

data::Value TF_ParametrosCusteio::empresaSelecionada() const
{
    // Null when no company can be current. The account searches turn that null into company 0, and
    // done() then leaves the remembered company unchanged.
    if (!Q_Empresa->isOpen() || Q_Empresa->isEmpty()) return Value();
    return Q_Empresa->fieldByName("CODIGO_EMPRESA").value();
}

// The order matters: Q_Empresa must stand on the right row before B_LocalizaClick and the chart of
// accounts read the selection from it.
void TF_ParametrosCusteio::FormShow()
{
    framework::TF_EntryGrid5::FormShow();
    applyRights();

    Q_Empresa->close();
    Q_Empresa->open();

    // The parent of the company the user is connected to comes preselected;
    // a parent company that is nobody's branch is its own choice.
    {
        const Value conectada = session::EmpresaAtual();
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
        // Tried last, so when found it takes precedence over the company derived from the
        // connection.
        if (last.isValid()) Q_Empresa->locate("CODIGO_EMPRESA", {Value(last.toDouble())});
    }
    // The combo is set from the dataset's row, so that what it shows and what the queries use
    // agree.
    cmbEmpresa->setKeyValue(empresaSelecionada());

    B_LocalizaClick();

    Q_DescricaoTipo->close();
    Q_DescricaoTipo->open();
    Q_DescricaoGrupo->close();
    Q_DescricaoGrupo->open();
    pgParametros->setCurrentWidget(tbPeriodo);
    // The tab the user left open last time.
    const int tab = framework::sessionMemory().value(*this, QStringLiteral("aba")).toInt();
    // A missing or unreadable setting converts to 0 and leaves the periods tab in place. The upper
    // bound rejects an index saved when the window had more tabs.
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
    // An edit still open in the groups is posted before anything closes. If that post is refused
    // it throws, and the three lists below stay as they were.
    framework::TF_EntryGrid5::B_LocalizaClick();
    if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();

    MainTable->close();
    // Only the periods take the company as a parameter here; the groups and cost objects are
    // simply read again.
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
    // Formats are put on the fields after each opening. A listed column the query does not return
    // is skipped.
    for (const char *f : kPeriodFigures)
        if (data::Field *field = MainTable->findField(f)) field->setDisplayFormat("#,##0.00");
}

void TF_ParametrosCusteio::pgParametrosChange()
{
    // The buttons are brought up to date before the posts, because a refused post throws and would
    // otherwise leave them matching the previous tab.
    Ativa_Desativa_Botoes();
    if (isEditing(*Q_GrupoRateio)) Q_GrupoRateio->post();
    // A nature chosen but not yet posted would be lost with the tab.
    if (isEditing(*Q_PlanoContas)) Q_PlanoContas->post();
}

// Tells whether the pending edits could be posted. The flag turns true again only on the last
// statement, so an exception in either post leaves it false.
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

// Closing has three stages: commit open cell editors, post pending edits, then remember the tab
// and company. A failure in the first two returns before the base class is called, so the window
// stays open and nothing is remembered.
void TF_ParametrosCusteio::done(int result)
{
    // A refused edit keeps the window open so that the user can correct it.
    for (widgets::GridView *v : {cxGrid2DBTableView1, cxGridDBTableViewPlanoContas}) {
        // Text still in a cell editor has not reached the dataset yet, so it must be committed
        // before postPendingEdits can see it.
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
    // With no company selected the one remembered earlier is kept.
    if (!empresa.isNull()) memory.setValue(*this, QStringLiteral("empresa"), empresa.toFloat());
    framework::TF_EntryGrid5::done(result);
}

// ---------------------------------------------------------------- rights and buttons

void TF_ParametrosCusteio::applyRights()
{
    // Changes typed straight into the grids need the right to change records.
    for (widgets::GridView *v : {cxGridDBTableView1, cxGridDBTableViewPlanoContas}) v->setReadOnly(NO_Update);
    // The buttons depend on the same NO_ flags, which are true when the user lacks the right.
    Ativa_Desativa_Botoes();
}

// Call this after anything that changes the tab, the rights or whether a list has rows. The menu
// items depend on the tab shown; the buttons inside the tabs depend only on their own list and the
// rights.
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
    // Copying needs at least one period to copy from and the right to insert.
    btnCopiar->setEnabled(periods && !NO_Insert);
}

// ---------------------------------------------------------------- periods

void TF_ParametrosCusteio::B_ModPeriodoClick()
{
    if (!MainTable->isOpen() || MainTable->isEmpty()) return;
    // The period is edited as stored now, not as listed a while ago.
    if (MainTable->state() == DatasetState::Browse && !MainTable->updatesPending())
        MainTable->refreshRecord("ID_BASE_CUSTO");
    // Saving in the dialog may also move the start of the unit's open period, which leaves the
    // list out of date. The relist therefore happens on both ways out, since a save may have been
    // committed before a later failure. In the catch it runs under guarded, so that a second error
    // does not replace the one being rethrown.
    try {
        detalheUnidade_->AlteraRegistro(*MainTable);
    } catch (...) {
        if (periodsStale_) widgets::guarded([this] { relistPeriods(); });
        throw;
    }
    if (periodsStale_) relistPeriods();
}

// Reads the periods again and returns to the row the user was on. The key has to be taken before
// the close, while there is still a current row.
void TF_ParametrosCusteio::relistPeriods()
{
    // Cleared before the reopen, so a failure there does not leave the flag set for the next edit.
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
    // On the other tabs a new record is not offered, and the call does nothing.
    if (pgParametros->currentWidget() == tbGrupoRateio) btnAddGruposRateioClick();
}

void TF_ParametrosCusteio::B_AlteraClick()
{
    // Acts on the tab shown; on a tab that is neither of the two, nothing happens.
    if (pgParametros->currentWidget() == tbPeriodo) B_ModPeriodoClick();
    if (pgParametros->currentWidget() == tbGrupoRateio) btnModGruposRateioClick();
}

void TF_ParametrosCusteio::B_ExcluiClick()
{
    if (pgParametros->currentWidget() == tbPeriodo) B_ExcluiPeriodoClick();
    if (pgParametros->currentWidget() == tbGrupoRateio) btnExcGruposRateioClick();
}

// Gives the two grids keyboard equivalents: Enter opens the current record, and Ctrl+Up or
// Ctrl+Down moves a group in the calculation order. Returning true consumes the key, so the grid
// does not act on it too.
bool TF_ParametrosCusteio::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == cxGrid1DBBandedTableView1 || watched == cxGrid2DBTableView1)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The Enter of the numeric keypad arrives with KeypadModifier set. Without masking it out,
        // the comparison with NoModifier would fail for that key.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods == Qt::NoModifier) {
            // Exceptions must not escape from a Qt event handler, and the actions called here
            // throw Abort as a matter of course, hence guarded.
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
    // The key is drawn at insertion because MainTableBeforePost needs it: in SQL, ID_BASE_CUSTO <>
    // NULL matches no row, so the search for another open period would find nothing.
    MainTable->fieldByName("ID_BASE_CUSTO").setFloat(session::ProximoSequencial("KORVA_CST.SQ_BASE_CUSTO"));
}

// Checks the period before it enters the cache and, with the user's consent, records in movimento_
// how the unit's open period has to move. Nothing is written to the other period here; any refusal
// throws and gives up the post.
void TF_ParametrosCusteio::MainTableBeforePost()
{
    // Discards a move agreed in an earlier post whose save never finished.
    movimento_.reset();
    data::Field &inicial = MainTable->fieldByName("DATA_INICIAL");
    data::Field &final = MainTable->fieldByName("DATA_FINAL");
    const Value id = MainTable->fieldByName("ID_BASE_CUSTO").value();
    const Value unidade = MainTable->fieldByName("ID_UNIDADE").value();
    const Value finalNovo = final.value();
    // The final date before this edit. Comparing it with the new one tells reopening (date to
    // null), closing (null to date) and moving apart.
    const Value finalGravado = final.oldValue();

    // 1. A period ends on or after the day it starts.
    if (!finalNovo.isNull() && !inicial.isNull() &&
        inicial.asDateTime().date() > finalNovo.toDateTime().date())
        refuse(QStringLiteral("Atenção! A Data Final não pode ser menor que a Data Inicial do período!"));

    // The unit's open period other than this one, if any.
    auto otherOpenPeriod = [&](Query &q) {
        // The caller owns the query, so it can read the row found once this returns true. The
        // inner joins leave out units without a row in PARAMETROS or UNIDADE. Should several
        // periods be open, the earliest comes first.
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
        // Reached only when a stored final date is being cleared. Another open period in the same
        // unit would make two, so the reopening is refused and the message names its start.
        Query q(MainTable->connection());
        if (otherOpenPeriod(q))
            refuse(QStringLiteral("Atenção! Não é permitido reabrir este período, pois existe o período iniciado em ") +
                   shortDate(q.fieldByName("DATA_INICIAL").value()) + QStringLiteral(" aberto."));
    }

    // 3. A new final date moves the start of the unit's open period with it.
    if (!sameDate(finalNovo, finalGravado)) {
        {
            Query q(MainTable->connection());
            // Sorted by start, so the first row is the nearest later period. If that one already
            // has a final date, this one's may not change: with January to March followed by a
            // closed April to June, the end of March is fixed.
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
        // Clearing the final date moves nothing, and neither does a unit without another open
        // period; in both cases movimento_ stays empty.
        if (!finalNovo.isNull() && otherOpenPeriod(aberto)) {
            // The open period starts the day after this one ends: a final date of 31 March gives 1
            // April. Adding to the day count takes care of month and year ends.
            const DateTime novoInicio{finalNovo.toDateTime().date().days + 1};
            const int answer = widgets::askConfirmation(
                QStringLiteral("A data inicial do próximo período aberto ") +
                shortDate(aberto.fieldByName("DATA_INICIAL").value()) + QStringLiteral(" será alterada para ") +
                widgets::formatDateTime(novoInicio) + QStringLiteral(". Confirma a operação ?"));
            // Any answer but yes gives up the whole post, not just the move, as the two periods
            // would otherwise no longer meet.
            if (answer != widgets::kResultYes) throw widgets::Abort();
            // Written with the period, inside its save's transaction (which
            // opens only now that the answer is in): a failure of the save
            // rolls the move back with it.
            movimento_ = PeriodMove{id, aberto.fieldByName("ID_BASE_CUSTO").value(), unidade,
                                    aberto.fieldByName("DATA_INICIAL").value(), novoInicio};
        }
    }
}

// Carries out the move agreed in MainTableBeforePost, as part of the save. With no move pending it
// does nothing.
void TF_ParametrosCusteio::MainTableBeforeApply()
{
    if (!movimento_) return;
    const PeriodMove m = *movimento_;
    // Only the save of the period that asked moves the other one.
    bool saving = false;
    // Looks for the period that asked for the move among MainTable's rows. If the list no longer
    // holds it, the agreement is stale and is dropped.
    for (int r = 0; r < MainTable->recordCount() && !saving; ++r)
        saving = MainTable->valueAt(r, MainTable->fieldByName("ID_BASE_CUSTO").index()) == m.periodo;
    if (!saving) {
        movimento_.reset();
        return;
    }
    // Still the open period with the start the user was shown, or nothing moves.
    Query upd(MainTable->connection());
    // The WHERE clause repeats what the user was shown: the same start, still no final date. If
    // someone else changed either meanwhile, no row matches, and the exception makes the save fail
    // instead of overwriting their change.
    upd.sql().add("UPDATE KORVA_CST.BASE_CUSTO SET DATA_INICIAL = :data_inicial");
    upd.sql().add(" WHERE ID_BASE_CUSTO = :id_base_custo AND ID_UNIDADE = :id_unidade");
    upd.sql().add("   AND DATA_INICIAL = :inicio_lido AND DATA_FINAL IS NULL");
    upd.param("data_inicial").setValue(Value(m.novoInicio));
    upd.param("id_base_custo").setValue(m.aberto);
    upd.param("id_unidade").setValue(m.unidade);
    upd.param("inicio_lido").setValue(m.inicioLido);
    if (upd.execute() == 0) throw data::RowChangedError();
    // The move is cleared however the transaction ends, but the list is marked stale only after a
    // commit, since a rollback leaves the old start valid. The relist itself waits for
    // B_ModPeriodoClick, when the dialog is done with MainTable. The callback holds this, so the
    // window must outlive the transaction.
    MainTable->connection().onTransactionEnd([this](bool committed) {
        movimento_.reset();
        if (committed) periodsStale_ = true;
    });
}

// ---------------------------------------------------------------- allocation groups

void TF_ParametrosCusteio::btnAddGruposRateioClick()
{
    // The edit in progress is saved first, so that the new record starts from a dataset at rest.
    if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();
    detalheGrupo_->NovoRegistro(*Q_GrupoRateio);
}

void TF_ParametrosCusteio::btnModGruposRateioClick()
{
    if (!Q_GrupoRateio->isOpen() || Q_GrupoRateio->isEmpty()) return;
    if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();
    // Rereads the group as stored before editing it, except while cached changes are still waiting
    // to be written.
    if (!Q_GrupoRateio->updatesPending()) Q_GrupoRateio->refreshRecord("ID_GRUPO_RATEIO");
    detalheGrupo_->AlteraRegistro(*Q_GrupoRateio);
}

void TF_ParametrosCusteio::cxGrid2DBTableView1DblClick()
{
    btnModGruposRateioClick();
}

// Refuses to delete a group that cost objects still use; otherwise the deletion goes on through
// the dialog and is written by Q_GrupoRateioAfterDelete.
void TF_ParametrosCusteio::btnExcGruposRateioClick()
{
    if (!Q_GrupoRateio->isOpen() || Q_GrupoRateio->isEmpty()) return;
    if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();
    // Cost objects of the group would point at nothing.
    Query usados(Q_GrupoRateio->connection());
    usados.sql().add("SELECT COUNT(*) FROM KORVA_GER.OBJETO_CUSTO WHERE ID_GRUPO_RATEIO = :id_grupo_rateio");
    usados.param("id_grupo_rateio").setValue(Q_GrupoRateio->fieldByName("ID_GRUPO_RATEIO").value());
    usados.open();
    // COUNT returns a row even when nothing matches, so the field can be read without an empty
    // check. The value comes as a floating number and is made whole for the comparisons and the
    // message.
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
    // Fills the key and the starting values of a new group. They are only defaults, and the
    // account is left for the user, as Q_GrupoRateioBeforePost requires one.
    Q_GrupoRateio->fieldByName("ID_GRUPO_RATEIO").setFloat(session::ProximoSequencial("KORVA_CST.SQ_GRUPO_RATEIO"));
    Q_GrupoRateio->fieldByName("UNIDADE_MEDIDA").setText("P");
    Q_GrupoRateio->fieldByName("METODO_RATEIO").setText("DF");
    Q_GrupoRateio->fieldByName("SITUACAO").setText("P");
    Q_GrupoRateio->fieldByName("PERCENTUAL_DISTRIBUIR").setFloat(100);
    Query q(Q_GrupoRateio->connection());
    q.sql().add("select max(ordem_calculo) ordem from korva_cst.grupo_rateio g");
    q.open();
    const Value ordem = q.fieldByName("ordem").value();
    // A new group goes last in the calculation: if the highest order is 7 it gets 8. MAX over an
    // empty table gives null, and the first group then gets 1.
    Q_GrupoRateio->fieldByName("ORDEM_CALCULO").setFloat(ordem.isNull() ? 1 : ordem.toFloat() + 1);
}

void TF_ParametrosCusteio::Q_GrupoRateioBeforePost()
{
    // Null and 0 both count as no account. The posts made by moveGroup are checked too, so both
    // groups that change places need an account.
    const data::Field &conta = Q_GrupoRateio->fieldByName("CODIGO_CONTA_CONTABIL");
    if (conta.isNull() || conta.asFloat() == 0) refuse(QStringLiteral("Atenção! Informe a conta contábil!"));
}

void TF_ParametrosCusteio::Q_GrupoRateioAfterPost()
{
    // Normally each post is written at once. While moveGroup is swapping two groups this is held
    // back, so that its two posts are written by a single applyUpdates.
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
    // Opens the account search from the grid cell and hands the choice to the same validation as a
    // typed number.
    if (cxGrid2DBTableView1->isReadOnly() || !Q_GrupoRateio->isOpen() || Q_GrupoRateio->isEmpty()) return;
    if (!framework::F_PesquisaGlobal5) throw data::Error("O diálogo de pesquisa não foi criado.");
    const Value empresa = empresaSelecionada();
    // Limits the search to accounts of the selected company; without a selection it looks under
    // company 0.
    const std::string sql =
        "SELECT CONTA \"Código\", DESCRICAO \"Descrição\", CLASSIFICACAO \"Classificação\""
        " FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = " +
        data::formatNumber(empresa.isNull() ? 0 : empresa.toFloat()) + " ORDER BY CLASSIFICACAO";
    const Value conta = framework::F_PesquisaGlobal5->Open(sql, 1, 2, 3, framework::pgWordSearch, {});
    // Nothing chosen: the row has not been put into edit yet and stays untouched.
    if (conta.isNull()) return;
    // The row must be in edit before the validation, which writes the description and the key into
    // it. CONTA is set last because a failed validation clears it and throws.
    dsGrupoRateio->edit();
    const QString text = QString::fromStdString(data::formatNumber(conta.toFloat()));
    cxGrid2DBTableView1CONTAPropertiesValidate(text);
    Q_GrupoRateio->fieldByName("CONTA").setFloat(conta.toFloat());
}

// Resolves an account number to its description and key for the selected company. Both are stored
// in the row; CODIGO_CONTA_CONTABIL is the one Q_GrupoRateioBeforePost checks.
void TF_ParametrosCusteio::cxGrid2DBTableView1CONTAPropertiesValidate(const QString &conta)
{
    const Value numero = widgets::parseInput(conta, data::FieldType::Float);
    // Blank, unreadable or zero input returns without changing the fields, so the earlier
    // description and key remain.
    if (numero.isNull() || numero.toFloat() == 0) return;
    const Value empresa = empresaSelecionada();
    const auto found = session::BuscaCampos("KORVA_FIS.CONTA_CONTABIL", "DESCRICAO, CODIGO_CONTA_CONTABIL", "CONTA",
                                           "CODIGO_EMPRESA = " +
                                               data::formatNumber(empresa.isNull() ? 0 : empresa.toFloat()),
                                           numero);
    if (!found) {
        widgets::showWarning(QStringLiteral("ATENÇÃO! Conta não cadastrada para essa empresa."));
        // The three fields are cleared together, so that no description or key of a previous
        // account stays beside a number that was not found.
        Q_GrupoRateio->fieldByName("CONTA").clear();
        Q_GrupoRateio->fieldByName("CODIGO_CONTA_CONTABIL").clear();
        Q_GrupoRateio->fieldByName("DESCRICAO_CONTA").clear();
        throw widgets::Abort();
    }
    // The results follow the order of the requested columns: 0 is DESCRICAO, 1 is
    // CODIGO_CONTA_CONTABIL.
    Q_GrupoRateio->fieldByName("DESCRICAO_CONTA").setText((*found)[0].text.toStdString());
    // The key comes back as the database writes numbers, not as a user types them.
    const std::optional<double> chave = data::parseNumber((*found)[1].text.toStdString());
    // A key that cannot be read as a number becomes null, which Q_GrupoRateioBeforePost then
    // refuses.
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

// Swaps ORDEM_CALCULO between the current group and its neighbour in the list. With orders 3 and
// 4, moving the first one later gives it 4 and its neighbour 3; no other group is renumbered.
void TF_ParametrosCusteio::moveGroup(bool earlier)
{
    // Disabled buttons are not enough here, because Ctrl+Up and Ctrl+Down reach this method
    // without them.
    if (NO_Update) {
        widgets::showWarning(QStringLiteral("Usuário sem permissão para alterar registros."));
        throw widgets::Abort();
    }
    if (!Q_GrupoRateio->isOpen() || Q_GrupoRateio->isEmpty()) return;
    // A pending edit is saved on its own first, so that a move refused below
    // does not leave it unwritten in the cache.
    if (isEditing(*Q_GrupoRateio)) Q_GrupoRateio->post();

    // Resets the flag on every way out, including the exceptions thrown below. If it stayed set,
    // Q_GrupoRateioAfterPost would stop writing later edits to the database.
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
    // With equal orders the swap would change nothing, so it is refused before either row is
    // edited.
    if (a == b)
        refuse(earlier ? QStringLiteral("Atenção! Ordem atual igual a anterior!")
                       : QStringLiteral("Atenção! Ordem atual igual a próxima!"));

    // Reading the neighbour moved the cursor, so it has to return to the chosen group for the
    // first write and go to the neighbour again for the second.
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
    // Reopening reads the rows again after the swap. Locating the moved group keeps it current, so
    // repeating the command moves the same group another step.
    q.close();
    q.open();
    q.locate("ID_GRUPO_RATEIO", {id});
}

// ---------------------------------------------------------------- cost objects and accounts

void TF_ParametrosCusteio::Q_ObjetoCustoBeforePost()
{
    // A cost object with children cannot be changed here. Both the edit and the cached change are
    // discarded, so the row goes back to its former values instead of staying in edit.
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
    // Ends a refused edit: warns, discards the edit and the cached change, then throws so that the
    // post does not continue.
    auto undo = [&q](const QString &text) {
        widgets::showWarning(text);
        q.cancel();
        q.cancelUpdates();
        throw widgets::Abort();
    };
    // For an account whose type is not C, an edit is refused only if it changes the nature. The
    // check for children is in the else branch, so it applies to accounts of type C, or when the
    // row is not in Edit state.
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
    // Each accepted change of nature is written at once, with no separate save step.
    Q_PlanoContas->applyUpdates();
}

// ---------------------------------------------------------------- copy

void TF_ParametrosCusteio::btnCopiarClick()
{
    // A group edit still open is posted first; if it is refused, the exception leaves here and the
    // dialog does not open.
    if (Q_GrupoRateio->state() == DatasetState::Edit) Q_GrupoRateio->post();
    // One dialog per use, freed when it closes, also after a failure.
    const std::unique_ptr<TF_ParametrosCusteioCopiar> dialog = std::make_unique<TF_ParametrosCusteioCopiar>(this);
    // Blocks until the dialog closes. Having this window as parent does not conflict with the
    // unique_ptr: a Qt object deleted first removes itself from its parent.
    dialog->exec();
}

}  // namespace korva::costing

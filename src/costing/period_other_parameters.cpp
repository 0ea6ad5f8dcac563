/*
 * Runs the grids of a costing period's market figures, their exceptions per product and per family
 * and group, the ICMS credits and the reference prices. Buttons and cell editors go through
 * helpers that take a Rows bundle, and posting or deleting a row leads to its dataset's After
 * handler, which calls applyUpdates. The two exception datasets are open for one pair of period
 * and market, remembered in exceptionsOf_, and showExceptions moves them when the focused market
 * changes. What they hold has to be settled before they are closed, and the market row has to be
 * stored before exceptions are added under it. openDatasets comes first, as it binds the period to
 * the datasets.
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

// Literals hold UTF-8 bytes, so they go through QString::fromUtf8 before they are shown; otherwise
// the accents depend on how the bytes are converted.
const char *const kInformeMercado = "Informe o Mercado!";
const char *const kProdutoNaoCadastrado = "Produto não cadastrado!";
const char *const kDeleteQuestion = "Deseja excluir o registro?";

// True for a new row as well as a changed one. The pickers ask this first and call edit() only
// when the row is not yet open for writing, so a row being inserted stays an insert.
bool editing(const data::Query &q)
{
    return q.state() == data::DatasetState::Edit || q.state() == data::DatasetState::Insert;
}

// Ends the caller's work by throwing Abort after the message. Being noreturn, it lets callers go
// on as if the test had passed: after "if (!product) refuse(...)" the optional can be
// dereferenced.
[[noreturn]] void refuse(const char *text)
{
    widgets::showError(QString::fromUtf8(text));
    throw widgets::Abort();
}

void setFormats(data::Query &q, std::initializer_list<std::pair<const char *, std::string>> formats)
{
    for (const auto &[field, mask] : formats) q.fieldByName(field).setDisplayFormat(mask);
}

}  // namespace

// ---------------------------------------------------------------- the period

double OtherParameters::periodValue(const char *field) const
{
    return window_->periodValue(field);
}

// Only the mode "CF" turns the per-kilo rates off; another value, an empty one, or a window
// without a MainTable counts as per kilo. The pointer test has to stay first, as it guards the
// field access.
bool OtherParameters::perKg() const
{
    return !window_->MainTable || window_->MainTable->fieldByName("MODO_CUSTO_INDIRETO").asText() != "CF";
}

// Two separate locks, and either one is enough. The handlers ask this themselves because NO_Update
// does not disable the buttons here, and because the lookup buttons inside cells are not among
// those setCalculatedLock switches off.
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
    // Kept out of the loop because unlocking is not enough to enable it: without an ImportaMercado
    // function there is nothing to run.
    btnImportar->setEnabled(!on && static_cast<bool>(ImportaMercado));
}

void OtherParameters::openDatasets()
{
    // The exception datasets are missing from the loop on purpose: opening Q_BaseCustoMercado runs
    // its after-open handler, which loads them for the current market row. The period parameter
    // must therefore be set before open().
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
    // ImportaMercado is a public member that can be set after construction, so the button is
    // judged again at each opening.
    btnImportar->setEnabled(!calculated_ && static_cast<bool>(ImportaMercado));
}

// ---------------------------------------------------------------- the exceptions follow the market

double OtherParameters::currentMarket() const
{
    // Folds "closed", "no rows" and "no market chosen" into 0, which suits a yes-or-no test such
    // as checkMarket. Use marketOfCurrentRow where a row without a market must be told apart from
    // no row.
    if (!Q_BaseCustoMercado->isOpen() || Q_BaseCustoMercado->isEmpty()) return 0;
    return Q_BaseCustoMercado->fieldByName("ID_MERCADO").asFloat();
}

// The two special results act differently in showExceptions: 0.0 opens the exceptions for market
// 0, while nullopt leaves them closed.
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
    // The period is part of the pair, so the same market in another period counts as a change.
    // With period 12 and market 3 the pair is (12, 3); moving to period 13 gives (13, 3) and
    // reopens.
    const std::optional<std::pair<double, double>> wanted =
        market ? std::optional(std::make_pair(period, *market)) : std::nullopt;
    // The pair alone is not enough, because it is recorded before the datasets are opened. If
    // opening Q_ProdutoMercado failed for (12, 3), the pair still matches but the dataset is
    // closed, so the next call tries again instead of returning.
    if (wanted == exceptionsOf_ && Q_ProdutoMercado->isOpen() == wanted.has_value()) return;
    // Must come before the closes and before exceptionsOf_ changes: if a write is refused, the
    // exception leaves here with the old rows still open and still matched to their market.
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

// Forgetting the pair keeps showExceptions from returning early. The datasets are closed here
// without being settled, and settle skips a closed dataset, so a caller that wants pending rows
// written calls settleExceptions first.
void OtherParameters::reloadExceptions()
{
    exceptionsOf_.reset();
    Q_ProdutoMercado->close();
    Q_BaseGrupo->close();
    showExceptions(marketOfCurrentRow());
}

// Returns true on both paths; a refusal travels as an exception out of showExceptions, raised
// while the old market's exceptions are being written.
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
    // Text that does not parse is taken as market 0, which opens the exceptions for that number,
    // unlike empty text, which closes them.
    showExceptions(market.value_or(0));
    return true;
}

// Posting normally writes the row through the after-post handler. The second step is for changes
// that were already waiting, such as a write refused earlier on a row that is no longer being
// edited, which post() would pass over.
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
    // Brings a market just chosen in the open cell into the row; without it the test below would
    // still see the old value or none.
    if (Q_BaseCustoMercado->isOpen()) dsBaseCustoMercado->updateRecord();
    if (currentMarket() == 0) refuse(kInformeMercado);
    settle(markets_);
    // The focus has not moved, but the row's market may have. A new row starts with its exceptions
    // closed, and once its market is chosen and stored this opens them, so that the caller can add
    // to them.
    showExceptions(marketOfCurrentRow());
}

// ---------------------------------------------------------------- rows, alike on every grid

bool OtherParameters::typing(const Rows &rows) const
{
    // A new row's keys, given by its dataset, are no typing.
    return rows.query->isOpen() && editing(*rows.query) && rows.query->modified();
}

// Only an untouched insert is cancelled; a row in edit state is posted even when no field was
// changed. The database write follows in the dataset's after-post handler.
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
        // Hidden columns cannot take the cursor: the market grid carries a hidden id column and
        // the reference grid hidden family and group columns.
        if (!c->isVisible()) continue;
        rows.grid->setFocusedColumn(c);
        break;
    }
}

// Does nothing on an empty grid, so the modify button does not start a new row there.
void OtherParameters::modifyRow(const Rows &rows)
{
    if (readOnly() || !rows.query->isOpen() || rows.query->isEmpty()) return;
    rows.source->edit();
    rows.grid->setFocus(Qt::OtherFocusReason);
}

void OtherParameters::deleteRow(const Rows &rows)
{
    if (readOnly() || !rows.query->isOpen()) return;
    // An empty dataset has nothing to delete, except when its first row is still being inserted;
    // that row can be discarded here.
    if (rows.query->isEmpty() && rows.query->state() != data::DatasetState::Insert) return;
    if (widgets::askConfirmation(QString::fromUtf8(kDeleteQuestion)) != widgets::kResultYes) return;
    rows.query->remove();
}

// Exceptions can go ahead of their market because the add and modify buttons run checkMarket,
// which has already stored the market row they refer to.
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
    // An untouched new row does not count, since typing() needs modified(): pressing an add button
    // and nothing else raises no question. This looks at state only and writes nothing.
    for (const Rows *rows : {&markets_, &groups_, &products_, &references_, &credits_})
        if (typing(*rows) || (rows->query->isOpen() && rows->query->updatesPending())) return true;
    return false;
}

void OtherParameters::dropChanges()
{
    // The exceptions first: dropping a market's change makes them follow it again.
    for (const Rows *rows : {&groups_, &products_, &markets_, &references_, &credits_}) {
        if (!rows->query->isOpen()) continue;
        // Two layers are undone in turn: cancel ends the row still being typed, then cancelUpdates
        // takes back changes that were posted but not yet written.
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
    // Declared after settleExceptions on purpose. If settling throws, no reload takes place and
    // the unwritten exceptions stay in the grid; from here on, each way out reloads them.
    struct Reload {
        OtherParameters *self;
        ~Reload()
        {
            // Runs inside guarded because an exception that escapes a destructor ends the program.
            widgets::guarded([this] { self->reloadExceptions(); });
        }
    } reload{this};
    if (q.isEmpty() && q.state() != data::DatasetState::Insert) return;

    // The exceptions go with the market (the database cascades): the question says how many.
    const bool stored = q.state() != data::DatasetState::Insert && q.updateStatus() != data::UpdateKind::Inserted;
    // The old value is the market as stored, whose exceptions the cascade removes. If the row was
    // stored with market 3 and the user has typed 5 without posting, the count has to be for 3. A
    // row not yet stored gives null.
    const data::Value storedMarket = stored ? q.fieldByName("ID_MERCADO").oldValue() : data::Value();
    const auto count = [&](const char *table) {
        // A row that was never stored has no stored exceptions, so both counts are 0 and the plain
        // question is asked.
        if (storedMarket.isNull()) return 0.0;
        // Uses the connection of q, so that the second count below runs inside the transaction
        // opened on that same connection.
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
    // The counts are named only when there is something to announce. With 3 products and 2 groups
    // the sum is 5 and the text shows both numbers; with 0 and 0 it stays the plain question.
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
        // Recount and deletion share one transaction. If the question announced 3 and 2 and the
        // recount finds 4 and 2, changed becomes true, remove is skipped and the block ends
        // without a commit.
        data::Transaction t(q.connection());
        changed = count("PRODUTO_MERCADO") != products || count("BASE_CUSTO_GRUPO") != groups;
        if (!changed) {
            // The after-delete handler calls applyUpdates, which sends the deletion within this
            // transaction, so commit has to follow remove. If remove throws, commit is not
            // reached.
            q.remove();
            t.commit();
        }
    }
    // Raised after the block so that the transaction has ended before the message waits for the
    // user.
    if (changed)
        refuse("As exceções deste mercado foram alteradas por outro usuário enquanto a exclusão era confirmada. "
               "Nada foi excluído.");
}

void OtherParameters::btnOutrosParametrosAddProdExcecoesClick()
{
    // Asked before checkMarket, not left to addRow, because checkMarket itself writes the market
    // row and a locked period must not be written.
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

// Skips checkMarket, unlike add and modify: the rows on show already belong to a market, so an
// unfinished edit of the market row is left as it is.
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
    // The dialog then starts from stored exceptions, and nothing is left pending when the reload
    // afterwards closes both datasets without settling them.
    settleExceptions();
    auto *dialog = new TF_ParametrosCusteioInfICMS(window_, *Q_BaseCustoMercado);
    // The member is a QPointer, so it turns null by itself when After deletes the dialog.
    F_ParametrosCusteioInfICMS = dialog;
    // Also after an error: the dialog goes and the exceptions show what it wrote.
    struct After {
        OtherParameters *self;
        TF_ParametrosCusteioInfICMS *dialog;
        ~After()
        {
            delete dialog;
            // The reload follows the delete and is guarded for the same reason as in the market
            // deletion: an exception must not leave a destructor.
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
    // Covers a price whose earlier write was refused: its row is no longer being edited, so post()
    // alone would not send it.
    if (Q_BaseCustoReferencia->updatesPending()) Q_BaseCustoReferencia->applyUpdates();
    // False means no prices were written, so the grid keeps its rows and its position.
    if (!ImportaMercado(window_)) return;
    // The grid shows the prices as imported, not the old ones the user could
    // otherwise go on editing.
    Q_BaseCustoReferencia->close();
    // The period parameter is not set again; the one bound in openDatasets still applies.
    Q_BaseCustoReferencia->open();
}

// Has no readOnly test because it only reads and prints, so it also works for a calculated period.
// Report and preview are local objects, so Execute must have finished with them when it returns.
void OtherParameters::b_leiauteImportacaoClick()
{
    q_layout->close();
    q_layout->open();
    ImportLayoutReport ppRelLayout(*q_layout, session::dataBase(), periodValue("ID_BASE_CUSTO"));
    framework::TF_Preview F_Preview(window_);
    F_Preview.Execute(ppRelLayout);
}

// ---------------------------------------------------------------- products, families and groups

std::optional<double> OtherParameters::typedCode(const QString &text) const
{
    // Reads the text with the same symbols the grid uses to display numbers. Text that is not a
    // number gives nullopt, which the validators treat like an unknown code.
    return widgets::parseLocaleNumber(text.toStdString(), widgets::displaySymbols());
}

std::optional<OtherParameters::Product> OtherParameters::productOfCode(const data::Value &code) const
{
    // The key decides whether the product exists; the name comes from a second lookup and may be
    // null for a product that was found.
    const data::Value key = session::BuscaValor("KORVA_VEN.PRODUTO", "SEQUENCIAL_PRODUTO", "CODIGO_PRODUTO", "", code);
    if (key.isNull()) return std::nullopt;
    return Product{key.toFloat(),
                   session::BuscaValor("KORVA_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", code)};
}

// Code, key and name are written together so that they describe one product. The dataset has to be
// in edit or insert state by then.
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
    // Null means the search was left without a choice, and the row is not even put into edit
    // state.
    if (chosen.isNull()) return;
    const std::optional<Product> product = productOfCode(chosen);
    // Checked before edit(), so a refused choice leaves the row as it was.
    if (!product) refuse(kProdutoNaoCadastrado);
    if (!editing(q)) rows.source->edit();
    setProduct(q, chosen.toFloat(), *product);
    // setReferenceGroup writes to Q_BaseCustoReferencia whatever rows were passed, so the flag may
    // be true only together with references_.
    if (reference) setReferenceGroup(chosen.toFloat());
}

void OtherParameters::validateProduct(const Rows &rows, widgets::CellValidation &check, bool reference)
{
    // A refused code changes nothing of the row: the key and the name would
    // no longer belong to the code shown beside them.
    std::optional<Product> product;
    const std::optional<double> code = typedCode(check.text);
    try {
        // A lookup that throws leaves product empty, so a failed query ends as the same cell error
        // as an unknown code instead of leaving the validator.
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
    // The cell text is rebuilt from the parsed number, so the cell shows the code that was stored
    // and not the way it was typed.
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
        .setValue(session::BuscaValor("KORVA_MAT.FAMILIA", "NOME", "CODIGO_FAMILIA", "", chosen));
    // Group codes count only within their family: group 4 of family 2 is not group 4 of family 3.
    // Keeping the old group would pair it with the wrong family.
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
        if (code) name = session::BuscaValor("KORVA_MAT.FAMILIA", "NOME", "CODIGO_FAMILIA", "", data::Value(*code));
    } catch (const std::exception &) {
    }
    if (name.isNull()) {
        check.error = true;
        check.errorText = QStringLiteral("Familia não cadastrada!");
        return;
    }
    Q_BaseGrupo->fieldByName("CODIGO_FAMILIA").setFloat(*code);
    Q_BaseGrupo->fieldByName("NOME_FAMILIA").setValue(name);
    // Happens on each accepted code, even when it equals the family the row already had, so the
    // group must then be chosen again.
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
    // Formatted with formatNumber, not with the cell display format, because it becomes part of
    // the SQL text. The same condition limits the search and the name lookup below, so the name
    // belongs to the group of this family.
    const std::string inFamily = "codigo_familia = " + data::formatNumber(family.toFloat());
    const data::Value chosen = framework::F_PesquisaGlobal5->Open(
        "SELECT codigo_grupo \"Código\", nome \"Nome\" FROM KORVA_MAT.GRUPO WHERE " + inFamily, 1, 1, 3,
        framework::pgWordSearch, "");
    if (chosen.isNull()) return;
    if (!editing(*Q_BaseGrupo)) dsBaseGrupo->edit();
    Q_BaseGrupo->fieldByName("CODIGO_GRUPO").setFloat(chosen.toFloat());
    Q_BaseGrupo->fieldByName("NOME_GRUPO").setValue(session::BuscaValor("KORVA_MAT.GRUPO", "NOME", "CODIGO_GRUPO", inFamily, chosen));
}

void OtherParameters::grdOutrosParametrosGrupoExecoesCODIGO_GRUPOPropertiesValidate(widgets::CellValidation &check)
{
    data::Value name;
    const std::optional<double> code = typedCode(check.text);
    const data::Value family = Q_BaseGrupo->fieldByName("CODIGO_FAMILIA").value();
    try {
        // Without a family no lookup is made, name stays null and the code is refused with the
        // same message as an unknown group.
        if (code && !family.isNull())
            name = session::BuscaValor("KORVA_MAT.GRUPO", "NOME", "CODIGO_GRUPO",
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

// The family and group here come from KORVA_PCP through the product's id_grupo, not from the
// KORVA_MAT codes used by the group exceptions. The joins are inner ones, so a product without a
// group returns no row.
void OtherParameters::setReferenceGroup(double code)
{
    data::Query q(session::dataBase());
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
    // Uses the reload, not showExceptions, because after a reopening the remembered pair may still
    // match although the stored exceptions have changed.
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
    // No market is filled in: the user chooses it in the row. Until then marketOfCurrentRow gives
    // nullopt and the exceptions stay closed.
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
    // Only MOD, CIF and ADMINISTRATIVO follow the period's mode: with "CF" the MOD mask is
    // "#,0.000", otherwise "#,0.000 /Kg". Freight and the export costs keep their "/Kg" in both
    // modes.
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
    // The key is drawn when the row is started, not when it is saved, so a cancelled row leaves
    // its number unused.
    q.fieldByName(key).setFloat(session::ProximoSequencial(sequence));
    q.fieldByName("ID_BASE_CUSTO").setFloat(periodValue("ID_BASE_CUSTO"));
    // currentMarket gives 0 when no market is set; the add buttons call checkMarket first, so the
    // exceptions they start get a real market.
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
    // Credits hang from the period alone, so no market is passed on; the same holds for the
    // reference prices.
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
    // Comes after the bands are expanded, so they are open even when the write is refused and
    // throws.
    Q_BaseCustoReferencia->applyUpdates();
}

void OtherParameters::Q_BaseCustoReferenciaAfterDelete()
{
    Q_BaseCustoReferencia->applyUpdates();
}

}  // namespace korva::costing

/*
 * Asks for a destination and an order category and writes the matching ICMS rates as exceptions
 * for the current row of the caller's markets query. The SQL texts at the top are nested in one
 * another, so a change to the innermost one reaches the statements that decide the kind of
 * exception and those that write it. Confirming checks both fields again, looks for families and
 * groups with mixed ICMS groups, and then writes everything in one transaction. A failed check
 * shows its message and throws widgets::Abort, which is why handlers run inside widgets::guard or
 * widgets::guarded.
 */
#include "costing/icms_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <exception>

#include "data/connection.h"
#include "data/error.h"
#include "framework/lookup_dialog.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/messages.h"

namespace korva::costing {

namespace {

const QColor kNavy(0, 0, 128);

// The products that count for a destination and an order category: sold
// ("D") and in an ICMS group with a rate for both; one row per product,
// with its family, group, ICMS group and rate.
const std::string kQualifying =
    "SELECT VP.SEQUENCIAL_PRODUTO, VP.CODIGO_FAMILIA, VP.CODIGO_GRUPO, VP.SEQUENCIAL_GRUPO_ICMS, I.ALIQUOTA"
    "  FROM KORVA_VEN.V_PRODUTO VP"
    "  JOIN KORVA_VEN.ITEM_GRUPO_ICMS I ON I.SEQUENCIAL_GRUPO_ICMS = VP.SEQUENCIAL_GRUPO_ICMS"
    " WHERE VP.ATIVO = 'D'"
    "   AND I.DESTINO = :DESTINO"
    "   AND I.SEQUENCIAL_CATEGORIA_PEDIDO = :SEQUENCIAL_CATEGORIA_PEDIDO"
    "   AND VP.CODIGO_FAMILIA IS NOT NULL"
    "   AND VP.CODIGO_GRUPO IS NOT NULL";

// Per family and group: "P" when its products fall in more than one ICMS
// group (one exception per product), "F" otherwise (one per family and
// group, with the highest rate).
const std::string kKinds =
    "SELECT Q.CODIGO_FAMILIA, Q.CODIGO_GRUPO, MAX(Q.ALIQUOTA) ALIQUOTA,"
    "       CASE WHEN COUNT(DISTINCT Q.SEQUENCIAL_GRUPO_ICMS) > 1 THEN 'P' ELSE 'F' END TIPO"
    "  FROM (" + kQualifying + ") Q"
    " GROUP BY Q.CODIGO_FAMILIA, Q.CODIGO_GRUPO";

// The products of the families and groups of kind "P", with their highest rate.
const std::string kProductRates =
    "SELECT Q.SEQUENCIAL_PRODUTO, MAX(Q.ALIQUOTA) ALIQUOTA"
    "  FROM (" + kQualifying + ") Q"
    " WHERE (Q.CODIGO_FAMILIA, Q.CODIGO_GRUPO) IN (SELECT K.CODIGO_FAMILIA, K.CODIGO_GRUPO FROM (" + kKinds +
    ") K WHERE K.TIPO = 'P')"
    " GROUP BY Q.SEQUENCIAL_PRODUTO";

// The column names carry no table alias, so this condition suits the DELETE and UPDATE statements,
// where the target table supplies them. The INSERT statements spell the same test out with an
// alias inside NOT EXISTS.
const std::string kOfMarket = "ID_BASE_CUSTO = :ID_BASE_CUSTO AND ID_MERCADO = :ID_MERCADO";

// Runs one statement with the values of the dialog. A parameter for which findParam gives null is
// skipped, so a statement need not use all four names.
void run(data::Connection &db, const std::string &sql, const std::string &destino, double categoria, double baseCusto,
         double mercado)
{
    data::Query q(db);
    q.sql().setText(sql);
    if (data::Param *p = q.findParam("DESTINO")) p->setText(destino);
    if (data::Param *p = q.findParam("SEQUENCIAL_CATEGORIA_PEDIDO")) p->setFloat(categoria);
    if (data::Param *p = q.findParam("ID_BASE_CUSTO")) p->setFloat(baseCusto);
    if (data::Param *p = q.findParam("ID_MERCADO")) p->setFloat(mercado);
    q.execute();
}

// The caption is left empty: the exit handlers fill it with the description of the code in the
// edit beside it. QLabel paints its text in the WindowText colour, hence that palette role.
QLabel *boldNavy(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, kNavy);
    l->setPalette(pal);
    return l;
}

QToolButton *searchButton(QWidget *parent, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(framework::toolIcon(framework::ToolIcon::Search));
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(24, 24);
    b->setAutoRaise(true);
    // Without this a click would take the focus from the edit and set off its exit check on a
    // half-typed code before the search opens.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// Replaces or adds the exceptions of one cost base and market. For example, if family 10, group 3
// has product A in ICMS group 1 at 12 and product B in ICMS group 2 at 18, its kind is "P": the
// row for the family and group goes, and A and B get rows with 12 and 18. If both were in ICMS
// group 1 at 12, the kind would be "F" and a single row for the family and group would hold 12.
void writeIcmsExceptions(data::Connection &db, const std::string &destino, double categoria, double baseCusto,
                         double mercado)
{
    const auto exec = [&](const std::string &sql) { run(db, sql, destino, categoria, baseCusto, mercado); };
    // The statements share one transaction, because the deleted row of a family and group is
    // replaced by product rows written further down; an exception on the way leaves before the
    // commit.
    data::Transaction t(db);
    // A family and group written per product loses its exception per family and group.
    exec("DELETE FROM KORVA_CST.BASE_CUSTO_GRUPO WHERE " + kOfMarket +
         " AND (CODIGO_FAMILIA, CODIGO_GRUPO) IN (SELECT K.CODIGO_FAMILIA, K.CODIGO_GRUPO FROM (" + kKinds +
         ") K WHERE K.TIPO = 'P')");
    // The IN condition repeats the source of the subquery on purpose: without it, products that
    // have no rate there would have ICMS_DEB set to null. Grouping by product in kProductRates
    // ensures that the subquery gives one value for each row.
    exec("UPDATE KORVA_CST.PRODUTO_MERCADO"
         "   SET ICMS_DEB = (SELECT R.ALIQUOTA FROM (" + kProductRates +
         ") R WHERE R.SEQUENCIAL_PRODUTO = PRODUTO_MERCADO.ID_PRODUTO)"
         " WHERE " + kOfMarket + " AND ID_PRODUTO IN (SELECT R.SEQUENCIAL_PRODUTO FROM (" + kProductRates + ") R)");
    // Adds the products the UPDATE could not reach because they had no row yet for this cost base
    // and market. The grouping stays in the inner query, so the key from the sequence is taken per
    // inserted row.
    exec("INSERT INTO KORVA_CST.PRODUTO_MERCADO (ID_PRODUTO_MERCADO, ID_PRODUTO, ID_MERCADO, ICMS_DEB, ID_BASE_CUSTO)"
         " SELECT " + db.dialect().nextValue("KORVA_CST.SQ_PRODUTO_MERCADO") +
         ", R.SEQUENCIAL_PRODUTO, :ID_MERCADO, R.ALIQUOTA, :ID_BASE_CUSTO"
         "  FROM (" + kProductRates + ") R"
         " WHERE NOT EXISTS (SELECT 1 FROM KORVA_CST.PRODUTO_MERCADO PM"
         "                    WHERE PM.ID_BASE_CUSTO = :ID_BASE_CUSTO AND PM.ID_MERCADO = :ID_MERCADO"
         "                      AND PM.ID_PRODUTO = R.SEQUENCIAL_PRODUTO)");
    // The same pair of steps for kind "F", keyed by family and group together: first the rows
    // already there, then the missing ones. The IN condition again keeps rows without a rate from
    // being set to null.
    exec("UPDATE KORVA_CST.BASE_CUSTO_GRUPO"
         "   SET ICMS_DEB = (SELECT K.ALIQUOTA FROM (" + kKinds +
         ") K WHERE K.CODIGO_FAMILIA = BASE_CUSTO_GRUPO.CODIGO_FAMILIA AND K.CODIGO_GRUPO = BASE_CUSTO_GRUPO.CODIGO_GRUPO)"
         " WHERE " + kOfMarket +
         " AND (CODIGO_FAMILIA, CODIGO_GRUPO) IN (SELECT K.CODIGO_FAMILIA, K.CODIGO_GRUPO FROM (" + kKinds +
         ") K WHERE K.TIPO = 'F')");
    // NOT EXISTS looks at cost base, market, family and group, so running the dialog twice with
    // the same input updates the rows of the first run instead of doubling them.
    exec("INSERT INTO KORVA_CST.BASE_CUSTO_GRUPO"
         " (ID_BASE_CUSTO_GRUPO, ID_BASE_CUSTO, ID_MERCADO, CODIGO_FAMILIA, CODIGO_GRUPO, ICMS_DEB)"
         " SELECT " + db.dialect().nextValue("KORVA_CST.SQ_BASE_CUSTO_GRUPO") +
         ", :ID_BASE_CUSTO, :ID_MERCADO, K.CODIGO_FAMILIA, K.CODIGO_GRUPO, K.ALIQUOTA"
         "  FROM (" + kKinds + ") K"
         " WHERE K.TIPO = 'F'"
         "   AND NOT EXISTS (SELECT 1 FROM KORVA_CST.BASE_CUSTO_GRUPO G"
         "                    WHERE G.ID_BASE_CUSTO = :ID_BASE_CUSTO AND G.ID_MERCADO = :ID_MERCADO"
         "                      AND G.CODIGO_FAMILIA = K.CODIGO_FAMILIA AND G.CODIGO_GRUPO = K.CODIGO_GRUPO)");
    t.commit();
}

// The markets query is only kept here; its current row is read when the user confirms. The
// checking query, in contrast, belongs to the dialog and is created on the session's connection.
TF_ParametrosCusteioInfICMS::TF_ParametrosCusteioInfICMS(QWidget *owner, data::Query &markets)
    : TF_Single_Form5(owner), markets_(markets), valida_(std::make_unique<data::Query>(session::dataBase()))
{
    setObjectName(QStringLiteral("F_ParametrosCusteioInfICMS"));
    setWindowTitle(QStringLiteral("Obter Informações de ICMS"));
    // Client area 648 x 202 under the 37-pixel tool bar.
    resize(648, 202 + 37);

    B_Sair->setText(QStringLiteral("&Cancelar"));
    B_Sair->setToolTip(QStringLiteral("Cancelar Obter Informações de ICMS"));
    Sair1->setText(QStringLiteral("&Cancelar"));
    B_Confirmar = addToolButton(QStringLiteral("B_Confirmar"), QStringLiteral("C&onfirmar"),
                                QStringLiteral("Confirmar Obter Informações de ICMS"),
                                framework::toolIcon(framework::ToolIcon::Ok));
    // The button and the menu entry lead to the same handler. It can throw, and Qt does not
    // support exceptions leaving a slot, so both connections go through the guard.
    connect(B_Confirmar, &QToolButton::clicked, this, widgets::guard([this] { B_ConfirmarClick(); }));
    Confirmar1 = PopupMenu3->addAction(QStringLiteral("Confirmar"));
    Confirmar1->setObjectName(QStringLiteral("Confirmar1"));
    connect(Confirmar1, &QAction::triggered, this, widgets::guard([this] { B_ConfirmarClick(); }));

    lblDestino = new QLabel(QStringLiteral("Destino"), clientArea());
    lblDestino->setObjectName(QStringLiteral("lblDestino"));
    edtDestino = new widgets::PlainEdit(clientArea());
    edtDestino->setObjectName(QStringLiteral("edtDestino"));
    edtDestino->setFixedWidth(90);
    // Region codes are upper case: letters are raised as they are typed.
    connect(edtDestino, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited reports typing but not setText, so writing the raised text back does not call
        // this handler again.
        const QString upper = text.toUpper();
        if (upper == text) return;
        // setText puts the cursor at the end; restoring the position lets the user go on typing in
        // the middle of a code.
        const int at = edtDestino->cursorPosition();
        edtDestino->setText(upper);
        edtDestino->setCursorPosition(at);
    });
    edtDestino->onExit = [this](QWidget &) { edtDestinoExit(); };
    // Sends the key presses of the edit through eventFilter, which opens the search on F3.
    edtDestino->installEventFilter(this);
    btnDestino = searchButton(clientArea(), "btnDestino");
    connect(btnDestino, &QToolButton::clicked, this, widgets::guard([this] { btnDestinoClick(); }));
    txtDestino = boldNavy(clientArea(), "txtDestino");

    lblCategoria = new QLabel(QStringLiteral("Categoria"), clientArea());
    lblCategoria->setObjectName(QStringLiteral("lblCategoria"));
    edtCategoria = new framework::TNumEdit(clientArea());
    edtCategoria->setObjectName(QStringLiteral("edtCategoria"));
    edtCategoria->setFixedWidth(90);
    edtCategoria->setDecimals(0);
    edtCategoria->setAlignmentH(Qt::AlignRight);
    edtCategoria->setShowSeparator(true);
    edtCategoria->OnExit = [this](framework::TNumEdit &edit) {
        // Only a move to another control of the dialog is an exit: a search or
        // a message opened over it is not.
        if (!isActiveWindow()) return;
        // Stays false when edtCategoriaExit throws, that is, when the category was not found; the
        // focus then goes back to the edit.
        bool accepted = false;
        widgets::guarded([&] {
            edtCategoriaExit();
            accepted = true;
        });
        if (!accepted) edit.setFocus(Qt::OtherFocusReason);
    };
    edtCategoria->installEventFilter(this);
    btnCategoria = searchButton(clientArea(), "btnCategoria");
    connect(btnCategoria, &QToolButton::clicked, this, widgets::guard([this] { btnCategoriaClick(); }));
    txtCategoria = boldNavy(clientArea(), "txtCategoria");

    ckbCriarExcecao = new QCheckBox(
        QStringLiteral("Criar Exceções por produto caso família e grupo tenha mais de um Grupo de ICMS"), clientArea());
    ckbCriarExcecao->setObjectName(QStringLiteral("ckbCriarExcecao"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    grid->addWidget(lblDestino, 0, 0);
    grid->addWidget(edtDestino, 0, 1);
    grid->addWidget(btnDestino, 0, 2);
    grid->addWidget(txtDestino, 0, 3);
    grid->addWidget(lblCategoria, 1, 0);
    grid->addWidget(edtCategoria, 1, 1);
    grid->addWidget(btnCategoria, 1, 2);
    grid->addWidget(txtCategoria, 1, 3);
    grid->setColumnStretch(3, 1);
    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(16, 18, 16, 12);
    layout->setSpacing(14);
    layout->addLayout(grid);
    layout->addWidget(ckbCriarExcecao);
    layout->addStretch(1);
    // Tab goes from destination to category to the check box; the search buttons take no focus and
    // so are no stops.
    setTabOrder(edtDestino, edtCategoria);
    setTabOrder(edtCategoria, ckbCriarExcecao);

    // A second name for the query that valida_ owns; it must not be deleted through this pointer.
    Q_ValidaFamiliaGrupo = valida_.get();
    Q_ValidaFamiliaGrupo->objectName = "Q_ValidaFamiliaGrupo";
    // Unlike the writing, every qualifying product counts here, with or
    // without a family and group code; empty codes come last, as the ERP's
    // database sorts them.
    Q_ValidaFamiliaGrupo->sql().setText(
        "SELECT V.* FROM ("
        "SELECT DISTINCT TMP.CODIGO_FAMILIA, TMP.FAMILIA NOME_FAMILIA, TMP.CODIGO_GRUPO, TMP.GRUPO NOME_GRUPO,"
        "       COUNT(1) OVER (PARTITION BY TMP.CODIGO_FAMILIA, TMP.CODIGO_GRUPO) QTDE_GRUPO"
        "  FROM (SELECT VP.CODIGO_FAMILIA, VP.FAMILIA, VP.CODIGO_GRUPO, VP.GRUPO, VP.SEQUENCIAL_GRUPO_ICMS"
        "          FROM KORVA_VEN.V_PRODUTO VP"
        "         WHERE VP.ATIVO = 'D'"
        "           AND VP.SEQUENCIAL_GRUPO_ICMS IN (SELECT I.SEQUENCIAL_GRUPO_ICMS FROM KORVA_VEN.ITEM_GRUPO_ICMS I"
        "                                             WHERE I.DESTINO = :DESTINO"
        "                                               AND I.SEQUENCIAL_CATEGORIA_PEDIDO = :SEQUENCIAL_CATEGORIA_PEDIDO)"
        "         GROUP BY VP.CODIGO_FAMILIA, VP.FAMILIA, VP.CODIGO_GRUPO, VP.GRUPO, VP.SEQUENCIAL_GRUPO_ICMS) TMP"
        ") V"
        " ORDER BY CASE WHEN V.CODIGO_FAMILIA IS NULL THEN 1 ELSE 0 END, V.CODIGO_FAMILIA,"
        "          CASE WHEN V.CODIGO_GRUPO IS NULL THEN 1 ELSE 0 END, V.CODIGO_GRUPO");
}

// Defined here, where data::Query is a complete type, as the unique_ptr needs to delete it.
TF_ParametrosCusteioInfICMS::~TF_ParametrosCusteioInfICMS() = default;

// Clears what an earlier showing of the same object left behind, so an old destination or category
// cannot be confirmed by mistake. The focus is set last, on the first field to fill.
void TF_ParametrosCusteioInfICMS::FormShow()
{
    TF_Single_Form5::FormShow();
    edtDestino->clear();
    edtCategoria->setValue(0);
    edtCategoria->clear();
    txtDestino->clear();
    txtCategoria->clear();
    ckbCriarExcecao->setChecked(false);
    edtDestino->setFocus(Qt::OtherFocusReason);
}

bool TF_ParametrosCusteioInfICMS::eventFilter(QObject *watched, QEvent *event)
{
    // F3 is consumed here whether or not the search succeeds, and does not reach the edit. The
    // handlers run guarded because a failed check throws, and an exception must not leave an event
    // filter.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F3) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == edtDestino) widgets::guarded([&] { edtDestinoKeyDown(key); });
        if (watched == edtCategoria) widgets::guarded([&] { edtCategoriaKeyDown(key); });
        return true;
    }
    return TF_Single_Form5::eventFilter(watched, event);
}

void TF_ParametrosCusteioInfICMS::edtDestinoKeyDown(int key)
{
    if (key == Qt::Key_F3) btnDestinoClick();
}

void TF_ParametrosCusteioInfICMS::edtCategoriaKeyDown(int key)
{
    if (key == Qt::Key_F3) btnCategoriaClick();
}

// Does not return: the exception also ends the callers, so a failed check inside edtDestinoExit
// stops B_ConfirmarClick as well. Anything that must be tidied up has to be done before the call.
// A null focus leaves the focus where it is.
void TF_ParametrosCusteioInfICMS::stop(const QString &text, QWidget *focus)
{
    widgets::showError(text);
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    throw widgets::Abort();
}

// ---------------------------------------------------------------- destination and category

void TF_ParametrosCusteioInfICMS::btnDestinoClick()
{
    // The search button takes no focus itself, so the edit gets it first and has it when the
    // lookup closes.
    edtDestino->setFocus(Qt::OtherFocusReason);
    if (!framework::F_PesquisaGlobal5) throw data::Error("the lookup dialog does not exist");
    // The list shows codes trimmed and in upper case, the same form edtDestinoExit compares with,
    // so a chosen code is found again.
    const data::Value chosen = framework::F_PesquisaGlobal5->Open(
        "SELECT UPPER(TRIM(codigo_regiao_uf)) \"Região UF\", descricao \"Descrição\" FROM KORVA_FIS.REGIAO_UF", 1, 2, 3,
        framework::pgWordSearch, "");
    // A null result means nothing was chosen; the field and its description stay as they were.
    if (chosen.isNull()) return;
    edtDestino->setText(QString::fromStdString(chosen.toText()));
    // Setting the text does not leave the field, so the check is called by hand to fill in the
    // description.
    edtDestinoExit();
}

// An empty field is accepted here, so the user can pass through it; B_ConfirmarClick is what
// insists on a value.
void TF_ParametrosCusteioInfICMS::edtDestinoExit()
{
    if (edtDestino->text().isEmpty()) {
        txtDestino->clear();
        return;
    }
    const data::Value description = session::BuscaValor("KORVA_FIS.REGIAO_UF", "DESCRICAO",
                                                       "UPPER(TRIM(codigo_regiao_uf))", "",
                                                       data::Value(edtDestino->text().toStdString()));
    if (description.isNull()) {
        // The old description is cleared first, since nothing after stop runs and it would
        // otherwise stand beside a code it does not belong to.
        txtDestino->clear();
        stop(QStringLiteral("Destino não localizado! Por favor verifique."), nullptr);
    }
    txtDestino->setText(QString::fromStdString(description.toText()));
}

void TF_ParametrosCusteioInfICMS::btnCategoriaClick()
{
    edtCategoria->setFocus(Qt::OtherFocusReason);
    if (!framework::F_PesquisaGlobal5) throw data::Error("the lookup dialog does not exist");
    const data::Value chosen = framework::F_PesquisaGlobal5->Open(
        "SELECT sequencial_categoria_pedido \"Categoria Pedido\", descricao \"Descrição\" "
        "FROM KORVA_VEN.CATEGORIA_PEDIDO WHERE ativa = 1",
        1, 2, 3, framework::pgWordSearch, "");
    if (chosen.isNull()) return;
    edtCategoria->setValue(chosen.toFloat());
    edtCategoriaExit();
}

// Zero or less counts as not filled in and only clears the description, as an empty destination
// does.
void TF_ParametrosCusteioInfICMS::edtCategoriaExit()
{
    const double categoria = edtCategoria->Value();
    if (categoria <= 0) {
        txtCategoria->clear();
        return;
    }
    // The condition on ativa matches the one in the lookup list, so an inactive category cannot be
    // typed in by hand either.
    const data::Value description = session::BuscaValor("KORVA_VEN.CATEGORIA_PEDIDO", "DESCRICAO",
                                                       "SEQUENCIAL_CATEGORIA_PEDIDO", "ativa = 1", data::Value(categoria));
    if (description.isNull()) {
        txtCategoria->clear();
        stop(QStringLiteral("Categoria não localizada! Por favor verifique."), nullptr);
    }
    txtCategoria->setText(QString::fromStdString(description.toText()));
}

// ---------------------------------------------------------------- confirm

void TF_ParametrosCusteioInfICMS::B_ConfirmarClick()
{
    const std::string destino = edtDestino->text().toStdString();
    const double categoria = edtCategoria->Value();
    if (destino.empty()) stop(QStringLiteral("É obrigatório informar um Destino."), edtDestino);
    if (categoria <= 0) stop(QStringLiteral("É obrigatório informar a Categoria."), edtCategoria);
    // Repeated here because a tool button or menu entry can be used while an edit still has the
    // focus, before its exit check has run. An unknown code ends the confirmation at this point.
    edtDestinoExit();
    edtCategoriaExit();

    data::Query &q = *Q_ValidaFamiliaGrupo;
    // The query object is kept between clicks, and a click that ended in stop further down left it
    // open, so it is closed before it gets new parameters.
    q.close();
    q.param("DESTINO").setText(destino);
    q.param("SEQUENCIAL_CATEGORIA_PEDIDO").setFloat(categoria);
    q.open();
    if (q.isEmpty())
        stop(QStringLiteral("Não foi localizado Família e Grupo para o destino e categoria informados. Por favor "
                            "verifique."),
             edtDestino);
    // The first family and group with more than one ICMS group decides: with the check box ticked
    // the search ends and writing goes on, otherwise the message names that pair and nothing is
    // written. With counts 1, 1 and 2 it is the third row. The check box need not be passed on,
    // because writeIcmsExceptions works out the kinds itself, and counts of 1 throughout lead to
    // kind "F".
    for (q.first(); !q.eof(); q.next()) {
        if (q.fieldByName("QTDE_GRUPO").asFloat() <= 1) continue;
        if (ckbCriarExcecao->isChecked()) break;
        const auto text = [&](const char *field) { return QString::fromStdString(q.fieldByName(field).asText()); };
        stop(QStringLiteral("Operação não permitida! Família ") + text("CODIGO_FAMILIA") + QStringLiteral(" - ") +
                 text("NOME_FAMILIA") + QStringLiteral(" e Grupo ") + text("CODIGO_GRUPO") + QStringLiteral(" - ") +
                 text("NOME_GRUPO") + QStringLiteral(" possui produtos com Grupos de ICMS diferentes."),
             edtDestino);
    }
    q.close();

    // isOpen is tested first so that isEmpty is not asked of a closed query. The ids come from the
    // row the markets query stands on at this moment.
    const bool hasRow = markets_.isOpen() && !markets_.isEmpty();
    const double mercado = hasRow ? markets_.fieldByName("ID_MERCADO").asFloat() : 0;
    const double baseCusto = hasRow ? markets_.fieldByName("ID_BASE_CUSTO").asFloat() : 0;
    // A failure is shown and the dialog stays open with its input, so the user can try again;
    // accept is reached only after the write has returned normally.
    try {
        writeIcmsExceptions(session::dataBase(), destino, categoria, baseCusto, mercado);
    } catch (const std::exception &e) {
        widgets::showError(QStringLiteral("Falha ao inserir exceções! Erro: ") + QString::fromUtf8(e.what()));
        return;
    }
    accept();
}

}  // namespace korva::costing

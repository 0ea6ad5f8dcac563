/*
 * Drives the allocation group window and its distribution line window through their real widgets,
 * then checks the message texts, the bound queries and the database. A test opens the main window
 * and runs its steps inside onGroup, which opens one group modally; steps for the line window nest
 * a second whileModal inside the first. Answers to questions are queued before the click that
 * raises them, and the texts collected in messages tell which question or refusal came up. The
 * suite runs once for each backend that test::backends() returns.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <map>

#include "costing/allocation_groups.h"
#include "data/error.h"
#include "groups_fixture.h"
#include "session/routines.h"
#include "widgets/locale_format.h"

using namespace korva;
using costing::TF_ParametrosCusteio;
using costing::TF_ParametrosCusteioDetalhesGrupo;
using costing::TF_ParametrosCusteioDetalhesGrupoDistribuicao;
using data::Value;
using test::Params;

namespace {

// Demo groups: 1 is closed, 5 is pending with lines, 7 is pending without any.
constexpr double kFechado = 1;
// Several SQL texts below spell this key as a literal 5, so changing the constant alone would
// leave their counts on the old group.
constexpr double kPendente = 5;
constexpr double kVazio = 7;

// The captions of units 1 and 2, as the closing refusal and the label beside the unit edit show
// them.
const QString kChapeco = QStringLiteral("COXILHA - UNIDADE CHAPECO");
const QString kConcordia = QStringLiteral("COXILHA - UNIDADE CONCORDIA");

// Adds to the costing context the steps these tests share: opening a group, rewriting its
// distribution by SQL, typing as a user does and picking from a lookup.
class GroupWindows : public test::CostingContext {
protected:
    // Goes through main, so the tests call openMain() before anything that leads here.
    TF_ParametrosCusteioDetalhesGrupo &grupo() { return *main->detalheGrupo(); }

    // Opens the group for change in the group window and runs `steps` there.
    void onGroup(double id, const std::function<void(TF_ParametrosCusteioDetalhesGrupo &)> &steps)
    {
        // AlteraRegistro() below gets the whole query, so the group is chosen by moving the cursor
        // to it first. A failed assert leaves only this helper: no window opens, and the calling
        // test goes on after it.
        ASSERT_TRUE(main->Q_GrupoRateio->locate("ID_GRUPO_RATEIO", {Value(id)}));
        TF_ParametrosCusteioDetalhesGrupo &w = grupo();
        // The last argument opens the window and does not return until it closes, so the steps are
        // handed over beforehand to run while it is open.
        whileModal(
            w,
            [&] {
                activate(w);
                steps(w);
                // Leaving may ask about unsaved changes, so `steps` must have queued the answer by
                // now: No drops the edits, Yes writes them. A failed assert in `steps` returns
                // only from `steps`, and this click still closes the window.
                w.B_Sair->click();
            },
            [&] { w.AlteraRegistro(*main->Q_GrupoRateio); });
    }

    // Replaces a group's distribution: (unit, percentage) lines, each unit's
    // lines on distinct cost objects, keys in the order given.
    void distribute(double group, double target, const std::vector<std::pair<int, double>> &lines)
    {
        // The old lines go first, so that the sums checked on closing come from `lines` alone.
        exec("DELETE FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO WHERE ID_GRUPO_RATEIO = :g", {{"g", Value(group)}});
        // The group is also put back to pending: if an earlier case closed it, the button would
        // offer to reopen it instead of closing it.
        exec("UPDATE KORVA_CST.GRUPO_RATEIO SET PERCENTUAL_DISTRIBUIR = :p, SITUACAO = 'P' WHERE ID_GRUPO_RATEIO = :g",
             {{"p", Value(target)}, {"g", Value(group)}});
        // Ordered by code, so that each run picks the same objects. Which ones they are does not
        // matter, only that a unit does not get one twice.
        data::Query objects(*db);
        objects.sql().setText("SELECT CODIGO_OBJETO_CUSTO FROM KORVA_GER.OBJETO_CUSTO ORDER BY CODIGO_OBJETO_CUSTO");
        objects.open();
        // The next row of `objects` for each unit, starting at 0. For the lines {1, 50}, {1,
        // 49.99}, {2, 99.99} the rows taken are 0, 1 and 0: an object may repeat across units but
        // not within one. A unit can have no more lines than there are cost objects.
        std::map<int, int> used;
        // The first key written is 900001. Each call starts again from here, which works while the
        // same group is rewritten, as its earlier lines are deleted above; a second group in the
        // same database would get the same keys.
        double key = 900000;
        for (const auto &[unit, value] : lines) {
            objects.moveTo(used[unit]++);
            exec("INSERT INTO KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO (ID_GRUPO_RATEIO_DISTRIBUICAO, ID_GRUPO_RATEIO, "
                 "ID_UNIDADE, CODIGO_OBJETO_CUSTO, VALOR_DISTRIBUICAO) VALUES (:k, :g, :u, :o, :v)",
                 {{"k", Value(++key)}, {"g", Value(group)}, {"u", Value(unit)},
                  {"o", objects.field(0).value()}, {"v", Value(value)}});
        }
    }

    // F3 in `edit` opens the lookup: it must list `rows` rows; the one whose
    // first column is `pick` is accepted.
    static void pickWithF3(QWidget *edit, double rows, double pick)
    {
        // Set by the callback, so that a key that opens no lookup fails the test instead of
        // passing with nothing checked.
        bool ran = false;
        // The key press below does not return while the lookup is open. The checks are therefore
        // queued first and run from the event loop that the open lookup keeps going.
        QTimer::singleShot(0, framework::F_PesquisaGlobal5, [&] {
            ran = true;
            framework::TF_PesquisaGlobal5 &p = *framework::F_PesquisaGlobal5;
            data::Query &q = *p.Query();
            EXPECT_EQ(q.recordCount(), static_cast<int>(rows));
            // The code is searched in the first column whatever its name, which lets one helper
            // serve accounts, units and cost objects.
            EXPECT_TRUE(q.locate(q.field(0).name(), {Value(pick)}));
            p.B_OK->click();
        });
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F3);
        EXPECT_TRUE(ran) << "F3 opened no lookup";
    }

    // Reads the database and not the window, so a test sees what was really written: 'P' for
    // pending, 'F' for closed.
    QString situacao(double group)
    {
        return QString::fromStdString(
            scalar("SELECT SITUACAO FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :g", {{"g", Value(group)}})
                .toText());
    }

    // Whether the header and distribution controls accept changes.
    static void expectUnlocked(TF_ParametrosCusteioDetalhesGrupo &w, bool unlocked)
    {
        // The caption names the action on offer, so it is the opposite of the state: an unlocked
        // group can be closed, a locked one reopened.
        EXPECT_EQ(w.btnFechar->text(), unlocked ? QStringLiteral("&Fechar") : QStringLiteral("&Reabrir"));
        EXPECT_EQ(w.edtDescricao->isReadOnly(), !unlocked);
        EXPECT_EQ(w.DBEdit1->isReadOnly(), !unlocked);
        EXPECT_EQ(w.btnConta->isEnabled(), unlocked);
        EXPECT_EQ(w.B_AddPeriodo->isEnabled(), unlocked);
        EXPECT_EQ(w.B_ExcluiPeriodo->isEnabled(), unlocked);
        EXPECT_EQ(w.grdDistribuicao->isEnabled(), unlocked);
        // The order, method and unit of measure are never changed here.
        EXPECT_TRUE(w.edtOrdemCalculo->isReadOnly());
        EXPECT_FALSE(w.cmbMetodoRateio->isEnabled());
        EXPECT_FALSE(w.cmbUnidadeMedida->isEnabled());
    }

    // Types `text` into a bound edit and moves on, as the user does; a
    // refused exit has brought the focus back when this returns.
    static void type(widgets::DbEdit *edit, const QString &text, QWidget *next)
    {
        edit->setFocus();
        // With the old text selected, the first key replaces it. Typing 1 after a refused 98 gives
        // 1 and not 981.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // The move of focus is what makes the edit check its text and hand it to the field; the
        // keys alone would not exercise the exit check.
        next->setFocus();
        // Callers read focusWidget() right after this. A focus return still waiting in the event
        // queue would make them see `next` even though the exit was refused.
        QApplication::processEvents();
    }
};

// %1 takes the unit names joined by a comma and a space, %2 the percentage with a decimal comma,
// as in "99,5 %". The last % has no digit after it, so arg() leaves it in the text.
const QString kDiferente = QStringLiteral("Atenção! A(s) Unidade(s) ( %1 ), estão com os percentuais de distribuição "
                                          "diferente de %2 %");

// Closing is refused when the group has no line, or when a unit that has lines does not add up to
// the group's percentage. Units without lines are not named. The cases reuse one group in one main
// window, each rewriting the lines first.
TEST_P(GroupWindows, ClosingNeedsLinesAndEveryUnitAtExactlyThePercentage)
{
    // In the second case unit 1 has 3 x 33.33 = 99.99 and is named, while unit 2 has 100 and is
    // not. In the fourth, unit 2 has 60 + 40.01 = 100.01. One hundredth either way is refused, yet
    // the tiny drift of a binary sum must still pass, as the last case shows.
    const struct {
        const char *name;
        double target;
        std::vector<std::pair<int, double>> lines;
        QString refusal;  // empty: the group closes
    } cases[] = {
        {"no line", 100, {}, QStringLiteral("ATENÇÃO! Não foi informado a Distribuição! ")},
        {"one unit short", 100, {{1, 33.33}, {1, 33.33}, {1, 33.33}, {2, 100}}, kDiferente.arg(kChapeco, "100")},
        {"two units short, one exact",
         100,
         {{1, 50}, {1, 49.99}, {2, 99.99}, {4, 60}, {4, 40}},
         kDiferente.arg(kChapeco + ", " + kConcordia, "100")},
        {"a unit over", 100, {{1, 100}, {2, 60}, {2, 40.01}}, kDiferente.arg(kConcordia, "100")},
        {"a fractional percentage", 99.5, {{1, 99.5}, {2, 100}}, kDiferente.arg(kConcordia, "99,5")},
        // 10 + 58.02 + 31.98 and 58.23 + 10 + 31.77 miss 100 in binary floating point.
        {"sums that drift in binary", 100, {{1, 10}, {1, 58.02}, {1, 31.98}, {2, 58.23}, {2, 10}, {2, 31.77}}, {}},
    };
    openMain();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        distribute(kPendente, c.target, c.lines);
        // The lines were written behind the main window's back; listing again makes it read the
        // group as it now stands.
        main->B_LocalizaClick();
        // The checks on the first, the last and the number of messages below are about this case
        // alone.
        messages.clear();
        onGroup(kPendente, [&](TF_ParametrosCusteioDetalhesGrupo &w) {
            EXPECT_EQ(w.Q_Distribuicao->recordCount(), static_cast<int>(c.lines.size()));
            // The question comes up inside click(), so its answer has to be waiting before the
            // click.
            messages.answer(widgets::kResultYes);
            w.btnFechar->click();
            // front() needs a list that is not empty, so the steps stop here if no question was
            // asked.
            ASSERT_GE(messages.texts().size(), 1);
            EXPECT_EQ(messages.texts().front(), QStringLiteral("Deseja fechar o Rateio?"));
            if (c.refusal.isEmpty()) {
                // One text means that the question was followed by no refusal; if there was one,
                // the failure prints it.
                EXPECT_EQ(messages.texts().size(), 1) << messages.lastText().toStdString();
                expectUnlocked(w, false);
                EXPECT_EQ(QString::fromStdString(w.MainTable->fieldByName("descricao_situacao").asText()),
                          QStringLiteral("Fechado"));
            } else {
                EXPECT_EQ(messages.lastText(), c.refusal);
                expectUnlocked(w, true);
            }
        });
        EXPECT_TRUE(errors.empty()) << errors.front();
        // The window showed its state above; this checks that the row agrees, and that a refused
        // closing left it pending.
        EXPECT_EQ(situacao(kPendente), c.refusal.isEmpty() ? "F" : "P");
    }
    // Reads the row as the last case left it, so the case that closes the group has to stay at the
    // end of the table.
    EXPECT_EQ(QString::fromStdString(scalar("SELECT USUARIO_FECHAMENTO FROM KORVA_CST.GRUPO_RATEIO "
                                            "WHERE ID_GRUPO_RATEIO = :g",
                                            {{"g", Value(kPendente)}})
                                         .toText()),
              session::UsuarioBanco());
}

// The same button is clicked twice: No must leave both window and row closed, then Yes must unlock
// the window and set the row to pending.
TEST_P(GroupWindows, ReopeningAsksAndUnlocksTheGroup)
{
    openMain();
    onGroup(kFechado, [&](TF_ParametrosCusteioDetalhesGrupo &w) {
        expectUnlocked(w, false);
        messages.answer(widgets::kResultNo);
        w.btnFechar->click();
        EXPECT_EQ(messages.lastText(), QStringLiteral("Deseja reabrir o Rateio?"));
        expectUnlocked(w, false);
        EXPECT_EQ(situacao(kFechado), "F");

        messages.answer(widgets::kResultYes);
        w.btnFechar->click();
        expectUnlocked(w, true);
        EXPECT_EQ(QString::fromStdString(w.MainTable->fieldByName("descricao_situacao").asText()),
                  QStringLiteral("Pendente"));
    });
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(situacao(kFechado), "P");
    // Reopening also empties the closing user, so a pending group does not name someone as having
    // closed it.
    EXPECT_TRUE(scalar("SELECT USUARIO_FECHAMENTO FROM KORVA_CST.GRUPO_RATEIO WHERE ID_GRUPO_RATEIO = :g",
                       {{"g", Value(kFechado)}})
                    .isNull());
    // No answer left over means that both clicks really asked their question.
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_P(GroupWindows, TheAccountMustBeAnAnalyticAccountOfTheParentCompany)
{
    // The dialect writes the function call in the form the backend takes. The function gives 1 for
    // an account with accounts below it (synthetic) and 0 for one without (analytic).
    const std::string filhos =
        db->dialect().callFunction("KORVA_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS", "c.CODIGO_CONTA_CONTABIL");
    // Ends in AND, so each use has to add a condition of its own.
    const std::string ofCompany = "SELECT c.CONTA FROM KORVA_FIS.CONTA_CONTABIL c WHERE c.CODIGO_EMPRESA = 1 AND ";
    const double sintetica = number(ofCompany + filhos + " = 1 ORDER BY c.CLASSIFICACAO");
    const double analitica = number(ofCompany + filhos + " = 0 AND c.CONTA <> 0 ORDER BY c.CLASSIFICACAO");
    // An account of another company only.
    const double alheia = number("SELECT MAX(c.CONTA) + 1 FROM KORVA_FIS.CONTA_CONTABIL c WHERE c.CODIGO_EMPRESA = 1");
    ASSERT_GT(sintetica, 0);
    ASSERT_GT(analitica, 0);

    // The accepted account comes last, which also shows that two refusals in a row do not keep the
    // edit from taking a good value.
    const struct {
        double conta;
        QString refusal;  // empty: accepted
    } cases[] = {
        {sintetica, QStringLiteral("Atenção! Este Conta Contábil não é Analítica!")},
        {alheia, QStringLiteral("ATENÇÃO! Conta não cadastrada para essa empresa.")},
        {analitica, {}},
    };
    openMain();
    onGroup(kPendente, [&](TF_ParametrosCusteioDetalhesGrupo &w) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.conta);
            messages.clear();
            // Format 'f' with no decimals writes the digits in full. The default format keeps six
            // significant digits and would type 1234567 as 1.23457e+06.
            type(w.edtConta, QString::number(c.conta, 'f', 0), w.DBEdit1);
            data::Query &g = *w.MainTable;
            if (c.refusal.isEmpty()) {
                EXPECT_EQ(messages.texts().size(), 0) << messages.lastText().toStdString();
                EXPECT_EQ(QApplication::focusWidget(), w.DBEdit1);
                const Params key = {{"c", Value(c.conta)}};
                // The user types CONTA, but it is CODIGO_CONTA_CONTABIL that identifies the
                // account. The exit check has to look up that key and the description within
                // company 1, as the same query does here.
                EXPECT_EQ(g.fieldByName("CODIGO_CONTA_CONTABIL").asFloat(),
                          number("SELECT CODIGO_CONTA_CONTABIL FROM KORVA_FIS.CONTA_CONTABIL "
                                 "WHERE CODIGO_EMPRESA = 1 AND CONTA = :c",
                                 key));
                EXPECT_EQ(g.fieldByName("DESCRICAO_CONTA").asText(),
                          scalar("SELECT DESCRICAO FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1 AND CONTA = :c",
                                 key)
                              .toText());
            } else {
                EXPECT_EQ(messages.lastText(), c.refusal);
                // The exit is refused: the focus stays, the account fields are emptied.
                EXPECT_EQ(QApplication::focusWidget(), w.edtConta);
                for (const char *f : {"CONTA", "CODIGO_CONTA_CONTABIL", "DESCRICAO_CONTA"})
                    EXPECT_TRUE(g.fieldByName(f).isNull()) << f;
            }
        }
        // Leave without saving.
        messages.answer(widgets::kResultNo);
    });
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// One line passes through an unknown unit, an unknown cost object, a synthetic one and at last a
// good one; the row count must not move before that. The saved line is then deleted, and another
// is changed in the grid.
TEST_P(GroupWindows, DistributionLinesAreCheckedAndWrittenAtOnce)
{
    const std::string filhos =
        db->dialect().callFunction("KORVA_GER.PKG_OBJETO_CUSTO.POSSUI_FILHOS", "o.CODIGO_OBJETO_CUSTO");
    const double sintetico =
        number("SELECT o.CODIGO_OBJETO_CUSTO FROM KORVA_GER.OBJETO_CUSTO o WHERE o.ATIVO = 1 AND " + filhos + " = 1");
    // An analytic object with production lines that group 5 does not yet give unit 1.
    const double objeto = number(
        "SELECT MIN(o.CODIGO_OBJETO_CUSTO) FROM KORVA_GER.OBJETO_CUSTO o "
        "JOIN KORVA_PCP.LINHA_PRODUCAO l ON l.CODIGO_OBJETO_CUSTO = o.CODIGO_OBJETO_CUSTO WHERE o.ATIVO = 1 AND " +
        filhos +
        " = 0 AND NOT EXISTS (SELECT 1 FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO d WHERE d.ID_GRUPO_RATEIO = 5 "
        "AND d.ID_UNIDADE = 1 AND d.CODIGO_OBJETO_CUSTO = o.CODIGO_OBJETO_CUSTO)");
    // One past the highest code, so no cost object can have it.
    const double inexistente = number("SELECT MAX(CODIGO_OBJETO_CUSTO) + 1 FROM KORVA_GER.OBJETO_CUSTO");
    ASSERT_GT(sintetico, 0);
    ASSERT_GT(objeto, 0);
    const Params ofObject = {{"o", Value(objeto)}};
    const double lines = number("SELECT COUNT(*) FROM KORVA_PCP.LINHA_PRODUCAO WHERE CODIGO_OBJETO_CUSTO = :o", ofObject);
    // A function and not a number, because the rows are counted again after each step that might
    // write.
    const auto linesOfGroup = [&] {
        return number("SELECT COUNT(*) FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO WHERE ID_GRUPO_RATEIO = 5");
    };
    const double before = linesOfGroup();
    // Kept outside the steps, because the grid edit is written only when the window closes, after
    // they have returned.
    double changed = 0;

    openMain();
    onGroup(kPendente, [&](TF_ParametrosCusteioDetalhesGrupo &w) {
        TF_ParametrosCusteioDetalhesGrupoDistribuicao &d = *w.F_ParametrosCusteioDetalhesGrupoDistribuicao;
        whileModal(
            d,
            [&] {
                activate(d);
                data::Query &line = *d.MainTable;
                // The new line already belongs to the open group before anything is typed.
                EXPECT_EQ(line.fieldByName("ID_GRUPO_RATEIO").asFloat(), kPendente);

                type(d.edtEmpresa, "98", d.edtObjetoCusto);
                EXPECT_EQ(messages.lastText(), QStringLiteral("Empresa não cadastrada no Sistema!"));
                EXPECT_EQ(QApplication::focusWidget(), d.edtEmpresa);
                type(d.edtEmpresa, "1", d.edtObjetoCusto);
                EXPECT_EQ(d.txtEmpresa->text(), kChapeco);

                // A code that names no cost object: a warning, the code stays,
                // and only production lines of that code are listed (none).
                messages.clear();
                type(d.edtObjetoCusto, QString::number(inexistente, 'f', 0), d.edtPercentual);
                EXPECT_EQ(messages.lastText(), QStringLiteral("Objeto de Custo inválido ou não cadastrado."));
                EXPECT_EQ(line.fieldByName("CODIGO_OBJETO_CUSTO").asFloat(), inexistente);
                EXPECT_TRUE(d.Q_Linhas->isOpen());
                EXPECT_EQ(d.Q_Linhas->recordCount(), 0);
                // Such a line is never saved: it would not be listed, yet count when closing.
                type(d.edtPercentual, "12,5", d.edtEmpresa);
                messages.clear();
                d.B_Grava->click();
                EXPECT_TRUE(d.isVisible());
                EXPECT_EQ(messages.lastText(), QStringLiteral("Objeto de Custo inválido ou não cadastrado."));
                EXPECT_EQ(linesOfGroup(), before);

                // Unlike an unknown code, a synthetic object is refused at the exit itself: the
                // focus comes back and no description is filled in.
                type(d.edtObjetoCusto, QString::number(sintetico, 'f', 0), d.edtPercentual);
                EXPECT_EQ(messages.lastText(), QStringLiteral("Atenção! Este Objeto de Custo não é Analítico!"));
                EXPECT_EQ(QApplication::focusWidget(), d.edtObjetoCusto);
                EXPECT_TRUE(line.fieldByName("DESCRICAO").isNull());

                messages.clear();
                type(d.edtObjetoCusto, QString::number(objeto, 'f', 0), d.edtPercentual);
                EXPECT_EQ(messages.texts().size(), 0) << messages.lastText().toStdString();
                EXPECT_EQ(line.fieldByName("DESCRICAO").asText(),
                          scalar("SELECT DESCRICAO FROM KORVA_GER.OBJETO_CUSTO WHERE CODIGO_OBJETO_CUSTO = :o", ofObject)
                              .toText());
                // The lines listed follow the object typed, so their number must match the count
                // read from the table at the start.
                EXPECT_EQ(d.Q_Linhas->recordCount(), static_cast<int>(lines));

                type(d.edtPercentual, "12,5", d.edtEmpresa);
                // This click must save the line and also close the window, as no later step does
                // so.
                d.B_Grava->click();
            },
            [&] { w.B_AddPeriodo->click(); });

        // Saved by the line window and listed again, summed under its unit.
        EXPECT_EQ(linesOfGroup(), before + 1);
        EXPECT_EQ(number("SELECT VALOR_DISTRIBUICAO FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO WHERE ID_GRUPO_RATEIO = 5 "
                         "AND ID_UNIDADE = 1 AND CODIGO_OBJETO_CUSTO = :o",
                         ofObject),
                  12.5);
        // Besides finding the new line, this leaves the cursor on it, and the delete button below
        // acts on the current row.
        ASSERT_TRUE(w.Q_Distribuicao->locate("CODIGO_OBJETO_CUSTO;ID_UNIDADE", {Value(objeto), Value(1)}));
        // The footer is compared with the sum the database gives, written in the same format, so
        // the test does not depend on the demo percentages.
        const double total = number("SELECT SUM(VALOR_DISTRIBUICAO) FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO "
                                    "WHERE ID_GRUPO_RATEIO = 5");
        EXPECT_EQ(w.grdDistribuicao->footerText(w.grdDistribuicaoVALOR_DISTRIBUICAO),
                  widgets::formatNumber(total, QStringLiteral("#,##0.00 %")));

        // A line deleted after the question is gone from the database.
        messages.answer(widgets::kResultYes);
        w.B_ExcluiPeriodo->click();
        // Back at the first count, so exactly one line was deleted.
        EXPECT_EQ(linesOfGroup(), before);

        // A percentage typed in the grid and the window closed with the cell
        // still open: the close question decides, and "Yes" writes it.
        messages.answer(widgets::kResultYes);
        // The deletion moved the cursor. Going to the first row settles which line is edited, and
        // its key is kept to read it back.
        w.Q_Distribuicao->first();
        changed = w.Q_Distribuicao->fieldByName("ID_GRUPO_RATEIO_DISTRIBUICAO").asFloat();
        w.grdDistribuicao->setFocus();
        w.grdDistribuicao->setFocusedColumn(w.grdDistribuicaoVALOR_DISTRIBUICAO);
        ASSERT_TRUE(w.grdDistribuicao->editFocusedCell());
        auto *cell = qobject_cast<QLineEdit *>(w.grdDistribuicao->openEditor());
        ASSERT_NE(cell, nullptr);
        cell->selectAll();
        // No Enter and no change of focus follows, so the text is still only in the cell editor
        // when the steps end and the window is told to close.
        QTest::keyClicks(cell, "7,25");
    });
    EXPECT_EQ(number("SELECT VALOR_DISTRIBUICAO FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO "
                     "WHERE ID_GRUPO_RATEIO_DISTRIBUICAO = :k",
                     {{"k", Value(changed)}}),
              7.25);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Another session changes the line after this window has read it. Saving must notice that the row
// is no longer as it was read, and the other user's value must survive.
TEST_P(GroupWindows, ADistributionLineChangedByAnotherUserIsRefusedNotOverwritten)
{
    openMain();
    double line = 0;
    onGroup(kPendente, [&](TF_ParametrosCusteioDetalhesGrupo &w) {
        data::Query &q = *w.Q_Distribuicao;
        ASSERT_FALSE(q.isEmpty());
        q.first();
        line = q.fieldByName("ID_GRUPO_RATEIO_DISTRIBUICAO").asFloat();
        // The order matters: the query already holds the old value, so its later edit starts from
        // a row that is out of date.
        execElsewhere("UPDATE KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO SET VALOR_DISTRIBUICAO = 33.5 "
                      "WHERE ID_GRUPO_RATEIO_DISTRIBUICAO = :k",
                      {{"k", Value(line)}});
        q.edit();
        q.fieldByName("VALOR_DISTRIBUICAO").setFloat(12);
        // post() is called directly and not through a button, so the error reaches the test
        // instead of ending as a message.
        EXPECT_THROW(q.post(), data::RowChangedError);
        // The refused change stays pending in the query. Leaving the window therefore asks about
        // it, and the No queued next drops it.
        EXPECT_TRUE(q.updatesPending());
        messages.answer(widgets::kResultNo);
    });
    EXPECT_EQ(number("SELECT VALOR_DISTRIBUICAO FROM KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO "
                     "WHERE ID_GRUPO_RATEIO_DISTRIBUICAO = :k",
                     {{"k", Value(line)}}),
              33.5);
}

// The lookups offer what the checks accept, and a pick fills the row as typing does.
TEST_P(GroupWindows, LookupsOfferTheAccountsUnitsAndCostObjectsTheChecksAccept)
{
    const data::Dialect &dialect = db->dialect();
    const std::string contaAnalitica = " FROM KORVA_FIS.CONTA_CONTABIL c WHERE c.CODIGO_EMPRESA = 1 AND " +
                                       dialect.callFunction("KORVA_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS",
                                                            "c.CODIGO_CONTA_CONTABIL") +
                                       " = 0";
    // The count and the account to pick come from the same condition, so the account is sure to be
    // among the rows counted.
    const double contas = number("SELECT COUNT(*)" + contaAnalitica);
    const double conta = number("SELECT MAX(c.CONTA)" + contaAnalitica);
    const double unidades = number("SELECT COUNT(*) FROM KORVA_CST.UNIDADE u JOIN KORVA_FIS.EMPRESA e "
                                   "ON e.CODIGO_EMPRESA = u.ID_UNIDADE");
    const std::string objetoAnalitico =
        " FROM KORVA_GER.OBJETO_CUSTO o WHERE o.ATIVO = 1 AND " +
        dialect.callFunction("KORVA_GER.PKG_OBJETO_CUSTO.POSSUI_FILHOS", "o.CODIGO_OBJETO_CUSTO") + " = 0";
    const double objetos = number("SELECT COUNT(*)" + objetoAnalitico);
    const double objeto = number("SELECT MIN(o.CODIGO_OBJETO_CUSTO)" + objetoAnalitico);
    ASSERT_GT(contas, 0);
    ASSERT_LT(objetos, number("SELECT COUNT(*) FROM KORVA_GER.OBJETO_CUSTO")) << "the filter must leave some out";

    openMain();
    onGroup(kPendente, [&](TF_ParametrosCusteioDetalhesGrupo &w) {
        // The helper compares the number of rows too, so a lookup that offers a synthetic account
        // fails just as one that leaves out an analytic one.
        pickWithF3(w.edtConta, contas, conta);
        EXPECT_EQ(w.MainTable->fieldByName("CONTA").asFloat(), conta);
        EXPECT_EQ(w.MainTable->fieldByName("CODIGO_CONTA_CONTABIL").asFloat(),
                  number("SELECT CODIGO_CONTA_CONTABIL FROM KORVA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1 AND "
                         "CONTA = :c",
                         {{"c", Value(conta)}}));

        TF_ParametrosCusteioDetalhesGrupoDistribuicao &d = *w.F_ParametrosCusteioDetalhesGrupoDistribuicao;
        whileModal(
            d,
            [&] {
                activate(d);
                // A pick has to do what typing does: set the field and also refresh the caption
                // beside it.
                pickWithF3(d.edtEmpresa, unidades, 2);
                EXPECT_EQ(d.MainTable->fieldByName("ID_UNIDADE").asFloat(), 2);
                EXPECT_EQ(d.txtEmpresa->text(), kConcordia);
                pickWithF3(d.edtObjetoCusto, objetos, objeto);
                EXPECT_EQ(d.MainTable->fieldByName("CODIGO_OBJETO_CUSTO").asFloat(), objeto);
                EXPECT_FALSE(d.MainTable->fieldByName("DESCRICAO").isNull());
                EXPECT_TRUE(d.Q_Linhas->isOpen());
                messages.answer(widgets::kResultNo);  // leave the line unsaved
                d.B_Sair->click();
            },
            [&] { w.B_AddPeriodo->click(); });
    });
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The one answer queued, the No for the line window, was asked for, so the unsaved line was
    // noticed.
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // Adding a line wrote the group first, with the account picked.
    EXPECT_EQ(number("SELECT c.CONTA FROM KORVA_CST.GRUPO_RATEIO g JOIN KORVA_FIS.CONTA_CONTABIL c "
                     "ON c.CODIGO_CONTA_CONTABIL = g.CODIGO_CONTA_CONTABIL WHERE g.ID_GRUPO_RATEIO = 5"),
              conta);
}

// Runs the tests above on each backend, with BackendName() telling the runs apart in the test
// names.
INSTANTIATE_TEST_SUITE_P(Backends, GroupWindows, ::testing::ValuesIn(test::backends()), test::BackendName());

}  // namespace

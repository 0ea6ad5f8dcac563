// The import of reference prices: every row checked before anything is
// written, a summary before the writing, and one transaction for the writing.

#include <QApplication>
#include <QTimer>

#include <xlsxwriter.h>

#include <cmath>
#include <fstream>
#include <map>
#include <variant>

#include "costing/market_import.h"
#include "costing/period_details.h"
#include "costing/period_other_parameters.h"
#include "data/error.h"
#include "groups_fixture.h"
#include "spreadsheet/sheet_builder.h"
#include "support/temp_dir.h"

using namespace korva;
using costing::ImportMode;
using costing::ImportPlan;
using costing::TF_ParametroCustoImportacaoMercado;
using costing::TF_ResumoImportacaoMercado;
using data::Value;

namespace {

// A cell of a test sheet.
struct Blank {};
// The error text gets a type of its own so that the variant can tell "#N/A" the error from "#N/A"
// typed as text; as a bare const char * it would reach addText.
struct Err {
    const char *text;
};
// A cell that is there but whose value is not known. The check has to report it as unreadable,
// which is different from the silence or the "vazio" a Blank gets.
struct Unknown {};
using Cell = std::variant<Blank, double, const char *, bool, Err, Unknown>;
using Rows = std::vector<std::vector<Cell>>;

// Builds the sheet in memory, so the checks need no file. Rows and columns count from 0 here,
// while the problems name them as a spreadsheet does: r = 1, c = 2 is reported as C2.
spreadsheet::Sheet sheetOf(const Rows &rows)
{
    spreadsheet::SheetBuilder b;
    for (std::uint32_t r = 0; r < rows.size(); ++r)
        for (std::uint32_t c = 0; c < rows[r].size(); ++c) {
            // The variant holds one alternative, so at most one of the tests below matches. A
            // Blank matches none and adds no cell at all. Numbers in the tables are written as
            // 123.0, because a plain int does not choose double by itself.
            const Cell &cell = rows[r][c];
            if (const double *n = std::get_if<double>(&cell)) b.addNumber(r, c, *n);
            if (const char *const *t = std::get_if<const char *>(&cell)) b.addText(r, c, *t);
            if (const bool *v = std::get_if<bool>(&cell)) b.addBoolean(r, c, *v);
            if (const Err *e = std::get_if<Err>(&cell)) b.addError(r, c, e->text);
            if (std::holds_alternative<Unknown>(cell)) b.addUnknown(r, c, spreadsheet::UnknownValue::Formula);
        }
    return b.finish("precos.xlsx");
}

// Takes sheet row 1, so data starts at row 2. The check does not count it in rowsRead.
const std::vector<Cell> kTitles = {"Código do Produto", "Descrição do Produto", "Valor Referência"};

// ---------------------------------------------------------------- the check, without a database

TEST(PriceListCheck, EveryProblemIsListedWithItsRowAndNothingIsGuessed)
{
    // The two maps are joined by the product's key: products leads from the code in the sheet to
    // the key, current from the key to the price the period has now. Codes and keys are in
    // separate ranges, so a mix-up of the two cannot pass unnoticed.
    costing::ImportContext context;
    context.products = {{123, 1001}, {124, 1002}, {125, 1003}, {126, 1004}, {127, 1005}};
    // Keys 1009 and 1010 belong to no listed product, so overwriting removes them. The nullopt is
    // a price row without a price, and it still counts as a row to remove.
    context.current = {{1001, 10.0}, {1002, 20.0}, {1009, 5.0}, {1010, std::nullopt}};
    const struct {
        std::vector<Cell> row;
        const char *cell;  // where the problem is; empty when the row is fine
        // True for a problem that blocks the import, false for a warning that leaves the rest of
        // the list usable.
        bool error;
        // A fragment the message must contain; the full wording is compared for one message only,
        // further down.
        const char *says;
    } cases[] = {
        {{123.0, "PERNIL", 10.0}, "", false, ""},                    // unchanged
        {{"00124", "PALETA", 21.5}, "", false, ""},                  // a code written as text
        {{125.0, "LOMBO", 0.0}, "", false, ""},                      // a price of 0 is a price
        {{Blank{}, "SEM CODIGO", 3.0}, "", false, ""},               // skipped without a word
        {{0.0, "CODIGO ZERO", 3.0}, "", false, ""},                  // the same
        {{"Total", Blank{}, 999.0}, "A", false, "não é um número"},  // a note under the list: a warning
        {{126.0, "COSTELA", Blank{}}, "C", true, "vazio"},
        {{126.0, "COSTELA", "doze"}, "C", true, "não é um número"},
        {{126.0, "COSTELA", Err{"#N/A"}}, "C", true, "#N/A"},
        {{126.0, "COSTELA", -1.0}, "C", true, "negativo"},
        {{126.0, "COSTELA", true}, "C", true, "não é um número"},
        {{126.0, "COSTELA", Unknown{}}, "C", true, "não pode ser lido"},
        {{126.5, "COSTELA", 1.0}, "A", true, "não é um número inteiro"},
        {{Err{"#REF!"}, "COSTELA", 1.0}, "A", true, "não é um número"},
        {{999.0, "INEXISTENTE", 1.0}, "A", true, "não cadastrado no sistema"},
        {{123.0, "PERNIL DE NOVO", 10.0}, "A", false, "já está na linha 2"},  // the same price twice
        {{"124", "PALETA DE NOVO", 22.0}, "A", true, "já está na linha 3"},   // two prices for one product
        {{127.0, "BACON", 7.25}, "", false, ""},                               // new
    };
    Rows rows = {kTitles};
    for (const auto &c : cases) rows.push_back(c.row);
    const ImportPlan plan = checkPriceList(sheetOf(rows), context, ImportMode::Sobrepor);

    // Counts all 18 rows under the title, including the two skipped silently and the one that is
    // only a note.
    EXPECT_EQ(plan.rowsRead, static_cast<int>(std::size(cases)));
    // Pointers into plan.problems; they stay valid because the plan is const and lives to the end
    // of the test.
    std::vector<const costing::ImportProblem *> problems;
    for (const auto &p : plan.problems) problems.push_back(&p);
    // Walks the problems in step with the cases, which requires them to be listed in row order.
    // Only a case that expects a problem takes one, so a missing or surplus problem shifts the
    // following ones and shows as a wrong row.
    std::size_t next = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        // Case 0 lies just below the title, in row 2. The unknown code 999 is case 14, hence row
        // 16 and cell A16.
        const int row = static_cast<int>(i) + 2;
        SCOPED_TRACE("row " + std::to_string(row));
        if (!*c.cell) continue;
        // Has to be fatal: the next line would index past the end if the check found too few
        // problems.
        ASSERT_LT(next, problems.size());
        const costing::ImportProblem &p = *problems[next++];
        EXPECT_EQ(p.row, row);
        EXPECT_EQ(p.cell, std::string(c.cell) + std::to_string(row));
        EXPECT_EQ(p.error, c.error);
        EXPECT_NE(p.text.find(c.says), std::string::npos) << p.text;
    }
    // Catches surplus problems after the last expected one, which the loop would not reach.
    EXPECT_EQ(next, problems.size()) << "problems nobody expected";
    // Index 9 is the tenth problem: the "Total" warning, eight errors in rows 8 to 15, then code
    // 999 in row 16.
    EXPECT_EQ(problems[9]->text, "Produto da linha 16 não cadastrado no sistema! Verifique!");
    EXPECT_TRUE(plan.hasErrors());

    // Pairs of key and price, compared in order. Key 1004 is missing because each row of code 126
    // had an error, and 1002 keeps 21.5 from row 3, not the conflicting 22.0 from row 18. The good
    // prices are collected even though the plan has errors.
    EXPECT_EQ(plan.prices, (std::vector<std::pair<double, double>>{{1001, 10.0}, {1002, 21.5}, {1003, 0.0}, {1005, 7.25}}));
    // Key 1001 has 10.0 on both sides; its repeat in row 17 is not counted again.
    EXPECT_EQ(plan.unchanged, 1);
    // Key 1002 goes from 20.0 to 21.5.
    EXPECT_EQ(plan.changed, 1);
    // Keys 1003 and 1005 have no current price. The 0.0 of 1003 counts as a new price like any
    // other.
    EXPECT_EQ(plan.added, 2);
    EXPECT_EQ(plan.removed, 2) << "the period's other prices, the empty one included";
    // Only the changed price is here: the added ones have no old price to compare with. Fatal,
    // since element 0 is read next.
    ASSERT_EQ(plan.largestChanges.size(), 1u);
    // (21.5 - 20.0) / 20.0 is 7.5 percent; the tolerance absorbs floating-point rounding.
    EXPECT_NEAR(plan.largestChanges[0].percent(), 7.5, 1e-9);

    // The problems as a .csv the user can open.
    const std::string csv = TF_ResumoImportacaoMercado::problemsCsv(plan);
    // The text must begin directly with the titles, with nothing in front of them, and lines end
    // in CR LF.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Linha;Célula;Tipo;Problema");
    EXPECT_NE(csv.find("16;A16;Erro;Produto da linha 16 não cadastrado no sistema! Verifique!\r\n"), std::string::npos);
}

// A list without rows is valid, not an error. What it does depends on the mode: overwriting would
// remove both current prices, updating removes none.
TEST(PriceListCheck, ATitleOnlySheetAndACancelledCheck)
{
    costing::ImportContext context;
    context.products = {{1, 11}};
    context.current = {{11, 1.0}, {12, 2.0}};
    const ImportPlan empty = checkPriceList(sheetOf({kTitles}), context, ImportMode::Sobrepor);
    EXPECT_EQ(empty.rowsRead, 0);
    EXPECT_TRUE(empty.prices.empty());
    EXPECT_FALSE(empty.hasErrors());
    EXPECT_EQ(empty.removed, 2);
    EXPECT_EQ(checkPriceList(sheetOf({kTitles}), context, ImportMode::Atualizar).removed, 0);

    Rows many = {kTitles};
    for (int i = 0; i < 5000; ++i) many.push_back({1.0, "X", 1.0});
    // Set before the check starts, so the outcome does not hang on timing. The many rows leave
    // room for a check that looks at the flag only now and then.
    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(checkPriceList(sheetOf(many), context, ImportMode::Atualizar, &cancel).cancelled);
}

// Read on its own thread while the products are read: the same plan as a
// check made after both; nothing checked without them; a sheet that cannot
// be read is an error whatever was handed over.
TEST(PriceListCheck, TheSheetIsReadBesideTheCallerAndCheckedOnceTheProductsAreIn)
{
    // Declared first and so destroyed last: the check at the end of the test has stopped its
    // reader before the directory goes away.
    test::TempDir dir;
    const std::string path = (dir.path() / "precos.csv").string();
    {
        // Binary, so that the CR LF pairs are written as they stand on every platform. The inner
        // scope closes the stream, and the file is complete before a reader opens it.
        std::ofstream out(path, std::ios::binary);
        // Semicolons separate the cells and the comma is the decimal sign: "10,5" must be read as
        // 10.5. Code 9 is in no product and becomes the one problem, in row 4.
        out << "Codigo;Descricao;Valor\r\n1;Pernil;10,5\r\n2;Lombo;7\r\n9;Costela;3\r\n";
    }
    costing::ImportContext context;
    context.products = {{1, 11}, {2, 12}};
    context.current = {{11, 10.5}, {13, 1.0}};

    {
        costing::PriceListCheck check(path, ImportMode::Sobrepor);
        // The products may arrive after the reading has begun; result() then waits for the
        // finished plan.
        check.supply(context);
        const ImportPlan plan = check.result();
        EXPECT_TRUE(check.done());
        EXPECT_EQ(check.rowsTotal(), 3);
        EXPECT_FALSE(plan.cancelled);
        EXPECT_EQ(plan.rowsRead, 3);
        EXPECT_EQ(plan.prices, (std::vector<std::pair<double, double>>{{11, 10.5}, {12, 7}}));
        // Product 11 keeps its 10.5, 12 has no price yet, and 13 is priced in the period but not
        // listed, which gives one unchanged, one added and one removed.
        EXPECT_EQ(plan.unchanged, 1);
        EXPECT_EQ(plan.added, 1);
        EXPECT_EQ(plan.removed, 1);
        ASSERT_EQ(plan.problems.size(), 1u);
        EXPECT_EQ(plan.problems[0].row, 4);
    }
    {
        costing::PriceListCheck check(path, ImportMode::Sobrepor);
        // Called in place of supply(): result() then returns a plan marked cancelled.
        check.abandon();
        EXPECT_TRUE(check.result().cancelled);
    }
    {
        costing::PriceListCheck check((dir.path() / "sumiu.xlsx").string(), ImportMode::Atualizar);
        check.supply(context);
        // The failure belongs to the reading, but it surfaces here, in the thread that asks for
        // the result.
        EXPECT_THROW(check.result(), spreadsheet::ReadError);
    }
    // Left without its products: the destructor stops the reader and waits for it.
    costing::PriceListCheck left(path, ImportMode::Atualizar);
}

// ---------------------------------------------------------------- the dialog, on both backends

class MarketImport : public test::CostingContext {
protected:
    // Picks the period to import into, sorts the products by whether it has a price for them, and
    // leaves the main window on that period. A fatal failure here keeps the test body from
    // running, so the tests may index the two lists freely.
    void SetUp() override
    {
        CostingContext::SetUp();
        period = number("SELECT MAX(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1 "
                        "AND DATA_FINAL IS NOT NULL");
        data::Query q(*db);
        // The period is tested in the join and not in a WHERE clause. There it would drop the
        // products without a price, and those are the ones `outside` needs.
        q.sql().setText("SELECT p.CODIGO_PRODUTO, p.SEQUENCIAL_PRODUTO, r.PRECO_UNITARIO FROM KORVA_VEN.PRODUTO p "
                        "LEFT JOIN KORVA_CST.BASE_CUSTO_REFERENCIA r ON r.ID_PRODUTO = p.SEQUENCIAL_PRODUTO "
                        "AND r.ID_BASE_CUSTO = :id ORDER BY p.SEQUENCIAL_PRODUTO");
        q.param("id").setFloat(period);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const Product p{q.field(0).asFloat(), q.field(1).asFloat()};
            (q.field(2).isNull() ? outside : inside).push_back(p);
        }
        ASSERT_GE(inside.size(), 3u);
        ASSERT_GE(outside.size(), 2u);
        openMain();
        // The import dialog is given only the main window, so the current row of this table must
        // be the period that prices() reads.
        ASSERT_TRUE(main->MainTable->locate("ID_BASE_CUSTO", {Value(period)}));
    }

    // The code is what a user writes in the sheet; the key is what the price table stores as
    // ID_PRODUTO. Lists are written with the first and results compared by the second.
    struct Product {
        double code, key;
    };

    // Queries the database anew at each call, so a test can compare the whole period before and
    // after an import, untouched prices included.
    std::map<double, double> prices()
    {
        data::Query q(*db);
        q.sql().setText("SELECT ID_PRODUTO, PRECO_UNITARIO FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :id");
        q.param("id").setFloat(period);
        q.open();
        std::map<double, double> r;
        for (q.first(); !q.eof(); q.next()) r[q.field(0).asFloat()] = q.field(1).asFloat();
        return r;
    }

    // A .xlsx price list written as users' spreadsheets write it.
    std::string xlsx(const std::vector<std::tuple<Cell, const char *, Cell>> &lines)
    {
        // The counter gives each list its own file, so a test can write several without replacing
        // an earlier one.
        const std::string path = (dir.path() / ("precos" + std::to_string(++files) + ".xlsx")).string();
        lxw_workbook *wb = workbook_new(path.c_str());
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        worksheet_write_string(ws, 0, 0, "Código do Produto", nullptr);
        worksheet_write_string(ws, 0, 1, "Descrição do Produto", nullptr);
        worksheet_write_string(ws, 0, 2, "Valor Referência", nullptr);
        // Writes numbers and text only; any other kind of Cell leaves the place empty.
        auto put = [&](lxw_row_t r, lxw_col_t c, const Cell &cell) {
            if (const double *n = std::get_if<double>(&cell)) worksheet_write_number(ws, r, c, *n, nullptr);
            if (const char *const *t = std::get_if<const char *>(&cell)) worksheet_write_string(ws, r, c, *t, nullptr);
        };
        lxw_row_t r = 1;
        for (const auto &[code, description, price] : lines) {
            put(r, 0, code);
            worksheet_write_string(ws, r, 1, description, nullptr);
            put(r, 2, price);
            ++r;
        }
        // The file is written at this point, so the path is of use only after the close has
        // succeeded.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }

    // Runs the import of `path` in `mode`, answering the question Yes; `summary`
    // sees the summary and decides by clicking one of its buttons.
    bool import(const std::string &path, ImportMode mode, const std::function<void(TF_ResumoImportacaoMercado &)> &summary)
    {
        // Returns whether the dialog ended as accepted. The click on btnImportar does not return
        // until the import is over, so the answer and the timer have to be ready before it.
        TF_ParametroCustoImportacaoMercado dialog(main.get());
        bool accepted = false, shown = false;
        whileModal(
            dialog,
            [&] {
                dialog.ed_Arquivo->setText(QString::fromStdString(path));
                (mode == ImportMode::Atualizar ? dialog.RbAtualizar : dialog.RbSobrepor)->setChecked(true);
                messages.answer(widgets::kResultYes);
                // The summary comes after the sheet is read, at a moment the test cannot know.
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    // Null while another window is the active one; the tick then passes and the
                    // next one looks again.
                    auto *s = qobject_cast<TF_ResumoImportacaoMercado *>(QApplication::activeModalWidget());
                    if (!s) return;
                    // Stopped before the callback, because a click in there can run events, and
                    // another tick would handle the same summary twice.
                    poll.stop();
                    shown = true;
                    summary(*s);
                    // A callback that left the summary open, for example after a failed ASSERT,
                    // would otherwise block the click forever.
                    if (s->isVisible()) s->reject();
                });
                poll.start(5);
                dialog.btnImportar->click();
                poll.stop();
                accepted = dialog.result() == QDialog::Accepted;
                // After a cancelled or failed import the dialog is still open, and exec() returns
                // only once it is closed.
                if (dialog.isVisible()) dialog.B_Sair->click();
            },
            [&] { dialog.exec(); });
        EXPECT_TRUE(shown) << "no summary before the writing";
        return accepted;
    }

    // Rows left in the staging table, as the test's own session sees them. An import must leave
    // none, whether it succeeded or failed.
    double staged() { return number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP"); }

    test::TempDir dir;
    int files = 0;
    double period = 0;
    std::vector<Product> inside, outside;  // products with and without a price in the period
};

TEST_P(MarketImport, UpdatingAndOverwritingWriteExactlyTheListsPrices)
{
    const std::map<double, double> before = prices();
    // "Atualizar": one price changed (its code written as text with zeros in
    // front), one product added, the rest kept.
    char padded[32];
    // Code 123 becomes "000123", which has to find the same product as the number 123.
    std::snprintf(padded, sizeof padded, "000%.0f", inside[0].code);
    const std::string list = xlsx({{padded, "PRIMEIRO", 12.34}, {outside[0].code, "NOVO", 56.78}});
    EXPECT_TRUE(import(list, ImportMode::Atualizar, [&](TF_ResumoImportacaoMercado &s) {
        EXPECT_TRUE(s.lblResumo->text().contains(QStringLiteral("Linhas lidas: 2")));
        EXPECT_TRUE(s.lblResumo->text().contains(QStringLiteral("Preços novos: 1")));
        EXPECT_FALSE(s.lblResumo->text().contains(QStringLiteral("removidos")));
        EXPECT_EQ(s.grdProblemas->rowCount(), 0);
        // A failed ASSERT leaves only this callback; import() then rejects the summary and returns
        // false.
        ASSERT_TRUE(s.btnImportar->isEnabled());
        s.btnImportar->click();
    }));
    // Built from the earlier prices, so the comparison also proves that the products not listed
    // kept theirs.
    std::map<double, double> expected = before;
    expected[inside[0].key] = 12.34;
    expected[outside[0].key] = 56.78;
    EXPECT_EQ(prices(), expected);
    EXPECT_EQ(messages.lastText(), QStringLiteral("2 preços de referência gravados."));
    EXPECT_EQ(staged(), 0);

    // "Sobrepor": exactly the list's prices, the summary saying how many go.
    const std::string again = xlsx({{inside[1].code, "SEGUNDO", 1.5}, {outside[1].code, "OUTRO", 2.5}});
    EXPECT_TRUE(import(again, ImportMode::Sobrepor, [&](TF_ResumoImportacaoMercado &s) {
        // Of the prices now in the period only that of inside[1] is in the new list, hence size
        // minus one. The other listed product, outside[1], has no price yet and does not enter the
        // count.
        EXPECT_TRUE(s.lblResumo->text().contains(
            QStringLiteral("Preços do período que serão removidos: %1").arg(expected.size() - 1)));
        s.btnImportar->click();
    }));
    EXPECT_EQ(prices(), (std::map<double, double>{{inside[1].key, 1.5}, {outside[1].key, 2.5}}));

    // A title-only list in "Sobrepor" removes every price, after saying so.
    EXPECT_TRUE(import(xlsx({}), ImportMode::Sobrepor, [&](TF_ResumoImportacaoMercado &s) {
        EXPECT_TRUE(s.lblResumo->text().contains(QStringLiteral("Preços do período que serão removidos: 2")));
        s.btnImportar->click();
    }));
    EXPECT_TRUE(prices().empty());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_P(MarketImport, AListWithProblemsWritesNothing)
{
    const std::map<double, double> before = prices();
    // The three lines are rows 2, 3 and 4. The first one is good, and it must not be written
    // either.
    const std::string list =
        xlsx({{inside[0].code, "BOM", 1.0}, {987654321.0, "NAO EXISTE", 2.0}, {inside[1].code, "SEM PRECO", "abc"}});
    EXPECT_FALSE(import(list, ImportMode::Sobrepor, [&](TF_ResumoImportacaoMercado &s) {
        // Checked before the cells are read, since item() gives a null pointer for a row that does
        // not exist.
        ASSERT_EQ(s.grdProblemas->rowCount(), 2);
        EXPECT_EQ(s.grdProblemas->item(0, 3)->text(),
                  QStringLiteral("Produto da linha 3 não cadastrado no sistema! Verifique!"));
        EXPECT_EQ(s.grdProblemas->item(1, 1)->text(), QStringLiteral("C4"));
        EXPECT_FALSE(s.btnImportar->isEnabled());
        s.btnCancelar->click();
    }));
    EXPECT_EQ(prices(), before);
    EXPECT_EQ(staged(), 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_P(MarketImport, AFailureWhileWritingLeavesThePricesAndNoStagedRows)
{
    const std::map<double, double> before = prices();
    const std::string list = xlsx({{inside[0].code, "BOM", 1.0}, {outside[0].code, "SOME", 2.0}});
    // Another user removes a listed product after the check: the database refuses the import.
    EXPECT_FALSE(import(list, ImportMode::Sobrepor, [&](TF_ResumoImportacaoMercado &s) {
        // Runs while the summary is open, that is, after the check has passed and before the
        // writing begins. That gap is the only way to reach a failure in the writing itself.
        execElsewhere("DELETE FROM KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = :k", {{"k", Value(outside[0].key)}});
        s.btnImportar->click();
    }));
    ASSERT_EQ(errors.size(), 1u);
    // The mode is Sobrepor, so this also shows that no old price was lost on the way to the
    // failure.
    EXPECT_EQ(prices(), before);
    EXPECT_EQ(staged(), 0);
    // An open transaction would hold its locks and take in whatever the session does next.
    EXPECT_FALSE(db->inTransaction());
}

TEST_P(MarketImport, MissingFileAndDeclinedQuestionLeaveTheDialogOpen)
{
    // Driven directly and not through import(), which counts it as a failure when no summary
    // appears; neither click here gets that far.
    TF_ParametroCustoImportacaoMercado dialog(main.get());
    whileModal(
        dialog,
        [&] {
            dialog.ed_Arquivo->setText(QString::fromStdString((dir.path() / "nao-existe.xlsx").string()));
            dialog.btnImportar->click();
            // The missing file is reported before any question is asked, which is why no answer is
            // prepared for the first click.
            EXPECT_EQ(messages.lastText(), QStringLiteral("Planilha não encontrada!"));
            dialog.ed_Arquivo->setText(QString::fromStdString(xlsx({{inside[0].code, "X", 1.0}})));
            dialog.RbSobrepor->setChecked(true);
            messages.answer(widgets::kResultNo);
            dialog.btnImportar->click();
            EXPECT_EQ(messages.lastText(), QStringLiteral("Confirma a Sobreposição da Planinha?"));
            EXPECT_TRUE(dialog.isVisible());
            dialog.B_Sair->click();
        },
        [&] { dialog.exec(); });
    EXPECT_EQ(TF_ParametroCustoImportacaoMercado::fileFilters().front(),
              QStringLiteral("Planilhas (*.xls *.xlsx *.ods *.csv)"));
}

TEST_P(MarketImport, TheReferenceGridShowsTheImportedPrices)
{
    const std::string list = xlsx({{inside[0].code, "ALTERADO", 77.5}});
    // Kept to recognise the window by its address when it becomes the active one.
    auto *details = main->detalheUnidade();
    bool sawGrid = false;
    // Each window as it comes up: the details, the import, its summary.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *top = QApplication::activeModalWidget();
        if (auto *s = qobject_cast<TF_ResumoImportacaoMercado *>(top)) {
            s->btnImportar->click();
        } else if (auto *d = qobject_cast<TF_ParametroCustoImportacaoMercado *>(top)) {
            // The dialog can still be the active window on later ticks, so the property makes sure
            // that it is filled in and clicked once.
            if (d->btnImportar->property("clicked").toBool()) return;
            d->btnImportar->setProperty("clicked", true);
            d->ed_Arquivo->setText(QString::fromStdString(list));
            messages.answer(widgets::kResultYes);
            // Posted, not called: the click waits for the summary, and this timer has to go on
            // ticking to find it.
            QTimer::singleShot(0, d, [d] { d->btnImportar->click(); });
        } else if (top == details) {
            if (details->property("importing").toBool()) return;
            details->setProperty("importing", true);
            // Outside this tick: the windows it opens need the ticks that follow.
            QTimer::singleShot(0, details, [&] {
                EXPECT_TRUE(details->gpbOutrosParametros->btnImportar->isEnabled());
                details->gpbOutrosParametros->btnImportar->click();
                data::Query &grid = *details->gpbOutrosParametros->Q_BaseCustoReferencia;
                // The field is read only if locate() found the row; otherwise it would belong to
                // whichever row is current.
                sawGrid = grid.locate("ID_PRODUTO", {Value(inside[0].key)}) &&
                          grid.fieldByName("PRECO_UNITARIO").asFloat() == 77.5;
                details->B_Sair->click();
                // If the button leaves the window open, the base class's done() closes it,
                // bypassing any override, so that B_ModPeriodo's click can return.
                if (details->isVisible()) details->QDialog::done(QDialog::Rejected);
            });
        } else if (top) {
            ADD_FAILURE() << "unexpected window " << top->objectName().toStdString();
            // Closed as well as reported, so that an unexpected window fails the test and does not
            // hang it.
            static_cast<QDialog *>(top)->reject();
        }
    });
    poll.start(5);
    main->B_ModPeriodo->click();
    poll.stop();
    EXPECT_TRUE(sawGrid) << "the grid still shows the old price";
    EXPECT_EQ(prices().at(inside[0].key), 77.5);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Two sessions importing at the same time each write only their own list.
TEST_P(MarketImport, TwoSessionsImportTheirOwnLists)
{
    // The lowest period of the same unit, where SetUp took the highest one with an end date; the
    // assertion guards against data with a single period.
    const double otherPeriod = number("SELECT MIN(ID_BASE_CUSTO) FROM KORVA_CST.BASE_CUSTO WHERE ID_UNIDADE = 1");
    ASSERT_NE(otherPeriod, period);
    auto second = demo->connect("JOAO.PEREIRA", "Segunda sessão");
    // Filled in by hand, without a check: the writing is given just the prices, keyed by product.
    costing::ImportPlan a, b;
    a.prices = {{inside[0].key, 3.0}};
    b.prices = {{inside[1].key, 4.0}, {outside[0].key, 5.0}};
    // Each session stages into rows only it sees, and the routine moves only those.
    costing::writePriceList(*second, b, ImportMode::Sobrepor, otherPeriod);
    costing::writePriceList(*db, a, ImportMode::Sobrepor, period);
    // Had the rows staged by the other session been moved too, inside[1] and outside[0] would
    // appear here.
    EXPECT_EQ(prices(), (std::map<double, double>{{inside[0].key, 3.0}}));
    EXPECT_EQ(number("SELECT COUNT(*) FROM KORVA_CST.BASE_CUSTO_REFERENCIA WHERE ID_BASE_CUSTO = :p",
                     {{"p", Value(otherPeriod)}}),
              2);
}

// Runs each TEST_P above once for every backend, with the backend in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, MarketImport, ::testing::ValuesIn(test::backends()), test::BackendName());

}  // namespace

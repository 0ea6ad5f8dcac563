/*
 * Checks the item model that stands between a dataset and a grid. Changes made on the query travel
 * through the data source and must come out as the narrowest matching model signal, while reads go
 * the other way and combine field, mask, lookup list and column settings into what a cell shows.
 * Writing a cell makes its row current, runs the column's validation, converts the text and only
 * then sets the field. The last test measures reads and widget counts on a large result through a
 * real grid.
 */
#include <QAbstractItemModelTester>
#include <QBrush>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <random>

#include "widgets/dataset_model.h"
#include "widgets/grid_style.h"
#include "widgets/grid_view.h"
#include "widgets_fixture.h"

using namespace korva::widgets;
using korva::data::DatasetState;
using korva::data::Query;
using korva::data::Value;

namespace {

// Collects the complaints of Qt's model tester, which reports through warnings.
class ModelChecker {
public:
    explicit ModelChecker(QAbstractItemModel *model)
    {
        complaints().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture anything and writes
        // to a static list instead. That list outlives each checker, which is why it is emptied
        // first.
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            // Debug and info messages are dropped. Anything else counts as a complaint, including
            // a warning that does not come from the tester.
            if (type != QtDebugMsg && type != QtInfoMsg) complaints().push_back(text);
        });
        tester_ = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelChecker()
    {
        // The tester goes while the handler is still installed, so that its warnings are collected
        // up to its end; only then does the former handler return.
        tester_.reset();
        qInstallMessageHandler(previous_);
    }
    static QStringList &complaints()
    {
        static QStringList c;
        return c;
    }

private:
    QtMessageHandler previous_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

class ModelTest : public korva::test::WidgetsDbTest {
protected:
    void SetUp() override
    {
        WidgetsDbTest::SetUp();
        q = dist();
        list = tipos();
        source.setDataSet(q.get());
        listSource.setDataSet(list.get());
        model.setDataSource(&source);
        // The order of adding gives the column numbers used in the tests: 0 is UNIDADE, 1 is VALOR
        // and 2 is TIPO, whose code is shown as the DESCRICAO of the matching list row.
        ColumnSpec unidade;
        unidade.fieldName = "UNIDADE";
        unidade.readOnly = true;
        model.addColumn(unidade);
        ColumnSpec valor;
        valor.fieldName = "VALOR";
        valor.background = editableCellColor();
        model.addColumn(valor);
        ColumnSpec tipo;
        tipo.fieldName = "TIPO";
        tipo.editor = CellEditor::Lookup;
        tipo.lookupSource = &listSource;
        tipo.lookupKeyField = "CODIGO";
        tipo.lookupListField = "DESCRICAO";
        model.addColumn(tipo);
    }

    // Destroyed in reverse order, so the model goes before the data sources and these before the
    // queries they watch.
    std::unique_ptr<Query> q, list;
    DataSource source, listSource;
    DatasetModel model;
};

}  // namespace

TEST_F(ModelTest, DatasetChangesArriveAsFineGrainedSignals)
{
    ModelChecker checker(&model);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    q->moveTo(2);
    q->first();
    EXPECT_EQ(changed.count() + inserted.count() + removed.count() + reset.count(), 0) << "moving changes no data";

    q->append();
    ASSERT_EQ(inserted.count(), 1);
    // The second argument of rowsInserted is the first new row. With five rows numbered 0 to 4,
    // the appended one is 5.
    EXPECT_EQ(inserted[0][1].toInt(), 5);
    EXPECT_EQ(model.rowCount(), 6);
    q->fieldByName("VALOR").setFloat(3);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(5, 1)) << "one cell: the column of the field";
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(5, 1));
    q->fieldByName("ID").setFloat(6);
    EXPECT_EQ(changed.count(), 1) << "a field no column shows changes nothing visible";
    q->post();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toModelIndex(), model.index(5, 0));
    EXPECT_EQ(changed[1][1].toModelIndex(), model.index(5, 2)) << "a post repaints the row";

    // Cancelling takes the inserted row out again, which is the first removal; deleting the first
    // row is the second. The count goes from 6 to 7, back to 6 and ends at 5.
    q->insert();
    q->cancel();
    q->first();
    q->remove();
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(reset.count(), 0);

    q->close();
    EXPECT_EQ(model.rowCount(), 0);
    q->open();
    EXPECT_EQ(reset.count(), 2) << "only closing and opening reset the model";
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_TRUE(ModelChecker::complaints().isEmpty()) << ModelChecker::complaints().join('\n').toStdString();
}

TEST_F(ModelTest, CellsShowMasksLookupsAndTheirStyle)
{
    q->fieldByName("VALOR").setDisplayFormat("#,##0.00 %");
    // The display role applies the mask, while the edit role gives the plain number that an editor
    // starts with.
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "25,50 %");
    EXPECT_EQ(model.data(model.index(2, 1), Qt::EditRole).toString(), "25,5");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "Custo");
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "Despesas");
    EXPECT_EQ(model.data(model.index(3, 2)).toString(), "") << "no key, no text";
    // This role gives the position in the lookup list, not the key: "Despesas" is the second
    // entry, so 1.
    EXPECT_EQ(model.data(model.index(1, 2), DatasetModel::LookupIndexRole).toInt(), 1);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 168));
    // The role also carries vertical alignment, so only the horizontal part is compared.
    EXPECT_EQ(Qt::Alignment(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "VALOR");

    model.updateSpec(1, [](ColumnSpec &s) { s.displayFormat = "#,0.000 /Kg"; });
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "25,500 /Kg") << "the column's format wins";

    // The list changes: the texts follow.
    list->close();
    // The new list has one row, with another description for the same code C. A text remembered
    // from the old list would still read "Custo".
    list->sql().setText("SELECT 'C' CODIGO, 'Custo Direto' DESCRICAO");
    list->open();
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "Custo Direto");

    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable) << "read-only column";
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    model.setEditable(false);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    model.setEditable(true);
    // Without cached updates and without an update object a change has nowhere to go, so the cell
    // loses its editable flag even though the model itself is set editable.
    q->setUpdateObject(nullptr);
    q->setCachedUpdates(false);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable) << "a dataset that cannot be written";
    q->setUpdateObject(&upd);
    EXPECT_DOUBLE_EQ(model.sum(1), 300);
    // Given a list of rows, the sum covers only those: 40 + 25.5 = 65.5, against 300 for the whole
    // column.
    const std::vector<int> rows{0, 2};
    EXPECT_DOUBLE_EQ(model.sum(1, &rows), 65.5);
}

TEST_F(ModelTest, WritingACellValidatesAndMayBeRefused)
{
    QStringList seen;
    model.updateSpec(1, [&](ColumnSpec &s) {
        // Runs on the raw text, before it is converted. The handler can therefore replace a word
        // with a number, as "meio" becomes "0,5" and is stored as 0.5, and it also sees "1.5",
        // which the conversion refuses afterwards.
        s.onValidate = [&](CellValidation &v) {
            seen << v.text;
            // The handler may write other fields before it decides.
            q->fieldByName("OBJETO").setFloat(99);
            if (v.text == "0") {
                v.error = true;
                v.errorText = "Linha de Produção não encontrada ou já cadastrada para a unidade selecionada!";
            }
            if (v.text == "meio") v.text = "0,5";
        };
    });
    EXPECT_FALSE(model.setData(model.index(1, 1), "0"));
    EXPECT_EQ(dialogs.lastText(), "Linha de Produção não encontrada ou já cadastrada para a unidade selecionada!");
    EXPECT_EQ(dialogs.requests().back().kind, MessageKind::Error);
    EXPECT_EQ(q->recNo(), 1) << "the cell's row became current";
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 60) << "a refused value is not written";
    EXPECT_EQ(q->fieldByName("OBJETO").asFloat(), 99) << "what the handler wrote stays";

    EXPECT_TRUE(model.setData(model.index(1, 1), "meio"));
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 0.5);

    EXPECT_FALSE(model.setData(model.index(1, 1), "1.5"));
    EXPECT_EQ(dialogs.lastText(), "'1.5' não é um número válido.");
    EXPECT_EQ(seen, (QStringList{"0", "meio", "1.5"}));

    // Read-only cells refuse quietly.
    const int shown = dialogs.requests().size();
    EXPECT_FALSE(model.setData(model.index(1, 0), "Outra"));
    EXPECT_EQ(static_cast<int>(dialogs.requests().size()), shown);

    // A lookup choice can post the row at once.
    model.updateSpec(2, [](ColumnSpec &s) { s.postOnChoice = true; });
    // The value passed is a position in the lookup list: entry 1 is "Despesas", and its code D is
    // what the field receives.
    EXPECT_TRUE(model.setData(model.index(3, 2), 1, DatasetModel::LookupIndexRole));
    EXPECT_EQ(q->recNo(), 3);
    EXPECT_EQ(q->fieldByName("TIPO").asText(), "D");
    EXPECT_EQ(q->state(), DatasetState::Browse);
    // The changes are only cached until now; this sends them to the database, where the two
    // queries look. Records count from 0 and IDs from 1, so record 3 is ID 4 and record 1 is ID 2.
    // The latter was posted when the lookup choice moved to another row.
    q->applyUpdates();
    EXPECT_EQ(scalar("SELECT TIPO FROM KORVA_CST.DIST WHERE ID = 4").toText(), "D");
    EXPECT_EQ(scalar("SELECT VALOR FROM KORVA_CST.DIST WHERE ID = 2").toFloat(), 0.5) << "the row left was posted";
}

// The lookup over products holds some 200,000 rows: no widget per row, and a
// cell read costs the same wherever the row is.
TEST_F(ModelTest, TwoHundredThousandRowsStayCheap)
{
    Query big(*db);
    // The rows are generated by the query itself, so no table has to be filled. The last price is
    // 200000 * 0.25 = 50000, which the mask shows as "50.000,00".
    big.sql().setText(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
        "SELECT i AS CODIGO, 'Produto ' || i AS DESCRICAO, i * 0.25 AS PRECO FROM n");
    big.open();
    ASSERT_EQ(big.recordCount(), 200000);
    big.fieldByName("PRECO").setDisplayFormat("#,##0.00");
    DataSource bigSource;
    bigSource.setDataSet(&big);

    Grid grid;
    GridView *view = grid.view();
    view->setDataSource(&bigSource);
    view->setAutoColumns(true);
    grid.resize(600, 400);
    grid.show();
    QApplication::processEvents();
    ASSERT_EQ(view->columns().size(), 3u);
    // Counted after the first layout and compared at the end, so a widget created for rows
    // scrolled into view would be noticed.
    const int widgetsBefore = grid.findChildren<QWidget *>().size();

    QElapsedTimer timer;
    timer.start();
    view->scrollToBottom();
    // Moves the dataset's cursor to the end, and the view's focused row has to follow it.
    big.last();
    QApplication::processEvents();
    EXPECT_EQ(view->focusedRow(), 199999);
    // A fixed seed gives the same rows in every run, which keeps the timing comparable.
    std::mt19937 random(7);
    DatasetModel *m = view->datasetModel();
    QString last;
    // Jumping between rows at random keeps the reads from profiting from their neighbours, so a
    // cost that grew with the row number would show in the time below.
    for (int i = 0; i < 20000; ++i) last = m->data(m->index(static_cast<int>(random() % 200000), 2)).toString();
    EXPECT_EQ(m->data(m->index(199999, 2)).toString(), "50.000,00");
    EXPECT_LT(timer.elapsed(), 3000) << "20,000 cell reads and a scroll to the end";
    EXPECT_EQ(grid.findChildren<QWidget *>().size(), widgetsBefore) << "no widgets per row";
}

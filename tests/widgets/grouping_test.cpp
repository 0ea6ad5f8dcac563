/*
 * Checks a grid grouped by one or two columns against a small dataset whose cursor, edits and
 * deletions drive the grouping. The fixture wires query, data source, view and columns, groups by
 * UNIDADE, and keeps a model tester attached while the tests run. Tests then act through the
 * dataset or through simulated keys and clicks, and read the tree back as captions, dataset row
 * numbers and footer texts. Dataset rows count from 0 and keep their numbers however the groups
 * order them on screen.
 */
#include <QAbstractItemModelTester>
#include <QVBoxLayout>

#include "widgets/grid_view.h"
#include "widgets/grouping_model.h"
#include "widgets_fixture.h"

using namespace korva::widgets;
using korva::data::DatasetState;
using korva::data::Query;
using korva::data::Value;
using Kind = GroupingModel::NodeKind;

namespace {

class GroupingTest : public korva::test::WidgetsDbTest {
protected:
    void SetUp() override
    {
        WidgetsDbTest::SetUp();
        q = dist();
        source.setDataSet(q.get());
        auto *layout = new QVBoxLayout(&window);
        grid = new Grid(&window);
        layout->addWidget(grid);
        view = grid->view();
        view->setDataSource(&source);
        objeto = view->addColumn("grdObjeto", "OBJETO", "Objeto Custo");
        valor = view->addColumn("grdValor", "VALOR", "Percentual");
        empresa = view->addColumn("grdEmpresa", "UNIDADE", "Empresa");
        // Hidden as a column, yet it still supplies the group values and the "Empresa: " prefix of
        // the captions.
        empresa->setVisible(false);
        view->setEditable(true);
        view->setFooterVisible(true);
        view->addFooterSummary(valor, SummaryKind::Sum, "#,##0.00 %");
        view->setGroupFootersVisible(true);
        view->addGroupSummary(valor, "#,##0.00 %");
        empresa->setGroupIndex(0);
        // Attached once the first grouping stands. From here on, a model change that breaks the
        // item model contract aborts the run instead of failing a single check.
        tester = std::make_unique<QAbstractItemModelTester>(view->groupingModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        window.resize(600, 400);
        korva::test::showActive(&window);
        view->setFocus();
    }

    GroupingModel *tree() const { return view->groupingModel(); }
    QModelIndex group(int i) const { return tree()->index(i, 0); }
    // The captions of the top-level groups, in order.
    QStringList groups() const
    {
        QStringList r;
        for (int i = 0; i < tree()->rowCount(); ++i) r << tree()->groupCaption(group(i));
        return r;
    }
    // The dataset rows of a group, and the footer text it closes with.
    std::vector<int> rowsOf(const QModelIndex &g) const
    {
        std::vector<int> r;
        // Looks at direct children and skips footers and subgroups, so a group that holds
        // subgroups yields an empty list.
        for (int i = 0; i < tree()->rowCount(g); ++i)
            if (tree()->kind(tree()->index(i, 0, g)) == Kind::Row) r.push_back(tree()->sourceRow(tree()->index(i, 0, g)));
        return r;
    }
    QString footerOf(const QModelIndex &g) const
    {
        // Relies on the footer being the last child; the kind check catches a group without one.
        // The sum sits in the VALOR column of that row.
        const QModelIndex f = tree()->index(tree()->rowCount(g) - 1, valor->index(), g);
        EXPECT_EQ(tree()->kind(f), Kind::Footer);
        return tree()->data(f).toString();
    }

    // Declaration order matters: members are destroyed in reverse, so the tester goes before the
    // window that owns the view, and the view before the source and query it reads.
    std::unique_ptr<Query> q;
    DataSource source;
    QWidget window;
    Grid *grid = nullptr;
    GridView *view = nullptr;
    GridColumn *objeto = nullptr, *valor = nullptr, *empresa = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

}  // namespace

TEST_F(GroupingTest, RowsGatherUnderSortedGroupsClosedByTheirSums)
{
    ASSERT_TRUE(view->isGrouped());
    EXPECT_EQ(groups(), (QStringList{"Empresa: Abatedouro Sul", "Empresa: Central", "Empresa: Frigorífico Norte"}));
    EXPECT_EQ(rowsOf(group(0)), (std::vector<int>{2, 3}));
    // Groups sort by caption while rows keep dataset order inside them: rows 0 and 1 are
    // Frigorífico Norte, which comes last of the three.
    EXPECT_EQ(rowsOf(group(2)), (std::vector<int>{0, 1}));
    EXPECT_EQ(footerOf(group(0)), "100,00 %");
    EXPECT_EQ(footerOf(group(1)), "100,00 %");
    EXPECT_EQ(view->footerText(valor), "300,00 %");
    EXPECT_TRUE(view->isExpanded(group(0)) && view->isExpanded(group(2))) << "groups open expanded";
    EXPECT_EQ(view->focusedRow(), 0);
    EXPECT_EQ(view->currentIndex().parent(), group(2));

    view->collapseAllGroups();
    EXPECT_FALSE(view->isExpanded(group(1)));
    view->expandAllGroups();
    EXPECT_TRUE(view->isExpanded(group(1)));
}

TEST_F(GroupingTest, SumsFollowAPostedCell)
{
    view->setCurrentIndex(view->viewIndex(2, valor->index()));
    ASSERT_EQ(q->recNo(), 2);
    // The first key goes to the grid and opens the cell editor. The editor then holds the focus,
    // so the remaining keys must go to the focus widget.
    QTest::keyClicks(view, "3");
    QTest::keyClick(QApplication::focusWidget(), '5');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(q->fieldByName("VALOR").asFloat(), 35);
    q->post();
    // Row 2 went from 25.5 to 35, so its group sums 35 + 74.5 = 109.5 and the grand total rises
    // from 300 to 309.5.
    EXPECT_EQ(footerOf(group(0)), "109,50 %");
    EXPECT_EQ(view->footerText(valor), "309,50 %");
    EXPECT_EQ(footerOf(group(2)), "100,00 %") << "other groups keep their sums";
}

TEST_F(GroupingTest, ARowWhoseGroupChangesMovesAndStaysCurrent)
{
    ASSERT_TRUE(q->locate("ID", {Value(5.0)}));
    EXPECT_EQ(view->focusedRow(), 4);
    q->edit();
    // The regrouping is checked before the post: row 4 was the sole row of Central, so that group
    // vanishes and its 100 joins the 100 of Abatedouro Sul.
    q->fieldByName("UNIDADE").setText("Abatedouro Sul");
    EXPECT_EQ(groups(), (QStringList{"Empresa: Abatedouro Sul", "Empresa: Frigorífico Norte"}))
        << "the emptied group is gone";
    EXPECT_EQ(rowsOf(group(0)), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(view->focusedRow(), 4);
    EXPECT_EQ(view->currentIndex().parent(), group(0));
    EXPECT_EQ(footerOf(group(0)), "200,00 %");

    // A new row without a group goes under an empty group, first.
    q->post();
    q->append();
    EXPECT_EQ(groups().first(), "Empresa: ");
    EXPECT_EQ(view->focusedRow(), 5);
    q->cancel();
    EXPECT_EQ(groups().size(), 2);
    q->first();
    q->remove();
    // With Central gone, group 1 is Frigorífico Norte. Its row 0 is deleted, so the former row 1,
    // worth 60, becomes row 0.
    EXPECT_EQ(rowsOf(group(1)), (std::vector<int>{0})) << "rows after a deleted one shift down";
    EXPECT_EQ(footerOf(group(1)), "60,00 %");
}

TEST_F(GroupingTest, TheCursorPassesOverGroupAndFooterRows)
{
    view->setCurrentIndex(view->viewIndex(3, valor->index()));  // last row of the first group
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(q->recNo(), 4) << "into the next group's first row";
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(q->recNo(), 3);
    // Home and End follow the screen order 2, 3, 4, 0, 1, not the dataset order.
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(q->recNo(), 2);
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(q->recNo(), 1);
    // A click on a group row changes nothing.
    const QPoint onGroup = view->visualRect(group(1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onGroup);
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_EQ(view->focusedRow(), 1);
}

TEST_F(GroupingTest, NestedGroupsSumAtEveryLevel)
{
    GridColumn *tipo = view->addColumn("grdTipo", "TIPO", "Tipo:");
    tipo->setVisible(false);
    tipo->setGroupIndex(1);
    // Taken after the second grouping is set, because a plain QModelIndex is not kept up to date
    // when the model changes.
    const QModelIndex norte = group(2);
    ASSERT_EQ(tree()->rowCount(norte), 3) << "two subgroups and the footer";
    const QModelIndex custo = tree()->index(0, 0, norte);
    EXPECT_EQ(tree()->groupCaption(custo), "Tipo: C") << "a caption ending in a colon is not given another";
    EXPECT_EQ(rowsOf(custo), (std::vector<int>{0}));
    EXPECT_EQ(footerOf(custo), "40,00 %");
    EXPECT_EQ(footerOf(norte), "100,00 %");
    // Row 3 of Abatedouro Sul has a null TIPO, which forms a subgroup of its own with an empty
    // value.
    EXPECT_EQ(tree()->groupCaption(tree()->index(0, 0, group(0))), "Tipo: ") << "no type sorts first";

    // An index of -1 takes a column out of the grouping. Once both are out, the view goes back to
    // the dataset model and keeps the current row.
    empresa->setGroupIndex(-1);
    tipo->setGroupIndex(-1);
    EXPECT_FALSE(view->isGrouped());
    EXPECT_EQ(view->model(), view->datasetModel());
    EXPECT_EQ(view->focusedRow(), q->recNo());
}

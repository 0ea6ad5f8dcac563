/*
 * Feeds the grid's contents to a table sink as the user sees them: shown columns in screen order,
 * then rows, groups and sums. layoutOf() fixes the columns once per run, and each later row is
 * built from that same list, so cells line up with titles. Both producers are closures that read
 * the view only when called, so the view must outlive them. A sink gets begin() first and end()
 * last.
 */
#include "widgets/grid_export.h"

#include <QHeaderView>

#include "widgets/grid_view.h"
#include "widgets/grouping_model.h"

namespace korva::widgets {

namespace {

// The three lists are built together: titles[i] describes columns[i], while bands is indexed by
// band number.
struct Layout {
    std::vector<int> columns;  // model columns shown, in screen order
    std::vector<ExportColumn> titles;
    std::vector<QString> bands;
};

Layout layoutOf(const GridView &view)
{
    Layout layout;
    const QHeaderView *header = view.header();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Walking visual positions follows columns that were dragged. If the screen order is 2, 0,
        // 1 and column 0 is hidden, the result is 2, 1.
        const int logical = header->logicalIndex(visual);
        const GridColumn *column = view.column(logical);
        if (!column || header->isSectionHidden(logical)) continue;
        layout.columns.push_back(logical);
        layout.titles.push_back({column->caption(), column->band(), header->sectionSize(logical)});
    }
    // Bands without a shown column are listed too, so the band number in a title keeps its
    // meaning.
    for (int b = 0; b < view.bandCount(); ++b) layout.bands.push_back(view.bandCaption(b));
    return layout;
}

void cellsOf(const GridView &view, const Layout &layout, int row, std::vector<ExportCell> &cells)
{
    const DatasetModel &model = *view.datasetModel();
    // The caller's buffer is reused from row to row, so it is emptied first.
    cells.clear();
    for (int c : layout.columns) {
        ExportCell cell;
        const ColumnSpec &spec = model.spec(c);
        const data::Value value = model.value(row, c);
        // Ticks and lookups export what the user reads, not the stored key. A null tick counts as
        // unticked, and an empty lookup text leaves the value unset.
        switch (spec.editor) {
        case CellEditor::CheckBox:
            // A tick has no text on the screen; in a sheet it is a word.
            cell.text = !value.isNull() && keyString(value) == keyString(spec.checkedValue) ? QStringLiteral("Sim")
                                                                                           : QStringLiteral("Não");
            cell.value = data::Value(cell.text.toStdString());
            break;
        case CellEditor::Lookup:
            cell.text = model.displayText(row, c);
            if (!cell.text.isEmpty()) cell.value = data::Value(cell.text.toStdString());
            break;
        default:
            // Other cells keep the typed value beside the text; numbers also carry their mask, so
            // a sink can format them itself.
            cell.value = value;
            cell.text = model.displayText(row, c);
            if (value.type() == data::ValueType::Float || value.type() == data::ValueType::Integer)
                cell.mask = model.effectiveMask(c);
            break;
        }
        cells.push_back(std::move(cell));
    }
}

ExportCell sumCell(const std::optional<std::pair<double, std::string>> &sum)
{
    // A column without a sum still yields an empty cell, or the sums after it would shift to the
    // left.
    return sum ? exportCell(data::Value(sum->first), sum->second) : ExportCell{};
}

void writeGroups(const GridView &view, const Layout &layout, const QModelIndex &parent, TableSink &sink,
                 std::vector<ExportCell> &cells)
{
    // Walks the tree depth first, so a group's caption comes before its rows and nested groups.
    // The shared cell buffer survives the recursion because each row or footer refills it before
    // use.
    const GroupingModel &groups = *view.groupingModel();
    for (int i = 0; i < groups.rowCount(parent); ++i) {
        const QModelIndex at = groups.index(i, 0, parent);
        switch (groups.kind(at)) {
        case GroupingModel::NodeKind::Group:
            sink.groupRow(groups.level(at), groups.groupCaption(at));
            writeGroups(view, layout, at, sink, cells);
            break;
        case GroupingModel::NodeKind::Row:
            cellsOf(view, layout, groups.sourceRow(at), cells);
            sink.dataRow(cells);
            break;
        case GroupingModel::NodeKind::Footer:
            cells.clear();
            // A footer's sums differ by column, so an index is built for each shown one instead of
            // using `at`, which is column 0.
            for (int c : layout.columns) cells.push_back(sumCell(groups.footerSum(groups.index(i, c, parent))));
            sink.summaryRow(cells);
            break;
        }
    }
}

void collectRows(const GroupingModel &groups, const QModelIndex &parent, std::vector<int> &rows)
{
    // Nodes that are not rows add nothing themselves; only their children are searched.
    for (int i = 0; i < groups.rowCount(parent); ++i) {
        const QModelIndex at = groups.index(i, 0, parent);
        if (groups.kind(at) == GroupingModel::NodeKind::Row)
            rows.push_back(groups.sourceRow(at));
        else
            collectRows(groups, at, rows);
    }
}

}  // namespace

TableProducer gridTable(const GridView &view)
{
    return [&view](TableSink &sink) {
        // Taken when the producer runs, so columns moved or hidden after gridTable() returned are
        // respected.
        const Layout layout = layoutOf(view);
        sink.begin(layout.titles, layout.bands);
        std::vector<ExportCell> cells;
        if (view.isGrouped()) {
            writeGroups(view, layout, QModelIndex(), sink, cells);
        } else {
            const int rows = view.datasetModel()->rowCount();
            for (int r = 0; r < rows; ++r) {
                cellsOf(view, layout, r, cells);
                sink.dataRow(cells);
            }
        }
        // The grid's own footer follows all rows, after any group footers.
        if (view.isFooterVisible()) {
            cells.clear();
            for (int c : layout.columns) cells.push_back(sumCell(view.footerSummary(view.column(c))));
            sink.summaryRow(cells);
        }
        sink.end();
    };
}

TableProducer gridRows(const GridView &view, std::vector<int> rows)
{
    // The row list is moved into the closure and needs no owner outside. Rows go out in the order
    // given, without group captions or sums.
    return [&view, rows = std::move(rows)](TableSink &sink) {
        const Layout layout = layoutOf(view);
        sink.begin(layout.titles, layout.bands);
        std::vector<ExportCell> cells;
        for (int r : rows) {
            cellsOf(view, layout, r, cells);
            sink.dataRow(cells);
        }
        sink.end();
    };
}

std::vector<int> rowsInScreenOrder(const GridView &view)
{
    std::vector<int> rows;
    if (view.isGrouped()) {
        collectRows(*view.groupingModel(), QModelIndex(), rows);
    } else {
        rows.resize(static_cast<std::size_t>(view.datasetModel()->rowCount()));
        // Without groups the screen order is the dataset order: three rows give 0, 1, 2.
        for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<int>(r);
    }
    return rows;
}

}  // namespace korva::widgets

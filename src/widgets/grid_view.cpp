/*
 * Shows a dataset as a table or as a grouped tree and keeps the view's current cell and the
 * dataset's cursor on the same row. A move made in the view passes CurrentGate and
 * allowCurrentChange, which store the open editor, settle the row being left and move the dataset;
 * a move made in the dataset comes back through syncFromDataset. The flags syncing_ and
 * movingDataset_ keep each direction from setting off the other. The view runs on the plain model
 * or on a grouping model over it, so rows are translated with datasetRow and viewIndex. Grid puts
 * the view and its footer in one frame.
 */
#include "widgets/grid_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/grid_delegate.h"
#include "widgets/grid_export.h"
#include "widgets/grid_header.h"
#include "widgets/guard.h"
#include "widgets/grouping_model.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"
#include "widgets/wait.h"

namespace korva::widgets {

// ---------------------------------------------------------------- pieces

// Decides every change of the current cell before it happens: an open editor
// must hand over its value, and the dataset must be able to leave its row.
class CurrentGate : public QItemSelectionModel {
public:
    CurrentGate(QAbstractItemModel *model, GridView *view) : QItemSelectionModel(model, view), view_(view) {}
    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override
    {
        // The gate works on a copy because it may rewrite the target when settling the old row
        // shifts the rows. After a refusal the base class is not called, so the current cell stays
        // where it was.
        QModelIndex target = index;
        if (view_->allowCurrentChange(target)) QItemSelectionModel::setCurrentIndex(target, command);
    }

private:
    GridView *view_;
};

// ---------------------------------------------------------------- GridView

GridView::GridView(QWidget *parent)
    : QTreeView(parent), model_(new DatasetModel(this)), delegate_(new GridDelegate(this)), header_(new GridHeader(this))
{
    setHeader(header_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setAllColumnsShowFocus(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    deleteQuestion_ = QStringLiteral("Deseja excluir o registro?");
    // Needs header_ in place, since it ends by applying the column visibility to the header.
    installModel(model_);

    connect(model_, &DatasetModel::columnsRebuilt, this, [this] { rebuildAutoColumns(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { dataChangedSomewhere(); });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { dataChangedSomewhere(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { dataChangedSomewhere(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { dataChangedSomewhere(); });
    connect(header_, &QHeaderView::sectionClicked, this, guard([this](int logical) {
        if (GridColumn *c = column(logical)) Q_EMIT headerClicked(c);
    }));
    connect(header_, &QHeaderView::sectionResized, this, [this] { updateFooter(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (footerWidget_) footerWidget_->update();
        header_->viewport()->update();
    });
    // A long list read in part (Query::setRowLimit) reads on once its end shows.
    const auto readOnAtEnd = guard([this] {
        // When all rows fit, value and maximum are both 0, so a list too short to scroll also
        // reads on.
        const QScrollBar *bar = verticalScrollBar();
        if (bar->value() == bar->maximum()) model_->readMoreRows();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, readOnAtEnd);
    // Queued because the range changes while the view is laying out its rows, and reading on would
    // insert rows in the middle of that.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, readOnAtEnd, Qt::QueuedConnection);
    connect(this, &QAbstractItemView::doubleClicked, this, guard([this](const QModelIndex &index) {
        const int row = datasetRow(index);
        if (row >= 0) Q_EMIT rowDoubleClicked(row);
    }));
}

GridView::~GridView()
{
    // The source can outlive the view and keeps it in its list of pending inputs, so both ties are
    // cut here.
    for (auto &c : sourceConnections_) disconnect(c);
    if (source_) source_->removePendingInput(this);
}

// Puts the plain or the grouping model under the view, with a CurrentGate as its selection model.
// Asking again for the model already in use changes nothing, so the current cell survives.
void GridView::installModel(QAbstractItemModel *model)
{
    if (QTreeView::model() == model) return;
    QItemSelectionModel *old = selectionModel();
    QTreeView::setModel(model);
    // QTreeView::setModel makes a plain selection model of its own and leaves the former one
    // alive. The gate replaces the new one, and both are deleted; the comparison prevents deleting
    // the same object twice.
    QItemSelectionModel *created = selectionModel();
    setSelectionModel(new CurrentGate(model, this));
    if (created != old) delete created;
    delete old;
    header_->setSectionsClickable(true);
    applyColumnVisibility();
}

// Ties to the former source are undone before the new one is stored. Null is accepted and leaves
// the view without a dataset; onReset then clears the current cell.
void GridView::setDataSource(DataSource *source)
{
    for (auto &c : sourceConnections_) disconnect(c);
    sourceConnections_.clear();
    if (source_) source_->removePendingInput(this);
    source_ = source;
    // A post made by code takes what is typed in an open cell, as it takes
    // what is typed in a bound edit.
    if (source) source->addPendingInput(this);
    // The model listens first, so the view syncs against updated rows.
    model_->setDataSource(source);
    if (source) {
        sourceConnections_.push_back(connect(source, &DataSource::reset, this, [this] { onReset(); }));
        sourceConnections_.push_back(connect(source, &DataSource::cursorMoved, this, [this] { syncFromDataset(); }));
        sourceConnections_.push_back(connect(source, &DataSource::rowRemoved, this, [this] { syncFromDataset(); }));
        sourceConnections_.push_back(connect(source, &DataSource::stateChanged, this, [this] {
            syncFromDataset();
            viewport()->update();
        }));
        // When the inserted row is the dataset's current one, the cursor starts in the first
        // visible column; a row inserted elsewhere leaves the column alone.
        sourceConnections_.push_back(connect(source, &DataSource::rowInserted, this, [this](int row) {
            const data::Query *q = dataSet();
            syncFromDataset(q && q->recNo() == row);
        }));
    }
    onReset();
}

data::Query *GridView::dataSet() const
{
    return source_ ? source_->dataSet() : nullptr;
}

GridColumn *GridView::addColumn(const QString &objectName, const QString &fieldName, const QString &caption)
{
    ColumnSpec spec;
    spec.fieldName = fieldName;
    spec.caption = caption;
    // This index is also the column's place in columns_ and hidden_, so the three must grow
    // together.
    const int i = model_->addColumn(std::move(spec));
    auto *c = new GridColumn(this, i);
    c->setObjectName(objectName);
    columns_.push_back(c);
    hidden_.push_back(false);
    header_->resizeSection(i, c->width());
    applyColumnVisibility();
    fitColumns();
    // Without columns no cell can be current, so the first one added is the earliest chance to
    // show the dataset's row.
    if (!currentIndex().isValid()) syncFromDataset();
    return c;
}

// Any index out of range gives null, including the -1 that Qt uses for no section.
GridColumn *GridView::column(int index) const
{
    return index >= 0 && index < static_cast<int>(columns_.size()) ? columns_[static_cast<std::size_t>(index)] : nullptr;
}

// Compares without regard to case; if two columns show the same field, the one added first is
// returned.
GridColumn *GridView::columnByField(const QString &fieldName) const
{
    for (GridColumn *c : columns_)
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

void GridView::setAutoColumns(bool on)
{
    model_->setAutoColumns(on);
}

// Replaces every GridColumn by a new one for each column of the model. Pointers fetched earlier
// are dead afterwards; columnsRebuilt is sent last, so its listeners find the new set complete.
void GridView::rebuildAutoColumns()
{
    for (GridColumn *c : columns_) delete c;
    columns_.clear();
    hidden_.clear();
    for (int i = 0; i < model_->columnCount(); ++i) {
        auto *c = new GridColumn(this, i);
        c->setObjectName(model_->spec(i).fieldName);
        columns_.push_back(c);
        hidden_.push_back(false);
    }
    applyColumnVisibility();
    header_->resizeSections(QHeaderView::ResizeToContents);
    fitColumns();
    Q_EMIT columnsRebuilt();
}

int GridView::addBand(const QString &caption)
{
    bands_.push_back(caption);
    header_->viewport()->update();
    // The first band makes the header taller, and the view has to lay itself out again to give it
    // the room.
    updateGeometries();
    return static_cast<int>(bands_.size()) - 1;
}

QString GridView::bandCaption(int band) const
{
    return band >= 0 && band < bandCount() ? bands_[static_cast<std::size_t>(band)] : QString();
}

void GridView::setEditable(bool on)
{
    editable_ = on;
    // Editing needs editable_ on and readOnly_ off; setReadOnly works out the result from both, so
    // the two setters can be called in either order.
    setReadOnly(readOnly_);
}

void GridView::setReadOnly(bool on)
{
    readOnly_ = on;
    const bool editing = editable_ && !readOnly_;
    // The editor goes before the model stops being editable, and what was typed in it is dropped.
    if (!editing) discardOpenEditor();
    model_->setEditable(editing);
    setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                            : QAbstractItemView::NoEditTriggers);
    viewport()->update();
}

void GridView::setColumnAutoWidth(bool on)
{
    autoWidth_ = on;
    fitColumns();
}

void GridView::setHeaderAlignment(Qt::Alignment alignment)
{
    headerAlignment_ = alignment;
    header_->setDefaultAlignment(alignment);
    header_->viewport()->update();
}

void GridView::setHeaderBold(bool on)
{
    QFont f = header_->font();
    f.setBold(on);
    header_->setFont(f);
    updateGeometries();
}

void GridView::setGridStyle(const GridStyleSheet &style)
{
    style_ = style;
    setFont(style.font);
    header_->setFont(style.font);
    if (footerWidget_) footerWidget_->setFont(style.font);
    updateGeometries();
    viewport()->update();
    header_->viewport()->update();
}

void GridView::clearGridStyle()
{
    style_.reset();
    viewport()->update();
    header_->viewport()->update();
}

// ---------------------------------------------------------------- footers

void GridView::setFooterVisible(bool on)
{
    footerVisible_ = on;
    updateFooter();
}

void GridView::addFooterSummary(GridColumn *column, SummaryKind kind, const QString &format)
{
    footerSummaries_.push_back({column->index(), kind, format.toStdString()});
    dataChangedSomewhere();
}

// Texts are worked out on demand and kept per column index. An empty optional means not worked out
// yet, while an empty string is a valid answer for a column without a sum and is not computed
// again. dataChangedSomewhere clears them all.
QString GridView::footerText(const GridColumn *column) const
{
    if (!column) return {};
    const auto i = static_cast<std::size_t>(column->index());
    // The number of columns may have changed since the cache was filled; a size that differs makes
    // every entry stale.
    if (footerCache_.size() != columns_.size()) footerCache_.assign(columns_.size(), std::nullopt);
    if (footerCache_[i]) return *footerCache_[i];
    const auto sum = footerSummary(column);
    const QString text = sum ? formatNumber(sum->first, std::string_view(sum->second)) : QString();
    footerCache_[i] = text;
    return text;
}

void GridView::setGroupFootersVisible(bool on)
{
    groupFooters_ = on;
    updateGrouping();
}

void GridView::addGroupSummary(GridColumn *column, const QString &format)
{
    groupSummaries_.emplace_back(column->index(), format.toStdString());
    updateGrouping();
}

void GridView::dataChangedSomewhere()
{
    footerCache_.assign(columns_.size(), std::nullopt);
    if (footerWidget_) footerWidget_->update();
}

void GridView::updateFooter()
{
    // There is no footer yet while the view is being constructed, because Grid creates it
    // afterwards and hands it over.
    if (!footerWidget_) return;
    footerWidget_->setVisible(footerVisible_);
    footerWidget_->update();
}

// ---------------------------------------------------------------- grouping

void GridView::updateGrouping()
{
    // Rebuilds the grouping from the columns' group indexes: none at or above 0 means the plain
    // model, otherwise the grouping model with one level for each such column. The sort is stable,
    // so columns with equal group indexes keep the order in which they were added.
    std::vector<GridColumn *> byIndex;
    for (GridColumn *c : columns_)
        if (c->groupIndex() >= 0) byIndex.push_back(c);
    std::stable_sort(byIndex.begin(), byIndex.end(),
                     [](const GridColumn *a, const GridColumn *b) { return a->groupIndex() < b->groupIndex(); });
    // Read before the models are swapped, since the new selection model starts without a current
    // cell.
    const int col = currentIndex().column();
    discardOpenEditor();
    if (byIndex.empty()) {
        grouped_ = false;
        installModel(model_);
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setIndentation(0);
    } else {
        // Created at the first grouping and kept, so later calls only set it up again.
        if (!grouping_) grouping_ = new GroupingModel(model_, this);
        std::vector<int> groupColumns;
        for (GridColumn *c : byIndex) groupColumns.push_back(c->index());
        std::vector<GroupingModel::Summary> summaries;
        for (const auto &[c, f] : groupSummaries_) summaries.push_back({c, f});
        grouping_->setFooters(groupFooters_);
        grouping_->setSummaries(std::move(summaries));
        grouping_->setGroupColumns(std::move(groupColumns));
        grouped_ = true;
        installModel(grouping_);
        setRootIsDecorated(true);
        setItemsExpandable(true);
        setIndentation(16);
        expandAll();
    }
    applyColumnVisibility();
    // The dataset's cursor is what the view shows as current.
    const data::Query *q = dataSet();
    // The cursor itself has not moved, only its place in the view, so syncing_ lets this pass the
    // gate unchecked. With no cell current before, col is -1 and the first visible column wins.
    if (q && q->isOpen() && q->recNo() >= 0) {
        const QScopedValueRollback syncing(syncing_, true);
        selectionModel()->setCurrentIndex(viewIndex(q->recNo(), std::max(col, firstVisibleColumn())),
                                          QItemSelectionModel::NoUpdate);
    }
}

void GridView::expandAllGroups()
{
    if (grouped_) expandAll();
}

void GridView::collapseAllGroups()
{
    if (grouped_) collapseAll();
}

// ---------------------------------------------------------------- geometry

void GridView::applyColumnVisibility()
{
    // The header may still have fewer sections than there are columns on the list, hence the
    // second limit.
    for (std::size_t i = 0; i < hidden_.size() && static_cast<int>(i) < header_->count(); ++i)
        setColumnHidden(static_cast<int>(i), hidden_[i]);
    fitColumns();
    updateFooter();
}

// Shares the viewport's width among the visible columns in proportion to their own widths. Widths
// of 50, 50 and 50 in a viewport of 100 become 33, 33 and 34: the last column takes what rounding
// left over. No section is set below 8 pixels, so in a very narrow viewport the columns may run
// past its edge.
void GridView::fitColumns()
{
    if (!autoWidth_) return;
    int total = 0;
    std::vector<GridColumn *> shown;
    for (GridColumn *c : columns_)
        if (!header_->isSectionHidden(c->index()) && c->index() < header_->count()) {
            shown.push_back(c);
            total += c->width();
        }
    if (shown.empty() || total <= 0) return;
    const int available = viewport()->width();
    int used = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Multiplied in long long so that the product of two widths cannot overflow before the
        // division.
        const int w = i + 1 == shown.size() ? available - used
                                            : static_cast<int>(static_cast<long long>(shown[i]->width()) * available / total);
        header_->resizeSection(shown[i]->index(), std::max(w, 8));
        used += w;
    }
}

void GridView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    fitColumns();
}

// Goes by screen order, which differs from the index order once columns are moved. Gives 0 when
// all of them are hidden.
int GridView::firstVisibleColumn() const
{
    for (int v = 0; v < header_->count(); ++v) {
        const int l = header_->logicalIndex(v);
        if (!header_->isSectionHidden(l)) return l;
    }
    return 0;
}

// ---------------------------------------------------------------- rows and cursor

int GridView::datasetRow(const QModelIndex &viewIndex) const
{
    // Gives -1 for an invalid index; in a grouped view a negative result also marks group rows and
    // footers, which isDataIndex relies on.
    if (!viewIndex.isValid()) return -1;
    return grouped_ ? grouping_->sourceRow(viewIndex) : viewIndex.row();
}

QModelIndex GridView::viewIndex(int datasetRow, int column) const
{
    if (datasetRow < 0) return {};
    return grouped_ ? grouping_->indexOfSourceRow(datasetRow, column) : model_->index(datasetRow, column);
}

bool GridView::isDataIndex(const QModelIndex &viewIndex) const
{
    return datasetRow(viewIndex) >= 0;
}

int GridView::focusedRow() const
{
    return datasetRow(currentIndex());
}

GridColumn *GridView::focusedColumn() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? column(i.column()) : nullptr;
}

void GridView::setFocusedColumn(GridColumn *c)
{
    const int row = focusedRow();
    if (!c || row < 0) return;
    // An ordinary move of the current cell, so the gate may still refuse it, for instance when the
    // open editor cannot store its value.
    setCurrentIndex(viewIndex(row, c->index()));
}

// Answers whether the current cell may move to the given index and carries the move over to the
// dataset. The index is changed in place when the target row gets another number on the way. On
// false the caller must leave the current cell alone.
bool GridView::allowCurrentChange(QModelIndex &to)
{
    // Moves that follow the dataset were decided there already, and an invalid index only clears
    // the current cell.
    if (syncing_ || !to.isValid()) return true;
    if (!isDataIndex(to)) return false;
    int row = datasetRow(to);
    const int column = to.column();
    // Staying in the edited cell keeps its editor open; any other target needs the value stored
    // first.
    if (editor_ && QModelIndex(editingIndex_) != to) {
        if (!commitOpenEditor()) return false;
    }
    data::Query *q = dataSet();
    if (!q || !q->isOpen()) return true;
    if (row != q->recNo() && canFocusRow_) {
        // Starts as false, so the move goes on only if the handler ran through and agreed.
        bool allowed = false;
        guarded([&] { allowed = canFocusRow_(row); });
        if (!allowed) return false;
    }
    // The second test catches the case where storing the value or asking the handler left the
    // index standing for another row.
    if (row != q->recNo() || datasetRow(to) != row) {
        bool ok = false;
        {
            // Posting and moving make the dataset send its signals; this keeps syncFromDataset
            // from moving the current cell before the decision is made.
            const QScopedValueRollback moving(movingDataset_, true);
            guarded([&] {
                // Settle the current row first: leaving it may post it (and be
                // refused), or drop an untouched new row, which shifts the rows
                // after it.
                if (q->state() == data::DatasetState::Edit || q->state() == data::DatasetState::Insert) {
                    const int at = q->recNo();
                    const int before = q->recordCount();
                    if (q->modified())
                        q->post();
                    else
                        q->cancel();
                    // With 10 rows, an untouched new row at 3 and a target of 7, cancelling leaves
                    // 9 rows and the target is now 6. A target of 2 lies before the dropped row
                    // and stays 2.
                    if (q->recordCount() < before && at < row) --row;
                }
                if (row >= 0 && row < q->recordCount() && row != q->recNo()) q->moveTo(row);
                // Reached only if neither the post nor the move was broken off, so ok stays false
                // after a refused post.
                ok = row >= 0 && row < q->recordCount();
            });
        }
        if (!ok) {
            // Signals were ignored during the attempt, so the view now catches up with wherever
            // the dataset stands.
            syncFromDataset();
            return false;
        }
    }
    // Built anew because the row number or the tree may have changed since the index was passed
    // in.
    to = viewIndex(row, column);
    return to.isValid();
}

// Makes the dataset's row the current one, keeping the column unless firstColumn is set or no cell
// was current. Without an open dataset or a row in it the current cell is cleared.
void GridView::syncFromDataset(bool firstColumn)
{
    if (movingDataset_) return;
    data::Query *q = dataSet();
    if (!q || !q->isOpen() || q->isEmpty() || q->recNo() < 0) {
        if (currentIndex().isValid()) {
            const QScopedValueRollback syncing(syncing_, true);
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        return;
    }
    const QModelIndex cur = currentIndex();
    const int col = firstColumn || !cur.isValid() ? firstVisibleColumn() : cur.column();
    const QModelIndex target = viewIndex(q->recNo(), col);
    if (!target.isValid() || target == cur) return;
    // The dataset has already left the edited row, so the typed value has no place to go and is
    // dropped.
    if (editor_ && datasetRow(editingIndex_) != q->recNo()) discardOpenEditor();
    // Opens the groups above the row; in a collapsed one it could not be scrolled to.
    for (QModelIndex p = target.parent(); p.isValid(); p = p.parent()) expand(p);
    {
        const QScopedValueRollback syncing(syncing_, true);
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    }
    scrollTo(target);
}

void GridView::onReset()
{
    // Selected rows and the edited cell belong to the old contents, so both go before the view is
    // matched to the new ones.
    clearRowSelection();
    discardOpenEditor();
    applyColumnVisibility();
    if (grouped_) expandAll();
    // A list read in part starts again at the top, so that it is not taken
    // for scrolled to its end because the rows before it were (other lists
    // keep their place: the current row is brought into view either way).
    if (const data::Query *q = dataSet(); q && q->rowLimit() > 0) verticalScrollBar()->setValue(0);
    syncFromDataset();
    dataChangedSomewhere();
}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // An ordinary move ends a selection of several rows; one made while extending_ is set keeps
    // it.
    if (!extending_) clearRowSelection();
    // The whole row shows the focus, so both rows are repainted.
    for (const QModelIndex &i : {current, previous}) {
        if (!i.isValid()) continue;
        const QRect r = visualRect(i);
        viewport()->update(QRect(0, r.top(), viewport()->width(), r.height()));
    }
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex cur = currentIndex();
    // The end of a list read in part is the end of all its rows.
    if (action == MoveEnd) model_->readAllRows();
    QModelIndex idx = QTreeView::moveCursor(action, modifiers);
    if (!grouped_) return idx;
    // Group rows and footers are passed over: the cursor lands on data rows only.
    const bool up = action == MoveUp || action == MovePageUp || action == MoveEnd || action == MovePrevious;
    for (QModelIndex i = idx; i.isValid(); i = up ? indexAbove(i) : indexBelow(i))
        if (isDataIndex(i)) return model()->index(i.row(), cur.isValid() ? cur.column() : i.column(), i.parent());
    // Nothing was found that way, so the search turns round. Moving up from the first data row
    // lands on its group row with no data above, and the search comes back down to the same row.
    for (QModelIndex i = idx; i.isValid(); i = up ? indexBelow(i) : indexAbove(i))
        if (isDataIndex(i)) return model()->index(i.row(), cur.isValid() ? cur.column() : i.column(), i.parent());
    return cur;
}

// Steps to the neighbouring visible column in screen order. Past the edge it stays put unless
// cycleRows_ is set, and then goes on in the next or previous data row.
void GridView::moveToNextCell(bool forward)
{
    const QModelIndex cur = currentIndex();
    if (!isDataIndex(cur)) return;
    const int visual = header_->visualIndex(cur.column());
    for (int v = visual + (forward ? 1 : -1); v >= 0 && v < header_->count(); v += forward ? 1 : -1) {
        const int l = header_->logicalIndex(v);
        if (header_->isSectionHidden(l)) continue;
        setCurrentIndex(viewIndex(datasetRow(cur), l));
        return;
    }
    if (!cycleRows_) return;
    const QModelIndex next = moveCursor(forward ? MoveDown : MoveUp, Qt::NoModifier);
    // On the last or first data row there is no further row to go to, and the cell stays.
    if (!next.isValid() || datasetRow(next) == datasetRow(cur)) return;
    // Forward enters the new row at its first visible column, backward at its last.
    int edge = -1;
    for (int v = forward ? 0 : header_->count() - 1; v >= 0 && v < header_->count(); v += forward ? 1 : -1) {
        const int l = header_->logicalIndex(v);
        if (!header_->isSectionHidden(l)) {
            edge = l;
            break;
        }
    }
    if (edge >= 0) setCurrentIndex(viewIndex(datasetRow(next), edge));
}

// Unlike moveToNextCell, this stays in the row and wraps round: with 4 columns, the step from
// position 3 leads to (3 + 1) % 4 = 0. Hidden columns are passed over.
void GridView::selectNextColumn()
{
    const QModelIndex cur = currentIndex();
    if (!isDataIndex(cur)) return;
    const int n = header_->count();
    for (int step = 1; step <= n; ++step) {
        const int l = header_->logicalIndex((header_->visualIndex(cur.column()) + step) % n);
        if (!header_->isSectionHidden(l)) {
            setCurrentIndex(viewIndex(datasetRow(cur), l));
            return;
        }
    }
}

// ---------------------------------------------------------------- editing

bool GridView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Group rows and footers have no dataset row to write to, so no editor opens on them.
    if (!isDataIndex(index)) return false;
    return QTreeView::edit(index, trigger, event);
}

bool GridView::editFocusedCell()
{
    const QModelIndex i = currentIndex();
    if (!isDataIndex(i) || !(i.flags() & Qt::ItemIsEditable)) return false;
    return QTreeView::edit(i, QAbstractItemView::AllEditTriggers, nullptr) && editor_;
}

void GridView::commitData(QWidget *editor)
{
    // The base signature returns nothing, so the outcome is left in lastCommitOk_ for
    // commitOpenEditor to read straight afterwards.
    lastCommitOk_ = delegate_->commitTo(editor, model(), editingIndex_);
}

void GridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor == editor_) {
        // Forgotten before the base class closes the editor: that can move the focus or the
        // current cell, and the code reacting to it must not find an editor that is on its way
        // out.
        editor_ = nullptr;
        editingIndex_ = QPersistentModelIndex();
    }
    QTreeView::closeEditor(editor, hint);
    viewport()->update();
}

// Stores the open editor's value and closes it; true also when none is open. If the value is
// refused the editor stays open with the focus, and callers must give up what they were about to
// do.
bool GridView::commitOpenEditor()
{
    if (!editor_) return true;
    QWidget *editor = editor_;
    commitData(editor);
    if (!lastCommitOk_) {
        if (editor_) editor_->setFocus();
        return false;
    }
    // Storing the value may already have closed the editor or opened another, so it is closed only
    // if it is still the one started with.
    if (editor_ == editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

// Closes the editor without calling commitData, so the typed value is lost.
void GridView::discardOpenEditor()
{
    if (editor_) closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
}

void GridView::commitInput()
{
    // Leaving by exception stops the post that asked for the input, so the row is not stored
    // without the typed value.
    if (!commitOpenEditor()) throw Abort();
}

void GridView::handleEditorFocusOut(QWidget *editor, QFocusEvent *event)
{
    // Switching windows or opening a popup or menu is not leaving the cell: the editor stays as it
    // is.
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason: return;
    default: break;
    }
    if (editor != editor_ || committing_) return;
    QWidget *to = QApplication::focusWidget();
    // Inside the editor, or to the grid itself: the gate writes the value
    // when the current cell changes.
    if (!to || editor->isAncestorOf(to) || to == this || to == viewport()) return;
    bool ok = false;
    guarded([&] { ok = commitOpenEditor(); });
    if (!ok && editor_ == editor) {
        // The focus is still changing hands here, so it is taken back from the event loop. The
        // editor may be gone by then, which the QPointer shows.
        QPointer<QWidget> keep = editor;
        QTimer::singleShot(0, this, [keep] {
            if (keep) keep->setFocus(Qt::OtherFocusReason);
        });
    }
}

void GridView::pressButton(GridColumn *c)
{
    // A locked grid changes nothing, through its buttons neither.
    if (!c || !c->onButton_ || readOnly_) return;
    const data::Query *q = dataSet();
    if (!q || !q->isOpen() || q->isEmpty() || focusedRow() < 0) return;
    // A copy, so that a handler which sets another one on the column does not destroy the function
    // that is running.
    const auto handler = c->onButton_;
    guarded([&] { handler(*c); });
    // The handler may have changed the field under an open editor, which then has to show the new
    // value.
    if (editor_ && editingIndex_.column() == c->index()) delegate_->setEditorData(editor_, editingIndex_);
}

// ---------------------------------------------------------------- painting

void GridView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Only group rows are painted here; data rows and footers go the normal way, cell by cell.
    if (!grouped_ || grouping_->kind(index) != GroupingModel::NodeKind::Group) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // The band spans the viewport whatever the horizontal scroll position, while the expand mark
    // and caption start at x0 and scroll with the columns. Each level moves them in by one
    // indentation, 16 pixels when grouped.
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    const int level = grouping_->level(index);
    const int x0 = header_->sectionViewportPosition(header_->logicalIndex(0)) + indentation() * level;
    painter->save();
    painter->fillRect(row, style_ ? style_->group : palette().color(QPalette::Mid));
    QStyleOption branch;
    branch.rect = QRect(x0, row.y(), indentation(), row.height());
    branch.palette = palette();
    branch.state = QStyle::State_Children | QStyle::State_Item | (isExpanded(index) ? QStyle::State_Open : QStyle::State_None);
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, this);
    QFont f = font();
    f.setBold(true);
    painter->setFont(f);
    painter->setPen(style_ ? style_->groupText : palette().color(QPalette::BrightText));
    painter->drawText(row.adjusted(x0 + indentation() + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      grouping_->groupCaption(index));
    painter->setPen(kGridLine);
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    painter->restore();
}

void GridView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // Rows and footers under a group: the indentation takes the row's colour.
    if (grouped_ && grouping_->kind(index) == GroupingModel::NodeKind::Footer) {
        painter->fillRect(rect, style_ ? style_->footer : palette().color(QPalette::Button));
        return;
    }
    // Stripes follow the dataset's row number and not the place on the screen, so row 4 has the
    // even colour in whichever group it appears.
    const int row = datasetRow(index);
    QColor c = palette().color(QPalette::Base);
    if (style_) c = row % 2 == 0 ? style_->contentEven : style_->contentOdd;
    painter->fillRect(rect, c);
}

// ---------------------------------------------------------------- Grid

Grid::Grid(QWidget *parent) : QFrame(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The view comes first because the footer needs it; the view gets its pointer to the footer
    // below. The stretch of 1 gives all spare height to the view.
    view_ = new GridView(this);
    footer_ = new GridFooter(view_, this);
    // Stays hidden until setFooterVisible turns it on through updateFooter.
    footer_->hide();
    layout->addWidget(view_, 1);
    layout->addWidget(footer_);
    view_->footerWidget_ = footer_;
    // Focus given to the frame goes to the view, where the keys are handled.
    setFocusProxy(view_);
}

}  // namespace korva::widgets

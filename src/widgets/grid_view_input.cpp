// The grid view's keyboard and mouse handling, its row selection, copying and
// export.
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

// ---------------------------------------------------------------- keyboard and mouse

void GridView::keyPressEvent(QKeyEvent *event)
{
    // Selection keys come first, so Ctrl+C, Ctrl+A and the Shift moves are never seen by the
    // editing keys below.
    if (selectionKey(event)) return;
    data::Query *q = dataSet();
    const bool editing = q && (q->state() == data::DatasetState::Edit || q->state() == data::DatasetState::Insert);
    // Adding or removing a row needs an open query that can store the change, through cached
    // updates or an update object. The read-only lock overrides the inserting and deleting
    // options.
    const bool canChange = !readOnly_ && q && q->isOpen() && (q->cachedUpdates() || q->updateObject());
    // Keys on the numeric pad carry an extra modifier; without stripping it, Insert or Down from
    // the pad would fail the tests for no modifier.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_F3:
        // F3 is taken only when the focused column has a button that answers to it; otherwise the
        // key goes on to the base class.
        if (GridColumn *c = focusedColumn(); c && c->hasButton() && c->buttonOnF3()) {
            pressButton(c);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (state() == EditingState) break;
        if (enterMoves_) {
            moveToNextCell(true);
            event->accept();
            return;
        }
        if (isDataIndex(currentIndex()) && (currentIndex().flags() & Qt::ItemIsEditable) && editFocusedCell()) {
            event->accept();
            return;
        }
        // An ignored key event travels on to the parent widget, so Enter on a cell that opens no
        // editor can still reach a surrounding dialog. Escape does the same when the dataset has
        // nothing to cancel.
        event->ignore();
        return;
    case Qt::Key_Escape:
        if (editing) {
            guarded([&] { q->cancel(); });
            event->accept();
            return;
        }
        event->ignore();
        return;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && inserting_ && canChange) {
            guarded([&] { q->insert(); });
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier && deleting_ && canChange && !q->isEmpty()) {
            guarded([&] {
                if (askConfirmation(deleteQuestion_) == kResultYes) q->remove();
            });
            event->accept();
            return;
        }
        break;
    case Qt::Key_Down:
        if (mods == Qt::NoModifier && inserting_ && canChange && isDataIndex(currentIndex())) {
            // This only asks where Down would lead. On the last of five rows (row 4) the answer is
            // invalid or still row 4, and either one marks the row as last.
            const QModelIndex below = moveCursor(MoveDown, Qt::NoModifier);
            const bool last = !below.isValid() || datasetRow(below) == focusedRow();
            // A new row nobody has typed into must not spawn another, so a second Down on it falls
            // through to the ordinary movement.
            const bool blankNewRow = q->state() == data::DatasetState::Insert && !q->modified();
            if (last && !blankNewRow) {
                guarded([&] { q->append(); });
                event->accept();
                return;
            }
        }
        break;
    default: break;
    }
    guarded([&] { QTreeView::keyPressEvent(event); });
}

bool GridView::focusNextPrevChild(bool next)
{
    // Qt routes Tab and Shift+Tab through this method. Returning true keeps the keyboard focus in
    // the grid; with no data cell current, Tab leaves the grid as usual.
    if (tabMoves_ && isDataIndex(currentIndex())) {
        guarded([&] { moveToNextCell(next); });
        return true;
    }
    return QTreeView::focusNextPrevChild(next);
}

void GridView::keyboardSearch(const QString &)
{
    // Typing into a grid edits it or does nothing; it never jumps between rows.
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // A right click on the selection keeps it for the menu's "Copiar".
    if (event->button() == Qt::RightButton && isRowSelected(datasetRow(at)) && selectedRows().size() > 1) {
        // Returning before the base class runs leaves the current row where it is, and that row is
        // one end of the selected range.
        event->accept();
        return;
    }
    {
        // The flag must hold while the base class moves the current row, and the rollback restores
        // it at the end of the block even when something throws.
        const QScopedValueRollback extending(
            extending_, event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
        // The anchor is taken before the base class moves the focus, and only when there is none
        // yet. With row 3 focused, Shift+click on row 7 selects 3 to 7, and a further Shift+click
        // on row 5 selects 3 to 5.
        if (extending_ && selectionAnchor_ < 0 && !selectAll_) selectionAnchor_ = focusedRow();
        if (!extending_) clearRowSelection();
        // Noted before the press can change the current cell, so that the release can tell a click
        // on the focused cell from the click that focused it.
        wasCurrentOnPress_ = at.isValid() && at == currentIndex();
        guarded([&] { QTreeView::mousePressEvent(event); });
    }
    // A press inside the cell being edited gives the keyboard back to its editor.
    if (editor_ && at.isValid() && at == QModelIndex(editingIndex_)) editor_->setFocus();
}

void GridView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    guarded([&] { QTreeView::mouseReleaseEvent(event); });
    // A click on the focused cell opens its editor.
    if (wasCurrentOnPress_ && !editor_ && at.isValid() && at == currentIndex() && event->button() == Qt::LeftButton &&
        (at.flags() & Qt::ItemIsEditable))
        guarded([&] { edit(at, QAbstractItemView::SelectedClicked, event); });
    wasCurrentOnPress_ = false;
}

void GridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    guarded([&] { QTreeView::mouseDoubleClickEvent(event); });
}

void GridView::focusInEvent(QFocusEvent *event)
{
    // Qt would make the first item current; the current row is the dataset's.
    if (!currentIndex().isValid()) syncFromDataset();
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void GridView::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

// ---------------------------------------------------------------- selection, copy and export

bool GridView::selectionKey(QKeyEvent *event)
{
    // Returns true when the key was a selection key and has been dealt with, which makes
    // keyPressEvent stop there.
    if (event->matches(QKeySequence::Copy)) {
        guarded([&] { copySelection(); });
        event->accept();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllRows();
        event->accept();
        return true;
    }
    // Shift must be the only modifier besides the keypad flag; Ctrl+Shift combinations are left to
    // the ordinary handling.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier) return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: break;
    default: return false;
    }
    if (selectionAnchor_ < 0 && !selectAll_) selectionAnchor_ = focusedRow();
    {
        const QScopedValueRollback extending(extending_, true);
        // The base class is called directly, past this class's own keyPressEvent, so Shift+Down on
        // the last row never appends a record.
        guarded([&] { QTreeView::keyPressEvent(event); });
    }
    viewport()->update();
    return true;
}

void GridView::clearRowSelection()
{
    // With nothing to clear there is no repaint, which matters because every plain click comes
    // through here.
    if (selectionAnchor_ < 0 && !selectAll_) return;
    selectionAnchor_ = -1;
    selectAll_ = false;
    viewport()->update();
}

void GridView::selectAllRows()
{
    // The select-all flag and the anchor exclude each other: the anchor is dropped here, and the
    // Shift handling sets none while the flag is on.
    selectAll_ = true;
    selectionAnchor_ = -1;
    viewport()->update();
}

bool GridView::isRowSelected(int datasetRow) const
{
    // Tested before the select-all flag, so a position without a dataset row is not selected even
    // after Ctrl+A.
    if (datasetRow < 0) return false;
    if (selectAll_) return true;
    const int focused = focusedRow();
    if (selectionAnchor_ < 0 || focused < 0) return datasetRow == focused;
    // Without groups, dataset order is screen order and the numbers can be compared directly.
    // Taking the smaller and larger end covers upward moves: anchor 7 and focus 3 select 3 to 7.
    if (!grouped_) return datasetRow >= std::min(selectionAnchor_, focused) && datasetRow <= std::max(selectionAnchor_, focused);
    // Grouped rows are in screen order top to bottom, whatever their dataset order.
    const int column = firstVisibleColumn();
    const QRect row = visualRect(viewIndex(datasetRow, column));
    const QRect a = visualRect(viewIndex(selectionAnchor_, column));
    const QRect f = visualRect(viewIndex(focused, column));
    // A row inside a collapsed group has no rectangle, so it counts as not selected.
    if (!row.isValid() || !a.isValid() || !f.isValid()) return false;
    return row.top() >= std::min(a.top(), f.top()) && row.top() <= std::max(a.top(), f.top());
}

std::vector<int> GridView::selectedRows() const
{
    const int focused = focusedRow();
    if (!selectAll_ && (selectionAnchor_ < 0 || focused < 0))
        return focused >= 0 ? std::vector<int>{focused} : std::vector<int>{};
    std::vector<int> order = rowsInScreenOrder(*this);
    if (selectAll_) return order;
    const auto a = std::find(order.begin(), order.end(), selectionAnchor_);
    const auto f = std::find(order.begin(), order.end(), focused);
    // When either end is absent from the screen order there is no range to cut out, and the
    // focused row stands alone.
    if (a == order.end() || f == order.end()) return {focused};
    // The end iterator is exclusive, hence the one added. In the screen order 4, 1, 3, 0, anchor 1
    // and focus 0 give 1, 3, 0.
    return std::vector<int>(std::min(a, f), std::max(a, f) + 1);
}

void GridView::copySelection()
{
    // Every row is every row, read or not.
    if (selectAll_) model_->readAllRows();
    const std::vector<int> rows = selectedRows();
    // Leaves the clipboard's former content alone when there is nothing to copy.
    if (rows.empty()) return;
    WaitCursor wait;
    QApplication::clipboard()->setText(tableText(gridRows(*this, rows)));
}

void GridView::exportTo(const QString &path) const
{
    // All rows are read before the table is built, so the file does not stop at those fetched so
    // far.
    model_->readAllRows();
    const QString title = window()->windowTitle();
    writeTableFile(path, title.isEmpty() ? objectName() : title, gridTable(*this));
}

QList<QAction *> GridView::exportActions()
{
    // Both actions are created together on the first call and belong to the view; later calls
    // return the same pair and only refresh their enabled state.
    if (!copyAction_) {
        copyAction_ = new QAction(QStringLiteral("Copiar"), this);
        copyAction_->setObjectName(QStringLiteral("CopiarLinhas"));
        copyAction_->setShortcut(QKeySequence::Copy);
        // The grid's own key does the copying; the menu only shows it.
        copyAction_->setShortcutContext(Qt::WidgetShortcut);
        connect(copyAction_, &QAction::triggered, this, guard([this] { copySelection(); }));
        exportAction_ = new QAction(QStringLiteral("Exportar para planilha..."), this);
        exportAction_->setObjectName(QStringLiteral("ExportarPlanilha"));
        connect(exportAction_, &QAction::triggered, this, guard([this] { askExport(); }));
    }
    const bool rows = datasetModel()->rowCount() > 0;
    copyAction_->setEnabled(rows);
    // Copying needs at least one row, while exporting needs only columns, so an empty dataset can
    // still be exported.
    exportAction_->setEnabled(datasetModel()->columnCount() > 0);
    return {copyAction_, exportAction_};
}

void GridView::contextMenuEvent(QContextMenuEvent *event)
{
    // A container that shows a menu of its own gets the click; the
    // framework adds the grid's entries to that menu.
    for (QWidget *w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        // The walk includes the grid's own window and stops there; a window behind it is not
        // asked.
        if (w->contextMenuPolicy() == Qt::CustomContextMenu) {
            event->ignore();
            return;
        }
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("GridMenu"));
    menu->addActions(exportActions());
    // The menu goes away once hidden, but deferred to the event loop, so a chosen action can still
    // fire. The actions survive because the view owns them.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(event->globalPos());
    event->accept();
}

void GridView::askExport()
{
    model_->readAllRows();
    const QString title = window()->windowTitle();
    exportWithDialog(this, title.isEmpty() ? objectName() : title, gridTable(*this));
}

std::optional<std::pair<double, std::string>> GridView::footerSummary(const GridColumn *column) const
{
    if (!column) return std::nullopt;
    for (const FooterSummary &s : footerSummaries_) {
        // The first summary registered for the column wins; the loop returns at its first match.
        if (s.column != column->index()) continue;
        const data::Query *q = dataSet();
        const double v = s.kind == SummaryKind::Sum ? model_->sum(s.column) : (q && q->isOpen() ? q->recordCount() : 0);
        return std::pair{v, s.format};
    }
    return std::nullopt;
}

}  // namespace korva::widgets

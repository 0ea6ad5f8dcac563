/*
 * Paints the cells of a grid and runs their editors from opening to write-back. createEditor()
 * records the editor and its index in the view, setEditorData() loads it and notes the starting
 * state, and a commit passes through setModelData() to commitTo(), which writes only what changed.
 * The outcome is left in the view's lastCommitOk_, which the key and choice handlers read before
 * they close the editor. The event filter decides which keys belong to the editor and which to the
 * grid.
 */
#include "widgets/grid_delegate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTimer>

#include "widgets/grid_view.h"
#include "widgets/grouping_model.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"

namespace korva::widgets {

namespace {

// A small "..." picture for the button of a cell editor.
QIcon ellipsisIcon()
{
    // Three 2 by 2 squares at x = 3, 7 and 11, near the bottom of a 16 pixel picture.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int i = 0; i < 3; ++i) p.drawRect(3 + i * 4, 11, 2, 2);
    return QIcon(pm);
}

}  // namespace

// A cell editor with a button at its right.
class ButtonLineEdit : public QLineEdit {
public:
    explicit ButtonLineEdit(QWidget *parent) : QLineEdit(parent)
    {
        button = addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
    }
    QAction *button;
};

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &style = view_->gridStyle();
    const QRect r = option.rect;
    const bool footer = view_->isGrouped() && view_->groupingModel()->kind(index) == GroupingModel::NodeKind::Footer;
    // An open editor takes the focus from the view, yet the grid must still look active then.
    const bool active = view_->hasFocus() || (view_->editor_ && view_->editor_->hasFocus());
    QColor bg, fg;
    bool currentCell = false;
    if (footer) {
        bg = style ? style->footer : option.palette.color(QPalette::Button);
        fg = style ? style->text : option.palette.color(QPalette::ButtonText);
    } else {
        const int row = view_->datasetRow(index);
        // A negative row belongs to no record and must not match a focused row that is negative
        // too.
        const bool currentRow = row >= 0 && row == view_->focusedRow();
        currentCell = currentRow && index.column() == view_->currentIndex().column();
        const bool editableCell = index.flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        const QVariant cellColor = index.data(Qt::BackgroundRole);
        // The order of these cases is the order of precedence: current row, other selected rows,
        // the cell's own colour, then the stripes. The current cell is left out of the highlight
        // when it can be edited or ticked, so it falls through to its own colour and stands out in
        // the row.
        if (currentRow && !(currentCell && editableCell)) {
            if (style) {
                bg = active ? style->selection : style->inactiveSelection;
                fg = active ? style->selectionText : style->inactiveSelectionText;
            } else {
                const auto group = active ? QPalette::Active : QPalette::Inactive;
                bg = option.palette.color(group, QPalette::Highlight);
                fg = option.palette.color(group, QPalette::HighlightedText);
            }
        } else if (!currentRow && view_->isRowSelected(row)) {
            // The other selected rows, in the colours of a selection without the focus.
            bg = style ? style->inactiveSelection : option.palette.color(QPalette::Inactive, QPalette::Highlight);
            fg = style ? style->inactiveSelectionText
                       : option.palette.color(QPalette::Inactive, QPalette::HighlightedText);
        } else if (cellColor.isValid()) {
            bg = cellColor.value<QBrush>().color();
            fg = style ? style->text : option.palette.color(QPalette::Text);
        } else if (style) {
            // Stripes follow the dataset row, so inside groups two neighbours can share a colour.
            bg = row % 2 == 0 ? style->contentEven : style->contentOdd;
            fg = style->text;
        } else {
            bg = option.palette.color(QPalette::Base);
            fg = option.palette.color(QPalette::Text);
        }
    }
    if (!footer && view_->customDraw_) {
        // The handler receives the colours chosen so far and may replace them. They are read back
        // before anything is painted, so the background, the text and the focus frame all follow
        // its choice.
        CellPaint cell{view_->datasetRow(index), view_->column(index.column()),
                       view_->datasetRow(index) == view_->focusedRow(), bg, fg};
        guarded([&] { view_->customDraw_(cell); });
        bg = cell.background;
        fg = cell.text;
    }
    painter->save();
    painter->fillRect(r, bg);
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid()) {
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled | (check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        const QRect ind = view_->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, view_);
        // The indicator is centred: in a cell 40 wide, one 14 wide starts 13 pixels from the left
        // edge.
        box.rect = QRect(r.x() + (r.width() - ind.width()) / 2, r.y() + (r.height() - ind.height()) / 2, ind.width(),
                         ind.height());
        view_->style()->drawControl(QStyle::CE_CheckBox, &box, painter, view_);
    } else {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            const QVariant a = index.data(Qt::TextAlignmentRole);
            const Qt::Alignment align =
                a.isValid() ? Qt::Alignment(a.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
            painter->setFont(option.font);
            painter->setPen(fg);
            // Three pixels stay free on both sides, and the text is shortened to that narrower
            // width rather than to the cell's.
            const QRect tr = r.adjusted(3, 0, -3, 0);
            painter->drawText(tr, int(align), option.fontMetrics.elidedText(text, Qt::ElideRight, tr.width()));
        }
    }
    painter->setPen(kGridLine);
    // Each cell draws just its right and bottom edge, so neighbours share a line instead of
    // doubling it.
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (currentCell && active && !view_->isEditorOpen()) {
        QStyleOptionFocusRect focus;
        focus.rect = r.adjusted(1, 1, -1, -1);
        focus.backgroundColor = bg;
        focus.state = QStyle::State_HasFocus;
        view_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view_);
    }
    painter->restore();
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // A font 14 pixels high gives rows of 20.
    return {64, option.fontMetrics.height() + 6};
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int column = index.column();
    const ColumnSpec &spec = view_->datasetModel()->spec(column);
    GridView *view = view_;
    QWidget *editor = nullptr;
    if (spec.editor == CellEditor::Lookup) {
        auto *combo = new QComboBox(parent);
        for (const QString &t : view_->datasetModel()->lookupTexts(column)) combo->addItem(t);
        // No combo index is -2, not even the -1 of an empty choice, so until setEditorData() runs
        // the box does not pass for unchanged.
        combo->setProperty("initial", -2);
        // A choice from the list is final: write it (and post, when so set).
        connect(combo, &QComboBox::activated, view, [view, combo] {
            // activated comes from the user's choice and not from setCurrentIndex(), so loading
            // the editor writes nothing. When the write is refused the list stays open.
            guarded([&] {
                view->commitData(combo);
                if (view->lastCommitOk_) view->closeEditor(combo, QAbstractItemDelegate::NoHint);
            });
        });
        editor = combo;
    } else {
        QLineEdit *line;
        if (spec.editor == CellEditor::Button) {
            auto *button = new ButtonLineEdit(parent);
            GridColumn *gc = view_->column(column);
            connect(button->button, &QAction::triggered, view, [view, gc] { view->pressButton(gc); });
            line = button;
        } else {
            line = new QLineEdit(parent);
        }
        // The frame would take room from the text inside a cell.
        line->setFrame(false);
        // Typing stops where the database's column ends.
        if (const data::Field *f = view_->datasetModel()->field(column);
            f && f->type() == data::FieldType::Text && f->size() > 0)
            line->setMaxLength(f->size());
        if (spec.upperCase) {
            // textEdited is not emitted by setText(), so changing the text here does not call this
            // handler again.
            connect(line, &QLineEdit::textEdited, line, [line](const QString &t) {
                // setText() puts the cursor at the end and clears the modified mark. Both are
                // restored: without the first, typing in the middle of a word would jump, and
                // without the second, commitTo() would take the text for untouched and drop it.
                const int pos = line->cursorPosition();
                line->setText(t.toUpper());
                line->setCursorPosition(pos);
                line->setModified(true);
            });
        }
        const QVariant a = index.data(Qt::TextAlignmentRole);
        if (a.isValid()) line->setAlignment(Qt::Alignment(a.toInt()));
        editor = line;
    }
    editor->setFont(option.font);
    // The method is const by Qt's signature, while an event filter has to be a non-const object.
    editor->installEventFilter(const_cast<GridDelegate *>(this));
    // paint() needs the editor to judge the focus, and the F3 key finds its column through the
    // index.
    view_->editor_ = editor;
    view_->editingIndex_ = index;
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // While a value is being written, handlers may change the field; the
    // editor keeps what the user typed until it closes.
    if (view_->committing_) return;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const int i = index.data(DatasetModel::LookupIndexRole).toInt();
        combo->setCurrentIndex(i);
        // Remembered so that commitTo() can tell a new choice from the one loaded.
        combo->setProperty("initial", i);
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
        // Only typing from here on counts as a change.
        line->setModified(false);
        line->selectAll();
    }
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Qt gives this method no return value, so the result travels through the view to whoever
    // called commitData().
    view_->lastCommitOk_ = commitTo(editor, model, index);
}

bool GridDelegate::commitTo(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // True means that nothing prevents closing the editor, which includes having nothing to write.
    if (!index.isValid()) return true;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // Loaded with index 2 and still at 2, the box writes nothing, so merely opening the list
        // does not touch the record.
        if (combo->currentIndex() == combo->property("initial").toInt() || combo->currentIndex() < 0) return true;
        const bool ok = model->setData(index, combo->currentIndex(), DatasetModel::LookupIndexRole);
        if (ok) combo->setProperty("initial", combo->currentIndex());
        return ok;
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (!line->isModified()) return true;
        bool ok = false;
        {
            // While this is set, setEditorData() leaves the editor alone. The rollback restores
            // the former value even when setData() throws.
            const QScopedValueRollback committing(view_->committing_, true);
            ok = model->setData(index, line->text(), Qt::EditRole);
        }
        // Cleared only after a successful write; a refused text stays modified and is tried again
        // at the next commit.
        if (ok) line->setModified(false);
        return ok;
    }
    return true;
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The last pixel at the right and bottom stays free for the grid lines.
    editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
}

bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        // The whole cell answers the mouse, not just the indicator, and it does so on release.
        toggle = option.rect.contains(static_cast<QMouseEvent *>(event)->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        toggle = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // Consumed without a toggle of its own.
        return true;
    }
    if (!toggle) return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    return true;
}

bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (!editor) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the editor answers must not fire the window's shortcuts (Esc closes it).
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
        case Qt::Key_Tab:
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which is
        // handled further down.
        case Qt::Key_Backtab: event->accept(); return true;
        default: return false;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        // The view decides what losing the focus means. The event does not reach the base class,
        // whose own filter would commit and close the editor by itself.
        view_->handleEditorFocusOut(editor, static_cast<QFocusEvent *>(event));
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QStyledItemDelegate::eventFilter(object, event);
    auto *key = static_cast<QKeyEvent *>(event);
    GridView *view = view_;
    // Stays true for keys acted on here, including a refused commit; false lets the editor have
    // the key.
    bool handled = true;
    guarded([&] {
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Tab and Enter go forward; Backtab, or either of them with Shift, goes back.
            const bool forward = key->key() != Qt::Key_Backtab && !(key->modifiers() & Qt::ShiftModifier);
            const bool isEnter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            view->commitData(editor);
            // A refused value keeps the editor open with the typed text, and the current cell does
            // not move.
            if (!view->lastCommitOk_) return;
            view->closeEditor(editor, QAbstractItemDelegate::NoHint);
            // Tab moves on in any case, Enter only when the grid is set so.
            if (!isEnter || view->enterMoves_) view->moveToNextCell(forward);
            return;
        }
        // Closes without a commit, so the typed text is dropped.
        case Qt::Key_Escape: view->closeEditor(editor, QAbstractItemDelegate::RevertModelCache); return;
        case Qt::Key_F3: {
            GridColumn *c = view->column(view->editingIndex_.column());
            if (c && c->hasButton() && c->buttonOnF3()) {
                view->pressButton(c);
                return;
            }
            handled = false;
            return;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // A combo box needs these keys to walk its own list.
            if (qobject_cast<QComboBox *>(editor)) {
                handled = false;
                return;
            }
            // Leaving the cell by row: hand the key to the grid, whose gate
            // writes the value before the row changes.
            {
                // A fresh event is sent because the one being filtered is addressed to the editor.
                // The grid gets the focus first, so that it is no longer the editor that holds it
                // when the key arrives.
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
                view->setFocus();
                QApplication::sendEvent(view, &copy);
            }
            return;
        default: handled = false; return;
        }
    });
    return handled;
}

}  // namespace korva::widgets

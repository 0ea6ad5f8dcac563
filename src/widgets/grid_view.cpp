#include "widgets/grid_view.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/guard.h"
#include "widgets/grouping_model.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"

namespace korva::widgets {

namespace {

const QColor kGridLine(192, 192, 192);

// A small "..." picture for the button of a cell editor.
QIcon ellipsisIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int i = 0; i < 3; ++i) p.drawRect(3 + i * 4, 11, 2, 2);
    return QIcon(pm);
}

}  // namespace

// ---------------------------------------------------------------- pieces

// Decides every change of the current cell before it happens: an open editor
// must hand over its value, and the dataset must be able to leave its row.
class CurrentGate : public QItemSelectionModel {
public:
    CurrentGate(QAbstractItemModel *model, GridView *view) : QItemSelectionModel(model, view), view_(view) {}
    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override
    {
        QModelIndex target = index;
        if (view_->allowCurrentChange(target)) QItemSelectionModel::setCurrentIndex(target, command);
    }

private:
    GridView *view_;
};

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(GridView *view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool commitTo(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    GridView *view_;
};

class GridHeader : public QHeaderView {
public:
    explicit GridHeader(GridView *view) : QHeaderView(Qt::Horizontal, view), view_(view)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
        setStretchLastSection(false);
        setDefaultAlignment(Qt::AlignCenter);
    }
    int bandHeight() const
    {
        if (view_->bandCount() == 0) return 0;
        const QFont f = view_->gridStyle() ? view_->gridStyle()->bandHeaderFont : font();
        return QFontMetrics(f).height() + 6;
    }
    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(s.height() + bandHeight());
        return s;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    GridView *view_;
};

class GridFooter : public QWidget {
public:
    GridFooter(GridView *view, QWidget *parent) : QWidget(parent), view_(view) {}
    QSize sizeHint() const override { return {100, QFontMetrics(view_->font()).height() + 10}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GridView *view_;
};

// A cell editor with a button at its right.
class ButtonLineEdit : public QLineEdit {
public:
    explicit ButtonLineEdit(QWidget *parent) : QLineEdit(parent)
    {
        button = addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
    }
    QAction *button;
};

// ---------------------------------------------------------------- delegate

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &style = view_->gridStyle();
    const QRect r = option.rect;
    const bool footer = view_->isGrouped() && view_->groupingModel()->kind(index) == GroupingModel::NodeKind::Footer;
    const bool active = view_->hasFocus() || (view_->editor_ && view_->editor_->hasFocus());
    QColor bg, fg;
    bool currentCell = false;
    if (footer) {
        bg = style ? style->footer : option.palette.color(QPalette::Button);
        fg = style ? style->text : option.palette.color(QPalette::ButtonText);
    } else {
        const int row = view_->datasetRow(index);
        const bool currentRow = row >= 0 && row == view_->focusedRow();
        currentCell = currentRow && index.column() == view_->currentIndex().column();
        const bool editableCell = index.flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        const QVariant cellColor = index.data(Qt::BackgroundRole);
        if (currentRow && !(currentCell && editableCell)) {
            if (style) {
                bg = active ? style->selection : style->inactiveSelection;
                fg = active ? style->selectionText : style->inactiveSelectionText;
            } else {
                const auto group = active ? QPalette::Active : QPalette::Inactive;
                bg = option.palette.color(group, QPalette::Highlight);
                fg = option.palette.color(group, QPalette::HighlightedText);
            }
        } else if (cellColor.isValid()) {
            bg = cellColor.value<QBrush>().color();
            fg = style ? style->text : option.palette.color(QPalette::Text);
        } else if (style) {
            bg = row % 2 == 0 ? style->contentEven : style->contentOdd;
            fg = style->text;
        } else {
            bg = option.palette.color(QPalette::Base);
            fg = option.palette.color(QPalette::Text);
        }
    }
    if (!footer && view_->customDraw_) {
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
            const QRect tr = r.adjusted(3, 0, -3, 0);
            painter->drawText(tr, int(align), option.fontMetrics.elidedText(text, Qt::ElideRight, tr.width()));
        }
    }
    painter->setPen(kGridLine);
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
        combo->setProperty("initial", -2);
        // A choice from the list is final: write it (and post, when so set).
        connect(combo, &QComboBox::activated, view, [view, combo] {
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
        line->setFrame(false);
        if (spec.upperCase) {
            connect(line, &QLineEdit::textEdited, line, [line](const QString &t) {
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
    editor->installEventFilter(const_cast<GridDelegate *>(this));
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
        combo->setProperty("initial", i);
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
        line->setModified(false);
        line->selectAll();
    }
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    view_->lastCommitOk_ = commitTo(editor, model, index);
}

bool GridDelegate::commitTo(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (!index.isValid()) return true;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (combo->currentIndex() == combo->property("initial").toInt() || combo->currentIndex() < 0) return true;
        const bool ok = model->setData(index, combo->currentIndex(), DatasetModel::LookupIndexRole);
        if (ok) combo->setProperty("initial", combo->currentIndex());
        return ok;
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (!line->isModified()) return true;
        view_->committing_ = true;
        bool ok = false;
        try {
            ok = model->setData(index, line->text(), Qt::EditRole);
        } catch (...) {
            view_->committing_ = false;
            throw;
        }
        view_->committing_ = false;
        if (ok) line->setModified(false);
        return ok;
    }
    return true;
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
}

bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        toggle = option.rect.contains(static_cast<QMouseEvent *>(event)->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        toggle = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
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
        case Qt::Key_Backtab: event->accept(); return true;
        default: return false;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        view_->handleEditorFocusOut(editor, static_cast<QFocusEvent *>(event));
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QStyledItemDelegate::eventFilter(object, event);
    auto *key = static_cast<QKeyEvent *>(event);
    GridView *view = view_;
    bool handled = true;
    guarded([&] {
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const bool forward = key->key() != Qt::Key_Backtab && !(key->modifiers() & Qt::ShiftModifier);
            const bool isEnter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            view->commitData(editor);
            if (!view->lastCommitOk_) return;
            view->closeEditor(editor, QAbstractItemDelegate::NoHint);
            if (!isEnter || view->enterMoves_) view->moveToNextCell(forward);
            return;
        }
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
            if (qobject_cast<QComboBox *>(editor)) {
                handled = false;
                return;
            }
            // Leaving the cell by row: hand the key to the grid, whose gate
            // writes the value before the row changes.
            {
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

// ---------------------------------------------------------------- header

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logical) const
{
    const int band = bandHeight();
    const QRect r = rect.adjusted(0, band, 0, 0);
    const auto &style = view_->gridStyle();
    GridColumn *column = view_->column(logical);
    painter->save();
    if (!style) {
        QHeaderView::paintSection(painter, r, logical);
    } else {
        painter->fillRect(r, style->header);
        painter->setPen(Qt::white);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->setPen(QColor(128, 128, 128));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        QFont f = font();
        painter->setFont(f);
        painter->setPen(style->headerText);
        const QRect tr = r.adjusted(4, 0, -4, 0);
        const QString text = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
        painter->drawText(tr, int(view_->headerAlignment() | Qt::AlignVCenter),
                          QFontMetrics(f).elidedText(text, Qt::ElideRight, tr.width()));
    }
    if (column && column->sortOrder() != SortOrder::None) {
        const int s = 4, cx = r.right() - 8, cy = r.center().y();
        QPolygon arrow;
        if (column->sortOrder() == SortOrder::Ascending)
            arrow << QPoint(cx - s, cy + s / 2) << QPoint(cx + s, cy + s / 2) << QPoint(cx, cy - s / 2);
        else
            arrow << QPoint(cx - s, cy - s / 2) << QPoint(cx + s, cy - s / 2) << QPoint(cx, cy + s / 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(64, 64, 64));
        painter->drawPolygon(arrow);
    }
    painter->restore();
}

void GridHeader::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    const int h = bandHeight();
    if (h == 0) return;
    QPainter p(viewport());
    const auto &style = view_->gridStyle();
    const QColor fill = style && style->bandHeader ? *style->bandHeader : palette().color(QPalette::Button);
    const QFont f = style ? style->bandHeaderFont : font();
    p.setFont(f);
    // Bands in order, each over the visible columns assigned to it; columns in
    // no band get an empty cell above them.
    for (int visual = 0; visual < count();) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical)) {
            ++visual;
            continue;
        }
        GridColumn *c = view_->column(logical);
        const int band = c ? c->band() : -1;
        int left = sectionViewportPosition(logical);
        int right = left + sectionSize(logical);
        int next = visual + 1;
        for (; next < count(); ++next) {
            const int l = logicalIndex(next);
            if (isSectionHidden(l)) continue;
            GridColumn *nc = view_->column(l);
            if ((nc ? nc->band() : -1) != band || band < 0) break;
            right = sectionViewportPosition(l) + sectionSize(l);
        }
        const QRect r(left, 0, right - left, h);
        p.fillRect(r, fill);
        p.setPen(Qt::white);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(QColor(128, 128, 128));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        if (band >= 0) {
            p.setPen(style ? style->headerText : palette().color(QPalette::ButtonText));
            p.drawText(r, Qt::AlignCenter, view_->bandCaption(band));
        }
        visual = next;
    }
}

// ---------------------------------------------------------------- footer

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &style = view_->gridStyle();
    p.fillRect(rect(), style ? style->footer : palette().color(QPalette::Button));
    p.setFont(view_->font());
    QHeaderView *header = view_->header();
    const QPoint origin = mapFromGlobal(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    p.setClipRect(QRect(origin.x(), 0, view_->viewport()->width(), height()));
    for (GridColumn *c : view_->columns()) {
        if (header->isSectionHidden(c->index())) continue;
        const QString text = view_->footerText(c);
        if (text.isEmpty()) continue;
        const int x = origin.x() + header->sectionViewportPosition(c->index());
        const QRect cell(x + 2, 3, header->sectionSize(c->index()) - 4, height() - 6);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(cell.topLeft(), cell.topRight());
        p.drawLine(cell.topLeft(), cell.bottomLeft());
        p.setPen(Qt::white);
        p.drawLine(cell.bottomLeft(), cell.bottomRight());
        p.drawLine(cell.topRight(), cell.bottomRight());
        p.setPen(style ? style->text : palette().color(QPalette::ButtonText));
        p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

// ---------------------------------------------------------------- GridColumn

GridColumn::GridColumn(GridView *view, int index) : QObject(view), view_(view), index_(index) {}

QString GridColumn::fieldName() const
{
    return view_->model_->spec(index_).fieldName;
}

void GridColumn::setFieldName(const QString &name)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) { s.fieldName = name; });
}

QString GridColumn::caption() const
{
    return view_->model_->caption(index_);
}

void GridColumn::setHint(const QString &hint)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) { s.hint = hint; });
}

void GridColumn::setCaption(const QString &caption)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) { s.caption = caption; });
}

bool GridColumn::isVisible() const
{
    return !view_->hidden_[static_cast<std::size_t>(index_)];
}

void GridColumn::setVisible(bool on)
{
    view_->hidden_[static_cast<std::size_t>(index_)] = !on;
    view_->applyColumnVisibility();
}

void GridColumn::setWidth(int width)
{
    width_ = std::max(8, width);
    if (!view_->autoWidth_) view_->header()->resizeSection(index_, width_);
    view_->fitColumns();
}

bool GridColumn::isReadOnly() const
{
    return view_->model_->spec(index_).readOnly;
}

void GridColumn::setReadOnly(bool on)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) { s.readOnly = on; });
}

void GridColumn::setDisplayFormat(const QString &mask)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) { s.displayFormat = mask.toStdString(); });
    view_->dataChangedSomewhere();
}

void GridColumn::setContentColor(std::optional<QColor> color)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) { s.background = color; });
}

void GridColumn::setEditableStyle(bool on)
{
    setContentColor(on ? std::optional<QColor>(editableCellColor()) : std::nullopt);
}

void GridColumn::setAlignment(Qt::Alignment alignment)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) { s.alignment = alignment; });
}

void GridColumn::setUpperCase(bool on)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) { s.upperCase = on; });
}

void GridColumn::setButtonEditor(std::function<void(GridColumn &)> onClick, bool f3)
{
    onButton_ = std::move(onClick);
    f3_ = f3;
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) {
        s.editor = onButton_ ? CellEditor::Button : CellEditor::Text;
    });
}

void GridColumn::setLookup(DataSource *list, const QString &keyField, const QString &listField, bool postOnChoice)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) {
        s.editor = CellEditor::Lookup;
        s.lookupSource = list;
        s.lookupKeyField = keyField;
        s.lookupListField = listField;
        s.postOnChoice = postOnChoice;
    });
}

void GridColumn::setCheckBox(data::Value checked, data::Value unchecked, bool postOnChoice)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) {
        s.editor = CellEditor::CheckBox;
        s.checkedValue = std::move(checked);
        s.uncheckedValue = std::move(unchecked);
        s.postOnChoice = postOnChoice;
    });
}

void GridColumn::setOnValidate(std::function<void(CellValidation &)> handler)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) { s.onValidate = std::move(handler); });
}

void GridColumn::setGroupIndex(int index)
{
    groupIndex_ = index;
    view_->updateGrouping();
}

void GridColumn::setSortOrder(SortOrder order)
{
    sort_ = order;
    view_->header()->viewport()->update();
}

void GridColumn::setBand(int band)
{
    band_ = band;
    view_->header()->viewport()->update();
    view_->updateGeometries();
}

QString GridColumn::displayText(int datasetRow) const
{
    return view_->model_->displayText(datasetRow, index_);
}

data::Field *GridColumn::field() const
{
    return view_->model_->field(index_);
}

int GridColumn::screenWidth() const
{
    return view_->header_->isSectionHidden(index_) ? 0 : view_->header_->sectionSize(index_);
}

void GridColumn::pressButton()
{
    view_->pressButton(this);
}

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
    connect(this, &QAbstractItemView::doubleClicked, this, guard([this](const QModelIndex &index) {
        const int row = datasetRow(index);
        if (row >= 0) Q_EMIT rowDoubleClicked(row);
    }));
}

GridView::~GridView()
{
    for (auto &c : sourceConnections_) disconnect(c);
    if (source_) source_->removePendingInput(this);
}

void GridView::installModel(QAbstractItemModel *model)
{
    if (QTreeView::model() == model) return;
    QItemSelectionModel *old = selectionModel();
    QTreeView::setModel(model);
    QItemSelectionModel *created = selectionModel();
    setSelectionModel(new CurrentGate(model, this));
    if (created != old) delete created;
    delete old;
    header_->setSectionsClickable(true);
    applyColumnVisibility();
}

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
    const int i = model_->addColumn(std::move(spec));
    auto *c = new GridColumn(this, i);
    c->setObjectName(objectName);
    columns_.push_back(c);
    hidden_.push_back(false);
    header_->resizeSection(i, c->width());
    applyColumnVisibility();
    fitColumns();
    if (!currentIndex().isValid()) syncFromDataset();
    return c;
}

GridColumn *GridView::column(int index) const
{
    return index >= 0 && index < static_cast<int>(columns_.size()) ? columns_[static_cast<std::size_t>(index)] : nullptr;
}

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
    setReadOnly(readOnly_);
}

void GridView::setReadOnly(bool on)
{
    readOnly_ = on;
    const bool editing = editable_ && !readOnly_;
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

QString GridView::footerText(const GridColumn *column) const
{
    if (!column) return {};
    const auto i = static_cast<std::size_t>(column->index());
    if (footerCache_.size() != columns_.size()) footerCache_.assign(columns_.size(), std::nullopt);
    if (footerCache_[i]) return *footerCache_[i];
    QString text;
    for (const FooterSummary &s : footerSummaries_) {
        if (s.column != column->index()) continue;
        const data::Query *q = dataSet();
        const double v = s.kind == SummaryKind::Sum ? model_->sum(s.column)
                                                    : (q && q->isOpen() ? q->recordCount() : 0);
        text = formatNumber(v, std::string_view(s.format));
        break;
    }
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
    if (!footerWidget_) return;
    footerWidget_->setVisible(footerVisible_);
    footerWidget_->update();
}

// ---------------------------------------------------------------- grouping

void GridView::updateGrouping()
{
    std::vector<GridColumn *> byIndex;
    for (GridColumn *c : columns_)
        if (c->groupIndex() >= 0) byIndex.push_back(c);
    std::stable_sort(byIndex.begin(), byIndex.end(),
                     [](const GridColumn *a, const GridColumn *b) { return a->groupIndex() < b->groupIndex(); });
    const int col = currentIndex().column();
    discardOpenEditor();
    if (byIndex.empty()) {
        grouped_ = false;
        installModel(model_);
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setIndentation(0);
    } else {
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
    if (q && q->isOpen() && q->recNo() >= 0) {
        syncing_ = true;
        selectionModel()->setCurrentIndex(viewIndex(q->recNo(), std::max(col, firstVisibleColumn())),
                                          QItemSelectionModel::NoUpdate);
        syncing_ = false;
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
    for (std::size_t i = 0; i < hidden_.size() && static_cast<int>(i) < header_->count(); ++i)
        setColumnHidden(static_cast<int>(i), hidden_[i]);
    fitColumns();
    updateFooter();
}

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
    setCurrentIndex(viewIndex(row, c->index()));
}

bool GridView::allowCurrentChange(QModelIndex &to)
{
    if (syncing_ || !to.isValid()) return true;
    if (!isDataIndex(to)) return false;
    int row = datasetRow(to);
    const int column = to.column();
    if (editor_ && QModelIndex(editingIndex_) != to) {
        if (!commitOpenEditor()) return false;
    }
    data::Query *q = dataSet();
    if (!q || !q->isOpen()) return true;
    if (row != q->recNo() && canFocusRow_) {
        bool allowed = false;
        guarded([&] { allowed = canFocusRow_(row); });
        if (!allowed) return false;
    }
    if (row != q->recNo() || datasetRow(to) != row) {
        bool ok = false;
        movingDataset_ = true;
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
                if (q->recordCount() < before && at < row) --row;
            }
            if (row >= 0 && row < q->recordCount() && row != q->recNo()) q->moveTo(row);
            ok = row >= 0 && row < q->recordCount();
        });
        movingDataset_ = false;
        if (!ok) {
            syncFromDataset();
            return false;
        }
    }
    to = viewIndex(row, column);
    return to.isValid();
}

void GridView::syncFromDataset(bool firstColumn)
{
    if (movingDataset_) return;
    data::Query *q = dataSet();
    if (!q || !q->isOpen() || q->isEmpty() || q->recNo() < 0) {
        if (currentIndex().isValid()) {
            syncing_ = true;
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            syncing_ = false;
        }
        return;
    }
    const QModelIndex cur = currentIndex();
    const int col = firstColumn || !cur.isValid() ? firstVisibleColumn() : cur.column();
    const QModelIndex target = viewIndex(q->recNo(), col);
    if (!target.isValid() || target == cur) return;
    if (editor_ && datasetRow(editingIndex_) != q->recNo()) discardOpenEditor();
    for (QModelIndex p = target.parent(); p.isValid(); p = p.parent()) expand(p);
    syncing_ = true;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    syncing_ = false;
    scrollTo(target);
}

void GridView::onReset()
{
    discardOpenEditor();
    applyColumnVisibility();
    if (grouped_) expandAll();
    syncFromDataset();
    dataChangedSomewhere();
}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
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
    QModelIndex idx = QTreeView::moveCursor(action, modifiers);
    if (!grouped_) return idx;
    // Group rows and footers are passed over: the cursor lands on data rows only.
    const bool up = action == MoveUp || action == MovePageUp || action == MoveEnd || action == MovePrevious;
    for (QModelIndex i = idx; i.isValid(); i = up ? indexAbove(i) : indexBelow(i))
        if (isDataIndex(i)) return model()->index(i.row(), cur.isValid() ? cur.column() : i.column(), i.parent());
    for (QModelIndex i = idx; i.isValid(); i = up ? indexBelow(i) : indexAbove(i))
        if (isDataIndex(i)) return model()->index(i.row(), cur.isValid() ? cur.column() : i.column(), i.parent());
    return cur;
}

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
    if (!next.isValid() || datasetRow(next) == datasetRow(cur)) return;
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
    lastCommitOk_ = delegate_->commitTo(editor, model(), editingIndex_);
}

void GridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor == editor_) {
        editor_ = nullptr;
        editingIndex_ = QPersistentModelIndex();
    }
    QTreeView::closeEditor(editor, hint);
    viewport()->update();
}

bool GridView::commitOpenEditor()
{
    if (!editor_) return true;
    QWidget *editor = editor_;
    commitData(editor);
    if (!lastCommitOk_) {
        if (editor_) editor_->setFocus();
        return false;
    }
    if (editor_ == editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void GridView::discardOpenEditor()
{
    if (editor_) closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
}

void GridView::commitInput()
{
    if (!commitOpenEditor()) throw Abort();
}

void GridView::handleEditorFocusOut(QWidget *editor, QFocusEvent *event)
{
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
    const auto handler = c->onButton_;
    guarded([&] { handler(*c); });
    if (editor_ && editingIndex_.column() == c->index()) delegate_->setEditorData(editor_, editingIndex_);
}

// ---------------------------------------------------------------- keyboard and mouse

void GridView::keyPressEvent(QKeyEvent *event)
{
    data::Query *q = dataSet();
    const bool editing = q && (q->state() == data::DatasetState::Edit || q->state() == data::DatasetState::Insert);
    const bool canChange = !readOnly_ && q && q->isOpen() && (q->cachedUpdates() || q->updateObject());
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_F3:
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
            const QModelIndex below = moveCursor(MoveDown, Qt::NoModifier);
            const bool last = !below.isValid() || datasetRow(below) == focusedRow();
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
    wasCurrentOnPress_ = at.isValid() && at == currentIndex();
    guarded([&] { QTreeView::mousePressEvent(event); });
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

// ---------------------------------------------------------------- painting

void GridView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!grouped_ || grouping_->kind(index) != GroupingModel::NodeKind::Group) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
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
    view_ = new GridView(this);
    footer_ = new GridFooter(view_, this);
    footer_->hide();
    layout->addWidget(view_, 1);
    layout->addWidget(footer_);
    view_->footerWidget_ = footer_;
    setFocusProxy(view_);
}

}  // namespace korva::widgets

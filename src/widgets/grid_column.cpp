/*
 * Gives one column of a grid a handle for its settings. What concerns the cells' content and
 * editor is written through updateSpec() into the model's ColumnSpec at this index; visibility
 * lives in the view's hidden_ list, and width, grouping, sort arrow, band and button handler live
 * in the column. Setters of the latter kinds store first and then have the view or its header
 * catch up, so the order inside them matters.
 */
#include "widgets/grid_column.h"

#include <QHeaderView>

#include "widgets/grid_header.h"
#include "widgets/grid_view.h"
#include "widgets/guard.h"

namespace korva::widgets {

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
    // This is the stored wish; whether the section is hidden on the screen is asked of the header,
    // as screenWidth() does.
    return !view_->hidden_[static_cast<std::size_t>(index_)];
}

void GridColumn::setVisible(bool on)
{
    view_->hidden_[static_cast<std::size_t>(index_)] = !on;
    view_->applyColumnVisibility();
}

void GridColumn::setWidth(int width)
{
    // Widths below 8 are raised, so setWidth(3) stores 8 and the column can still be seen.
    width_ = std::max(8, width);
    // With automatic widths the section is left alone here, and the stored number serves
    // fitColumns() as this column's share.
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
    // Cells already on the screen hold text made with the former mask.
    view_->dataChangedSomewhere();
}

void GridColumn::setContentColor(std::optional<QColor> color)
{
    view_->model_->updateSpec(index_, [&](ColumnSpec &s) { s.background = color; });
}

void GridColumn::setEditableStyle(bool on)
{
    // Switching off clears the column's colour altogether, including one set earlier through
    // setContentColor().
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
    // Stored before updateSpec(), because the lambda below tests onButton_. An empty handler
    // thereby turns the cell back into a plain text editor.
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
        // Both values are moved out of the parameters, so updateSpec() must run this lambda no
        // more than once.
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
    // The view regroups from the columns' stored indexes, so the new one has to be in place first.
    // The initial -1 means not grouped.
    groupIndex_ = index;
    view_->updateGrouping();
}

void GridColumn::setSortOrder(SortOrder order)
{
    sort_ = order;
    // Repainting the header is enough, as no row changes place.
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
    // Read from the header, so it can differ from width_ when the columns are fitted to the grid.
    return view_->header_->isSectionHidden(index_) ? 0 : view_->header_->sectionSize(index_);
}

void GridColumn::pressButton()
{
    view_->pressButton(this);
}

}  // namespace korva::widgets

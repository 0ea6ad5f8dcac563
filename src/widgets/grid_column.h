#pragma once
// A column of a grid view: the field it shows, its title, width and band, its
// editor (line, button, lookup or check box), cell validation, and its place
// in the grouping and the sort arrows.

#include <QObject>
#include <functional>
#include <optional>

#include "widgets/data_source.h"
#include "widgets/dataset_model.h"

namespace korva::widgets {

class GridView;

enum class SortOrder { None, Ascending, Descending };

class GridColumn : public QObject {
    Q_OBJECT
public:
    GridView *view() const { return view_; }
    int index() const { return index_; }

    QString fieldName() const;
    void setFieldName(const QString &name);
    QString caption() const;
    void setCaption(const QString &caption);
    // The title's tooltip (what an abbreviated title means); the title itself when empty.
    void setHint(const QString &hint);
    bool isVisible() const;
    void setVisible(bool on);
    // The design width; with automatic widths, the share of the grid's width.
    int width() const { return width_; }
    void setWidth(int width);
    bool isReadOnly() const;
    void setReadOnly(bool on);
    // Overrides the field's display format.
    void setDisplayFormat(const QString &mask);
    void setContentColor(std::optional<QColor> color);
    // The editable-cell colour on (light yellow) or off.
    void setEditableStyle(bool on);
    void setAlignment(Qt::Alignment alignment);
    void setUpperCase(bool on);
    // The cell gets a button; clicking it, or F3 in the cell when `f3`, runs
    // the handler for the focused row.
    void setButtonEditor(std::function<void(GridColumn &)> onClick, bool f3 = true);
    bool hasButton() const { return static_cast<bool>(onButton_); }
    bool buttonOnF3() const { return f3_; }
    // The field holds a key of `list`'s rows; the cell shows `listField` and
    // offers the list. With `postOnChoice` a choice posts the row at once.
    void setLookup(DataSource *list, const QString &keyField, const QString &listField, bool postOnChoice = false);
    void setCheckBox(data::Value checked, data::Value unchecked, bool postOnChoice = false);
    void setOnValidate(std::function<void(CellValidation &)> handler);

    // Rows are grouped by the columns with a group index, lowest outermost.
    int groupIndex() const { return groupIndex_; }
    void setGroupIndex(int index);
    // Shown as an arrow in the title; sorting itself is the window's business.
    SortOrder sortOrder() const { return sort_; }
    void setSortOrder(SortOrder order);
    int band() const { return band_; }
    void setBand(int band);

    QString displayText(int datasetRow) const;
    // The field shown (null while the dataset is closed) and the width on screen.
    data::Field *field() const;
    int screenWidth() const;
    // Runs the button handler, guarded, for the focused row.
    void pressButton();

private:
    friend class GridView;
    GridColumn(GridView *view, int index);

    GridView *view_;
    int index_;
    int width_ = 64;
    int groupIndex_ = -1;
    SortOrder sort_ = SortOrder::None;
    int band_ = -1;
    std::function<void(GridColumn &)> onButton_;
    bool f3_ = true;
};

}  // namespace korva::widgets

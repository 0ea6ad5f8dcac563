#pragma once
// A table model over a data source's dataset: one model row per dataset row,
// one model column per configured column. Reading a cell is constant time
// (the rows live in the dataset); the dataset's changes arrive as fine-grained
// model signals, and only a reopening resets the model.

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "data/query.h"
#include "widgets/data_source.h"

namespace korva::widgets {

// What a cell's validation handler sees and may change. Setting `error`
// refuses the typed value: `errorText` is shown and the editor stays open.
struct CellValidation {
    int row = -1;
    int column = -1;
    QString fieldName;
    QString text;  // as typed; the handler may replace it
    QString errorText;
    bool error = false;
};

enum class CellEditor { Text, Button, Lookup, CheckBox };

struct ColumnSpec {
    QString fieldName;
    QString caption;            // empty: the field's display label
    QString hint;               // the title's tooltip; empty: the title itself, whole
    std::string displayFormat;  // empty: the field's display format
    bool readOnly = false;
    std::optional<QColor> background;
    Qt::Alignment alignment;  // none given: numbers right, the rest left
    bool upperCase = false;
    CellEditor editor = CellEditor::Text;
    // Lookup: the field holds a key of the list; the cell shows its text.
    QPointer<DataSource> lookupSource;
    QString lookupKeyField;
    QString lookupListField;
    bool postOnChoice = false;  // a choice (or a tick) posts the row at once
    data::Value checkedValue{1.0};
    data::Value uncheckedValue{0.0};
    std::function<void(CellValidation &)> onValidate;
};

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // For a lookup cell: the position of the chosen entry in lookupTexts().
    static constexpr int LookupIndexRole = Qt::UserRole + 1;

    explicit DatasetModel(QObject *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return source_; }
    data::Query *dataSet() const { return source_ ? source_->dataSet() : nullptr; }

    // Columns. With none configured and automatic columns on, every field of
    // the dataset is a column titled by its name, rebuilt at every opening.
    int addColumn(ColumnSpec spec);
    void clearColumns();
    void setAutoColumns(bool on);
    bool autoColumns() const { return auto_; }
    const ColumnSpec &spec(int column) const { return specs_[static_cast<std::size_t>(column)]; }
    // Changes a column's settings and tells the views.
    void updateSpec(int column, const std::function<void(ColumnSpec &)> &change);
    // The dataset column shown by a model column; -1 when the field is absent.
    int fieldIndex(int column) const;
    data::Field *field(int column) const;

    // Whether cells may be edited at all (the view's options).
    void setEditable(bool on);
    bool isEditable() const { return editable_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Edit text (Qt::EditRole), a lookup entry (LookupIndexRole) or a tick
    // (Qt::CheckStateRole) for the cell's row, which becomes the dataset's
    // current row. Runs the column's validation; a refused or invalid value
    // shows its message and returns false, leaving the field unchanged.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // A dataset that read only its first rows (Query::setRowLimit) reads more
    // when its view scrolls to the end of them. Not through Qt's fetchMore,
    // which a tree view calls at every layout, whether its end shows or not.
    bool hasMoreRows() const;
    void readMoreRows();
    // Reads every row still unread, for work that needs them all (an export).
    void readAllRows();

    // The raw value and the shown text of a cell.
    data::Value value(int row, int column) const;
    QString displayText(int row, int column) const;
    QString editText(int row, int column) const;
    QString caption(int column) const;
    // The mask a number of the column shows through: the column's own, or its field's.
    std::string effectiveMask(int column) const;
    // The texts of a lookup column's list, and its keys, in list order.
    const std::vector<QString> &lookupTexts(int column) const;
    const std::vector<data::Value> &lookupKeys(int column) const;
    // Sum of the numbers of a column over the given dataset rows (all rows
    // when `rows` is null); nulls count as nothing.
    double sum(int column, const std::vector<int> *rows = nullptr) const;

Q_SIGNALS:
    // The automatic columns were rebuilt for a newly opened dataset.
    void columnsRebuilt();

private:
    struct Lookup {
        std::unordered_map<std::string, int> indexOfKey;
        std::vector<QString> texts;
        std::vector<data::Value> keys;
        std::vector<QMetaObject::Connection> connections;
    };
    void onReset();
    void onRowInserted(int row);
    void onRowRemoved(int row);
    void onRowsAppended(int first);
    void onRowChanged(int row, int column);
    void resolveFields();
    void rebuildLookup(int column);
    void watchLookup(int column);
    bool writeCell(int row, int column, const QVariant &value, int role);

    QPointer<DataSource> source_;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<ColumnSpec> specs_;
    std::vector<int> fieldIndex_;  // per column, resolved at each opening
    std::vector<Lookup> lookups_;  // per column; empty for other editors
    int rows_ = 0;
    // The dataset announces a row after it came or went; while the model
    // announces it in turn, rows are shown as they were before.
    int arriving_ = -1;
    int leaving_ = -1;
    bool auto_ = false;
    bool editable_ = true;
};

// A key as text that numbers of any type and equal texts share.
std::string keyString(const data::Value &v);

}  // namespace korva::widgets

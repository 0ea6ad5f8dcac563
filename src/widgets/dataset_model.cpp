/*
 * Presents the rows of a data source's dataset to Qt's table views and writes edited cells back to
 * it. Cell values stay in the dataset and are read on demand; the model itself keeps the row
 * count, each column's resolved field index and the lookup tables. Dataset events arrive as
 * DataSource signals and are turned into Qt's begin/end notifications, so rows_ may change only
 * between such a pair. specs_, fieldIndex_ and lookups_ run in parallel, one entry per column.
 * Edits pass from setData through writeCell to the dataset's current row, and repainting relies on
 * the event that comes back to onRowChanged.
 */
#include "widgets/dataset_model.h"

#include <QBrush>
#include <charconv>

#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"
#include "widgets/wait.h"

namespace korva::widgets {

// Turns a value into a string that can be compared and hashed as a lookup key. Integers and floats
// both go through toFloat, so integer 5 and float 5.0 both give "n5", while the text "5" gives
// "t5" and matches neither. Null gives the empty string, which no other value can produce because
// the rest carry a prefix letter.
std::string keyString(const data::Value &v)
{
    switch (v.type()) {
    case data::ValueType::Null: return {};
    case data::ValueType::Float:
    case data::ValueType::Integer: {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toFloat());
        return "n" + std::string(buf, r.ptr);
    }
    case data::ValueType::DateTime: {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toDateTime().days);
        return "d" + std::string(buf, r.ptr);
    }
    default: return "t" + v.toText();
    }
}

namespace {

bool isNumber(const data::Value &v)
{
    return v.type() == data::ValueType::Float || v.type() == data::ValueType::Integer;
}

// Returned by reference for a column out of range, so they have to outlive the call.
const std::vector<QString> kNoTexts;
const std::vector<data::Value> kNoKeys;

}  // namespace

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataSource(DataSource *source)
{
    for (auto &c : connections_) disconnect(c);
    connections_.clear();
    source_ = source;
    if (source_) {
        connections_.push_back(connect(source_, &DataSource::reset, this, &DatasetModel::onReset));
        connections_.push_back(connect(source_, &DataSource::rowInserted, this, &DatasetModel::onRowInserted));
        connections_.push_back(connect(source_, &DataSource::rowRemoved, this, &DatasetModel::onRowRemoved));
        connections_.push_back(connect(source_, &DataSource::rowsAppended, this, &DatasetModel::onRowsAppended));
        connections_.push_back(connect(source_, &DataSource::rowChanged, this, &DatasetModel::onRowChanged));
    }
    // The signals report only later changes, so the present state of the new source is taken over
    // here.
    onReset();
}

// The three per-column vectors must grow together before endInsertColumns, since a view may query
// the new column at once. The lookup is filled only after that, when its entry in lookups_ exists.
int DatasetModel::addColumn(ColumnSpec spec)
{
    const int c = static_cast<int>(specs_.size());
    beginInsertColumns({}, c, c);
    specs_.push_back(std::move(spec));
    fieldIndex_.push_back(-1);
    lookups_.emplace_back();
    resolveFields();
    endInsertColumns();
    watchLookup(c);
    return c;
}

void DatasetModel::clearColumns()
{
    beginResetModel();
    // The lookup handlers hold a column number; left connected, they would index into the emptied
    // vectors.
    for (auto &l : lookups_)
        for (auto &c : l.connections) disconnect(c);
    specs_.clear();
    fieldIndex_.clear();
    lookups_.clear();
    endResetModel();
}

// While this is on, every reset with an open dataset replaces the present columns by one per
// field. Turning it off keeps the columns as they are.
void DatasetModel::setAutoColumns(bool on)
{
    auto_ = on;
    onReset();
}

// The old names and lookup source are copied first, so that fields are resolved and the lookup
// rebuilt only when `change` touched them. `change` must not add or remove columns, because s
// refers into specs_.
void DatasetModel::updateSpec(int column, const std::function<void(ColumnSpec &)> &change)
{
    ColumnSpec &s = specs_[static_cast<std::size_t>(column)];
    const QString field = s.fieldName;
    const DataSource *lookup = s.lookupSource;
    const QString key = s.lookupKeyField, list = s.lookupListField;
    change(s);
    if (s.fieldName != field) resolveFields();
    if (s.lookupSource != lookup || s.lookupKeyField != key || s.lookupListField != list) watchLookup(column);
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    if (rows_ > 0) Q_EMIT dataChanged(index(0, column), index(rows_ - 1, column));
}

// Looks every column's field up again by name. An index of -1 marks a column with no field, either
// because the dataset is closed or because it has no field of that name.
void DatasetModel::resolveFields()
{
    const data::Query *q = dataSet();
    for (std::size_t c = 0; c < specs_.size(); ++c) {
        fieldIndex_[c] = -1;
        if (!q || !q->isOpen()) continue;
        if (data::Field *f = const_cast<data::Query *>(q)->findField(specs_[c].fieldName.toStdString())) {
            fieldIndex_[c] = f->index();
            // A message about the field names it as the grid titles it.
            if (!f->hasDisplayLabel() && !specs_[c].caption.isEmpty()) f->setDisplayLabel(specs_[c].caption.toStdString());
        }
    }
}

int DatasetModel::fieldIndex(int column) const
{
    return column >= 0 && column < static_cast<int>(fieldIndex_.size()) ? fieldIndex_[static_cast<std::size_t>(column)]
                                                                          : -1;
}

data::Field *DatasetModel::field(int column) const
{
    const int fi = fieldIndex(column);
    data::Query *q = dataSet();
    // The index dates from the last resolveFields, so it is checked against the fields the dataset
    // has now.
    if (fi < 0 || !q || fi >= q->fieldCount()) return nullptr;
    return &q->field(fi);
}

void DatasetModel::setEditable(bool on)
{
    if (on == editable_) return;
    editable_ = on;
    // No value changed, but views have to ask for the flags again.
    if (rows_ > 0 && !specs_.empty()) Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

void DatasetModel::onReset()
{
    beginResetModel();
    data::Query *q = dataSet();
    const bool open = q && q->isOpen();
    bool rebuilt = false;
    // With a closed dataset the automatic columns of the last open one stay, without rows.
    if (auto_ && open) {
        specs_.clear();
        fieldIndex_.clear();
        lookups_.clear();
        for (int i = 0; i < q->fieldCount(); ++i) {
            ColumnSpec s;
            s.fieldName = QString::fromStdString(q->field(i).name());
            s.caption = s.fieldName;
            specs_.push_back(std::move(s));
            fieldIndex_.push_back(i);
            lookups_.emplace_back();
        }
        rebuilt = true;
    }
    resolveFields();
    rows_ = open ? q->recordCount() : 0;
    endResetModel();
    // Sent after endResetModel, so that a receiver finds the new columns complete.
    if (rebuilt) Q_EMIT columnsRebuilt();
}

void DatasetModel::onRowInserted(int row)
{
    // The dataset already holds the new row, while views still use the old numbering until the
    // insertion is announced. data() uses arriving_ to bridge this: with a row arriving at 2, a
    // view asking for its old row 2 is given dataset row 3.
    arriving_ = row;
    beginInsertRows({}, row, row);
    arriving_ = -1;
    ++rows_;
    endInsertRows();
}

// Appended rows leave the earlier numbers alone, so no shift as in onRowInserted is needed. With
// rows_ at 100, first at 100 and 150 records, rows 100 to 149 are announced. When the event does
// not continue from rows_, the model is out of step and starts over.
void DatasetModel::onRowsAppended(int first)
{
    const data::Query *q = dataSet();
    const int count = q && q->isOpen() ? q->recordCount() : 0;
    if (first != rows_ || count <= rows_) return onReset();
    beginInsertRows({}, rows_, count - 1);
    rows_ = count;
    endInsertRows();
}

bool DatasetModel::hasMoreRows() const
{
    const data::Query *q = dataSet();
    // More rows are read only in browse state, not during an edit or insert.
    return q && q->isOpen() && q->hasMoreRows() && q->state() == data::DatasetState::Browse;
}

// The row count is not touched here; the fetched rows reach the model through onRowsAppended.
void DatasetModel::readMoreRows()
{
    if (!hasMoreRows()) return;
    WaitCursor wait;
    dataSet()->fetchMoreRows();
}

void DatasetModel::readAllRows()
{
    if (!hasMoreRows()) return;
    WaitCursor wait;
    dataSet()->fetchMoreRows(true);
}

void DatasetModel::onRowRemoved(int row)
{
    // The counterpart of arriving_: the dataset has already dropped the row while views still
    // count it. With row 2 leaving, old row 3 is read from dataset row 2, and old row 2 reads as
    // empty.
    leaving_ = row;
    beginRemoveRows({}, row, row);
    leaving_ = -1;
    --rows_;
    endRemoveRows();
}

// `column` is a field index, not a model column, and several columns may show the same field.
// Unresolved columns hold -1 and cannot match, because negative values were handled above.
void DatasetModel::onRowChanged(int row, int column)
{
    if (row < 0 || row >= rows_ || specs_.empty()) return;
    if (column < 0) {
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        return;
    }
    // One signal per cell: a view refreshes an open editor only for a single cell.
    for (std::size_t c = 0; c < fieldIndex_.size(); ++c)
        if (fieldIndex_[c] == column) Q_EMIT dataChanged(index(row, static_cast<int>(c)), index(row, static_cast<int>(c)));
}

void DatasetModel::watchLookup(int column)
{
    Lookup &l = lookups_[static_cast<std::size_t>(column)];
    for (auto &c : l.connections) disconnect(c);
    l.connections.clear();
    const ColumnSpec &s = specs_[static_cast<std::size_t>(column)];
    if (s.lookupSource) {
        // The handler captures the column number rather than references, since the vectors may
        // reallocate when columns are added. The whole column is repainted because one list entry
        // may be shown in many rows.
        auto rebuild = [this, column] {
            rebuildLookup(column);
            if (rows_ > 0) Q_EMIT dataChanged(index(0, column), index(rows_ - 1, column));
        };
        l.connections.push_back(connect(s.lookupSource, &DataSource::reset, this, rebuild));
        l.connections.push_back(connect(s.lookupSource, &DataSource::rowInserted, this, rebuild));
        l.connections.push_back(connect(s.lookupSource, &DataSource::rowRemoved, this, rebuild));
        l.connections.push_back(connect(s.lookupSource, &DataSource::rowChanged, this, rebuild));
    }
    rebuildLookup(column);
}

// The tables are emptied first, so a missing or closed list, or a wrong field name, leaves a
// lookup that shows nothing.
void DatasetModel::rebuildLookup(int column)
{
    Lookup &l = lookups_[static_cast<std::size_t>(column)];
    l.indexOfKey.clear();
    l.texts.clear();
    l.keys.clear();
    const ColumnSpec &s = specs_[static_cast<std::size_t>(column)];
    data::Query *q = s.lookupSource ? s.lookupSource->dataSet() : nullptr;
    if (!q || !q->isOpen()) return;
    const data::Field *key = q->findField(s.lookupKeyField.toStdString());
    const data::Field *text = q->findField(s.lookupListField.toStdString());
    if (!key || !text) return;
    for (int r = 0; r < q->recordCount(); ++r) {
        const data::Value &k = q->valueAt(r, key->index());
        // emplace keeps the first row of a repeated key, while keys and texts still get an entry
        // for every row. With keys 7, 9, 7, a cell holding 7 shows entry 0, and choosing entry 2
        // writes 7 as well.
        l.indexOfKey.emplace(keyString(k), r);
        l.keys.push_back(k);
        l.texts.push_back(widgets::displayText(q->valueAt(r, text->index()), text->displayFormat()));
    }
}

const std::vector<QString> &DatasetModel::lookupTexts(int column) const
{
    return column >= 0 && column < static_cast<int>(lookups_.size()) ? lookups_[static_cast<std::size_t>(column)].texts
                                                                      : kNoTexts;
}

const std::vector<data::Value> &DatasetModel::lookupKeys(int column) const
{
    return column >= 0 && column < static_cast<int>(lookups_.size()) ? lookups_[static_cast<std::size_t>(column)].keys
                                                                      : kNoKeys;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(specs_.size());
}

// The column's own format wins over the field's. The column must be in range.
std::string DatasetModel::effectiveMask(int column) const
{
    const ColumnSpec &s = specs_[static_cast<std::size_t>(column)];
    if (!s.displayFormat.empty()) return s.displayFormat;
    const data::Field *f = field(column);
    return f ? f->displayFormat() : std::string();
}

data::Value DatasetModel::value(int row, int column) const
{
    const data::Query *q = dataSet();
    const int fi = fieldIndex(column);
    // Checked against the dataset's own count rather than rows_, because the two differ while an
    // insertion or removal is being announced.
    if (!q || fi < 0 || row < 0 || row >= q->recordCount()) return {};
    return q->valueAt(row, fi);
}

QString DatasetModel::displayText(int row, int column) const
{
    const data::Query *q = dataSet();
    const int fi = fieldIndex(column);
    if (!q || fi < 0 || row < 0 || row >= q->recordCount()) return {};
    const data::Value &v = q->valueAt(row, fi);
    const ColumnSpec &s = specs_[static_cast<std::size_t>(column)];
    switch (s.editor) {
    // The tick is supplied through Qt::CheckStateRole, so no text appears beside it.
    case CellEditor::CheckBox: return {};
    case CellEditor::Lookup: {
        const Lookup &l = lookups_[static_cast<std::size_t>(column)];
        const auto it = l.indexOfKey.find(keyString(v));
        // A key missing from the list shows as blank, not as the raw key. A null cell is blank
        // too, unless the list has a null key.
        return it == l.indexOfKey.end() ? QString() : l.texts[static_cast<std::size_t>(it->second)];
    }
    default: break;
    }
    // The format applies to numbers only; other values are shown without it.
    if (isNumber(v)) {
        const data::Field &f = const_cast<data::Query *>(q)->field(fi);
        return formatNumber(v.toFloat(), std::string_view(s.displayFormat.empty() ? f.displayFormat() : s.displayFormat));
    }
    return widgets::displayText(v);
}

// In a lookup column this is the text of the key, not of the list entry.
QString DatasetModel::editText(int row, int column) const
{
    const data::Value v = value(row, column);
    return widgets::editText(v);
}

QString DatasetModel::caption(int column) const
{
    const ColumnSpec &s = specs_[static_cast<std::size_t>(column)];
    if (!s.caption.isEmpty()) return s.caption;
    if (const data::Field *f = field(column)) return QString::fromStdString(f->displayLabel());
    return s.fieldName;
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_) return {};
    // The index uses the view's numbering; r becomes the dataset's row. Outside the announcements
    // of a single insertion or removal both markers are -1 and r stays as it is.
    int r = index.row();
    const int c = index.column();
    if (arriving_ >= 0 && r >= arriving_) ++r;
    if (leaving_ >= 0 && r >= leaving_) {
        if (r == leaving_) return {};  // its values are gone already
        --r;
    }
    const ColumnSpec &s = specs_[static_cast<std::size_t>(c)];
    switch (role) {
    case Qt::DisplayRole: return displayText(r, c);
    case Qt::EditRole: return editText(r, c);
    case LookupIndexRole: {
        if (s.editor != CellEditor::Lookup) return {};
        const Lookup &l = lookups_[static_cast<std::size_t>(c)];
        const auto it = l.indexOfKey.find(keyString(value(r, c)));
        // -1 tells an editor that the key is not in the list; a column without a lookup gives an
        // invalid QVariant instead.
        return it == l.indexOfKey.end() ? -1 : it->second;
    }
    case Qt::CheckStateRole:
        if (s.editor != CellEditor::CheckBox) return {};
        // Compared through keyString, so a field holding integer 1 matches a checked value of 1.0.
        // Null and every value other than checkedValue count as unticked.
        return value(r, c).isNull() || keyString(value(r, c)) != keyString(s.checkedValue) ? Qt::Unchecked : Qt::Checked;
    case Qt::TextAlignmentRole: {
        if (s.alignment) return QVariant::fromValue(s.alignment | Qt::AlignVCenter);
        const data::Field *f = field(c);
        // A lookup on a numeric key shows text, so it is aligned left like other text.
        const bool numeric = f && (f->type() == data::FieldType::Float || f->type() == data::FieldType::Integer) &&
                             s.editor != CellEditor::Lookup;
        return QVariant::fromValue((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
        if (s.background) return QBrush(*s.background);
        return {};
    default: return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return caption(section);
    // A title cut short by its column, or an abbreviation, reads in full on hovering.
    if (role == Qt::ToolTipRole) {
        const QString &hint = specs_[static_cast<std::size_t>(section)].hint;
        return hint.isEmpty() ? caption(section) : hint;
    }
    return {};
}

// setData relies on these flags as its gate, so a condition added here also blocks writing. The
// dataset must have cached updates or an update object, as in DataSource::canModify.
Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const ColumnSpec &s = specs_[static_cast<std::size_t>(index.column())];
    const data::Field *fld = field(index.column());
    const data::Query *q = dataSet();
    const bool writable = editable_ && !s.readOnly && fld && !fld->readOnly() && q &&
                          (q->cachedUpdates() || q->updateObject());
    if (writable) {
        // A check box cell is toggled in place and is not marked editable, so views open no text
        // editor on it.
        if (s.editor == CellEditor::CheckBox)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows_) return false;
    if (!(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return false;
    // Views call setData from event handlers, and Qt does not support exceptions passing through
    // its event loop. A refused value is therefore reported here and returned as false.
    try {
        return writeCell(index.row(), index.column(), value, role);
    } catch (const InputError &e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportException(std::current_exception());
    }
    return false;
}

bool DatasetModel::writeCell(int row, int column, const QVariant &value, int role)
{
    data::Query *q = dataSet();
    data::Field *f = field(column);
    if (!q || !f) return false;
    const ColumnSpec &s = specs_[static_cast<std::size_t>(column)];
    // The field writes to the dataset's current row, so the cursor has to be on the edited row
    // before edit state begins.
    if (q->recNo() != row) q->moveTo(row);

    if (role == Qt::CheckStateRole || role == LookupIndexRole) {
        data::Value v;
        if (role == Qt::CheckStateRole) {
            v = value.toInt() == Qt::Checked ? s.checkedValue : s.uncheckedValue;
        } else {
            const auto &keys = lookupKeys(column);
            const int i = value.toInt();
            // An index outside the list leaves v null, so choosing "no entry" (-1) clears the
            // field.
            if (i >= 0 && i < static_cast<int>(keys.size())) v = keys[static_cast<std::size_t>(i)];
        }
        // Read before the calls below: they may set off dataset events that rebuild the columns,
        // after which s would no longer be valid.
        const bool post = s.postOnChoice;
        source_->edit();
        f->setValue(std::move(v));
        if (post) q->post();
        return true;
    }
    if (role != Qt::EditRole) return false;

    CellValidation check;
    check.row = row;
    check.column = column;
    check.fieldName = s.fieldName;
    // Converted before validation, so the handler sees the text in upper case.
    check.text = s.upperCase ? value.toString().toUpper() : value.toString();
    // A copy: the handler may reconfigure the column while it runs.
    const auto validate = s.onValidate;
    // The row is already in edit state when the handler runs. A refusal leaves it there, with this
    // field unwritten.
    source_->edit();
    if (validate) {
        validate(check);
        if (check.error) {
            showError(check.errorText.isEmpty() ? QStringLiteral("Valor inválido.") : check.errorText);
            return false;
        }
    }
    // Parses check.text rather than the original value, so text replaced by the handler is what
    // gets stored. Input that cannot be parsed is reported by setData.
    f->setValue(parseInput(check.text, f->type()));
    return true;
}

// Adds up the numeric cells of a column, skipping nulls and text. A null `rows` means every row,
// whereas an empty list gives 0. A row listed twice counts twice, and rows out of range are
// ignored: with 5 records and 2.5 in row 1, the list 1, 1, 9 gives 5.0. Rows not yet fetched are
// not included, so a full total needs readAllRows first.
double DatasetModel::sum(int column, const std::vector<int> *rows) const
{
    const data::Query *q = dataSet();
    const int fi = fieldIndex(column);
    if (!q || fi < 0) return 0;
    double total = 0;
    auto add = [&](int r) {
        const data::Value &v = q->valueAt(r, fi);
        if (isNumber(v)) total += v.toFloat();
    };
    if (rows) {
        for (int r : *rows)
            if (r >= 0 && r < q->recordCount()) add(r);
    } else {
        for (int r = 0; r < q->recordCount(); ++r) add(r);
    }
    return total;
}

}  // namespace korva::widgets

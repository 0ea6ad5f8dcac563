/*
 * Turns the flat rows of a DatasetModel into a tree of nested groups, one level per group column,
 * with the dataset rows at the innermost level and an optional footer closing each group. The tree
 * owns its nodes, model indexes point straight at them, and a second table finds the node of a
 * dataset row by its number. Source signals either rebuild the tree or change it in place, and
 * both ways must keep the nodes' positions, their row numbers and that table in step. Cell data,
 * flags and edits of dataset rows are passed through to the source, while group sums are computed
 * on demand and cached until a row beneath them changes.
 */
#include "widgets/grouping_model.h"

#include <algorithm>

#include "widgets/locale_format.h"

namespace korva::widgets {

GroupingModel::GroupingModel(DatasetModel *source, QObject *parent) : QAbstractItemModel(parent), source_(source)
{
    root_.level = -1;
    // These signals arrive after the source has changed, so the handlers can read its new rows and
    // must first bring their own row numbers up to date.
    connect(source_, &QAbstractItemModel::modelReset, this, &GroupingModel::onReset);
    connect(source_, &QAbstractItemModel::rowsInserted, this, &GroupingModel::onRowsInserted);
    connect(source_, &QAbstractItemModel::rowsRemoved, this, &GroupingModel::onRowsRemoved);
    connect(source_, &QAbstractItemModel::dataChanged, this, &GroupingModel::onDataChanged);
    connect(source_, &QAbstractItemModel::columnsInserted, this, &GroupingModel::onReset);
    // Sections are the same in both models, so header changes can be passed on untouched.
    connect(source_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    rebuild();
}

void GroupingModel::setGroupColumns(std::vector<int> columns)
{
    // Rebuilding destroys the nodes that existing indexes point at, so it has to happen between
    // the two reset calls.
    beginResetModel();
    groupColumns_ = std::move(columns);
    rebuild();
    endResetModel();
}

void GroupingModel::setFooters(bool on)
{
    // An unchanged setting must not cause a reset, since a tree view forgets its expanded groups
    // on one.
    if (on == footers_) return;
    beginResetModel();
    footers_ = on;
    rebuild();
    endResetModel();
}

void GroupingModel::setSummaries(std::vector<Summary> summaries)
{
    summaries_ = std::move(summaries);
    // Cached sums belong to the former list; footers are redrawn from scratch.
    beginResetModel();
    rebuild();
    endResetModel();
}

void GroupingModel::onReset()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

void GroupingModel::rebuild()
{
    root_.children.clear();
    root_.groupsByKey.clear();
    // The slot number is the dataset row; insertRowNode fills the slots one by one.
    rowNodes_.assign(static_cast<std::size_t>(source_->rowCount()), nullptr);
    // No row signals are sent here: the callers announce a reset, or, in the constructor, nobody
    // is connected yet.
    for (int r = 0; r < source_->rowCount(); ++r) insertRowNode(r, false);
}

// ---------------------------------------------------------------- structure

std::vector<GroupingModel::GroupKey> GroupingModel::keysOf(int sourceRow) const
{
    // The value decides which group a row belongs to, and the text serves for the caption and for
    // sorting by wording. Without group columns the list is empty and rows go directly under the
    // root.
    std::vector<GroupKey> keys;
    keys.reserve(groupColumns_.size());
    for (int c : groupColumns_) keys.push_back({source_->value(sourceRow, c), source_->displayText(sourceRow, c)});
    return keys;
}

bool GroupingModel::inGroupOf(const Node *row, const std::vector<GroupKey> &keys) const
{
    // Climbs from the innermost group outwards. With two group columns the row's parent is checked
    // against the second key and its grandparent against the first.
    const Node *g = row->parent;
    for (std::size_t level = keys.size(); level-- > 0; g = g->parent)
        if (!g || keyString(g->key) != keyString(keys[level].value)) return false;
    return true;
}

int GroupingModel::compareKeys(const data::Value &a, const QString &aText, const data::Value &b, const QString &bText)
{
    // Null keys sort before everything else and equal each other.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    auto numeric = [](const data::Value &v) {
        return v.type() == data::ValueType::Float || v.type() == data::ValueType::Integer;
    };
    // Numbers are compared by value, so 9 comes before 10, where their texts would sort the other
    // way. Integers and floats may be mixed.
    if (numeric(a) && numeric(b)) return a.toFloat() < b.toFloat() ? -1 : a.toFloat() > b.toFloat() ? 1 : 0;
    if (a.type() == data::ValueType::DateTime && b.type() == data::ValueType::DateTime)
        return a.toDateTime() < b.toDateTime() ? -1 : a.toDateTime() > b.toDateTime() ? 1 : 0;
    // Everything else, including two keys of different types, is ordered by the displayed text
    // under the user's locale.
    return QString::localeAwareCompare(aText, bText);
}

// Walks down one level per key and creates the groups that are missing, so the result is the
// innermost group for the keys. With `signal` on, each new group is announced as a row insertion
// of its own.
GroupingModel::Node *GroupingModel::groupFor(const std::vector<GroupKey> &keys, bool signal)
{
    Node *parent = &root_;
    for (std::size_t level = 0; level < keys.size(); ++level) {
        const std::string k = keyString(keys[level].value);
        const auto it = parent->groupsByKey.find(k);
        if (it != parent->groupsByKey.end()) {
            parent = it->second;
            continue;
        }
        // Finds the sorted place among the sibling groups. With keys 10, 20 and 40 present, a new
        // 30 first compares lower at 40 and gets position 2.
        int pos = 0;
        const int groups = childCountWithoutFooter(parent);
        while (pos < groups) {
            const Node *other = parent->children[static_cast<std::size_t>(pos)].get();
            if (compareKeys(keys[level].value, keys[level].text, other->key, other->keyText) < 0) break;
            ++pos;
        }
        auto group = std::make_unique<Node>();
        group->kind = NodeKind::Group;
        group->parent = parent;
        group->level = static_cast<int>(level);
        group->key = keys[level].value;
        group->keyText = keys[level].text;
        if (footers_) {
            // The footer is put in before the group joins the tree, so it arrives with the group
            // and needs no signal of its own.
            auto footer = std::make_unique<Node>();
            footer->kind = NodeKind::Footer;
            footer->parent = group.get();
            group->children.push_back(std::move(footer));
        }
        Node *created = group.get();
        if (signal) beginInsertRows(indexOf(parent), pos, pos);
        parent->children.insert(parent->children.begin() + pos, std::move(group));
        parent->groupsByKey.emplace(k, created);
        // Positions must be right before the insertion is declared finished, because views then
        // ask for indexes built from them.
        renumber(parent, pos);
        if (signal) endInsertRows();
        parent = created;
    }
    return parent;
}

int GroupingModel::childCountWithoutFooter(const Node *node) const
{
    // Relies on the footer being the last child. Inserting no further than this count keeps it
    // there.
    const int n = static_cast<int>(node->children.size());
    return n > 0 && node->children.back()->kind == NodeKind::Footer ? n - 1 : n;
}

int GroupingModel::rowInsertPosition(const Node *group, int sourceRow) const
{
    // The group must be an innermost one, since its children are compared by dataset row. Among
    // rows 2, 5 and 9, row 7 fails the quick test against 9 and the scan below stops at position
    // 2.
    const int n = childCountWithoutFooter(group);
    // Rows arrive in dataset order when the tree is built: append at once.
    if (n == 0 || group->children[static_cast<std::size_t>(n - 1)]->sourceRow < sourceRow) return n;
    int pos = 0;
    while (pos < n && group->children[static_cast<std::size_t>(pos)]->sourceRow < sourceRow) ++pos;
    return pos;
}

void GroupingModel::renumber(Node *node, int from)
{
    // Everything from `from` onwards is renumbered, including the footer, which shifts whenever a
    // row comes or goes before it.
    for (std::size_t i = static_cast<std::size_t>(from); i < node->children.size(); ++i)
        node->children[i]->position = static_cast<int>(i);
}

void GroupingModel::insertRowNode(int sourceRow, bool signal)
{
    // This may create and announce new groups, so it has to finish before the insertion of the row
    // itself begins.
    Node *group = groupFor(keysOf(sourceRow), signal);
    const int pos = rowInsertPosition(group, sourceRow);
    auto row = std::make_unique<Node>();
    row->kind = NodeKind::Row;
    row->parent = group;
    row->sourceRow = sourceRow;
    rowNodes_[static_cast<std::size_t>(sourceRow)] = row.get();
    if (signal) beginInsertRows(indexOf(group), pos, pos);
    group->children.insert(group->children.begin() + pos, std::move(row));
    renumber(group, pos);
    if (signal) {
        endInsertRows();
        touchSums(group);
    }
}

void GroupingModel::removeRowNode(Node *row, bool signal)
{
    // The group and position are read first because erasing the child destroys the node `row`
    // points at.
    Node *group = row->parent;
    const int pos = row->position;
    if (signal) beginRemoveRows(indexOf(group), pos, pos);
    group->children.erase(group->children.begin() + pos);
    renumber(group, pos);
    if (signal) {
        endRemoveRows();
        touchSums(group);
    }
    pruneEmpty(group);
}

void GroupingModel::pruneEmpty(Node *group)
{
    // A group holding nothing but its footer counts as empty. Removing it may empty its parent
    // too, so the loop climbs until it meets a group with content or the root.
    while (group != &root_ && childCountWithoutFooter(group) == 0) {
        Node *parent = group->parent;
        const int pos = group->position;
        beginRemoveRows(indexOf(parent), pos, pos);
        // The lookup entry goes first: its key is read from the node, which the next line
        // destroys.
        parent->groupsByKey.erase(keyString(group->key));
        parent->children.erase(parent->children.begin() + pos);
        renumber(parent, pos);
        endRemoveRows();
        group = parent;
    }
}

void GroupingModel::touchSums(Node *group)
{
    // The sums of outer groups include the rows of nested ones, so every ancestor is invalidated.
    // Nothing is added up here; the footer's change signal makes views ask again.
    for (Node *g = group; g && g != &root_; g = g->parent) {
        g->sumsValid = false;
        if (footers_ && !g->children.empty() && g->children.back()->kind == NodeKind::Footer) {
            const Node *footer = g->children.back().get();
            Q_EMIT dataChanged(indexOf(footer, 0), indexOf(footer, columnCount() - 1));
        }
    }
}

// ---------------------------------------------------------------- source changes

void GroupingModel::onRowsInserted(const QModelIndex &, int first, int last)
{
    const int n = last - first + 1;
    // Existing rows are renumbered before the new ones are placed, since placement compares row
    // numbers. When two rows arrive at 3, the old row 3 becomes 5 and its node moves to slot 5.
    for (std::size_t r = static_cast<std::size_t>(first); r < rowNodes_.size(); ++r) rowNodes_[r]->sourceRow += n;
    // The new slots stay null until insertRowNode reaches them, and indexOf turns a null node into
    // an invalid index in the meantime.
    rowNodes_.insert(rowNodes_.begin() + first, static_cast<std::size_t>(n), nullptr);
    for (int r = first; r <= last; ++r) insertRowNode(r, true);
}

void GroupingModel::onRowsRemoved(const QModelIndex &, int first, int last)
{
    const int n = last - first + 1;
    // The nodes are remembered before their slots vanish. They remain in the tree until
    // removeRowNode takes them out, after the surviving rows have been renumbered.
    std::vector<Node *> gone(rowNodes_.begin() + first, rowNodes_.begin() + last + 1);
    rowNodes_.erase(rowNodes_.begin() + first, rowNodes_.begin() + last + 1);
    for (std::size_t r = static_cast<std::size_t>(first); r < rowNodes_.size(); ++r) rowNodes_[r]->sourceRow -= n;
    for (Node *node : gone) removeRowNode(node, true);
}

void GroupingModel::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // A row can change groups only when the changed columns include a group column; otherwise the
    // key comparison is skipped for the whole range.
    const bool groupColumnTouched = std::any_of(groupColumns_.begin(), groupColumns_.end(), [&](int c) {
        return c >= topLeft.column() && c <= bottomRight.column();
    });
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        if (r < 0 || r >= static_cast<int>(rowNodes_.size())) continue;
        Node *node = rowNodes_[static_cast<std::size_t>(r)];
        if (groupColumnTouched) {
            const std::vector<GroupKey> keys = keysOf(r);
            if (!inGroupOf(node, keys)) {
                Node *from = node->parent;
                // Creating the target group can shift the position of the old one, so the indexes
                // for the move are built only afterwards.
                Node *to = groupFor(keys, true);
                const int dest = rowInsertPosition(to, r);
                const int pos = node->position;
                beginMoveRows(indexOf(from), pos, pos, indexOf(to), dest);
                // The same node object is moved, not recreated, so the row table and the indexes
                // that point at it stay valid.
                std::unique_ptr<Node> moving = std::move(from->children[static_cast<std::size_t>(pos)]);
                from->children.erase(from->children.begin() + pos);
                renumber(from, pos);
                moving->parent = to;
                to->children.insert(to->children.begin() + dest, std::move(moving));
                renumber(to, dest);
                endMoveRows();
                touchSums(to);
                touchSums(from);
                // Pruning comes last because it may destroy the group the row has just left.
                pruneEmpty(from);
            }
        }
        // Sent after any move, so the indexes name the row's new place.
        Q_EMIT dataChanged(indexOf(node, topLeft.column()), indexOf(node, bottomRight.column()));
        touchSums(node->parent);
    }
}

// ---------------------------------------------------------------- model interface

QModelIndex GroupingModel::indexOf(const Node *node, int column) const
{
    if (!node || node == &root_) return {};
    return createIndex(node->position, column, const_cast<Node *>(node));
}

QModelIndex GroupingModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *p = parent.isValid() ? static_cast<const Node *>(parent.internalPointer()) : &root_;
    if (row < 0 || row >= static_cast<int>(p->children.size()) || column < 0 || column >= columnCount()) return {};
    return createIndex(row, column, p->children[static_cast<std::size_t>(row)].get());
}

QModelIndex GroupingModel::parent(const QModelIndex &child) const
{
    if (!child.isValid()) return {};
    const Node *node = static_cast<const Node *>(child.internalPointer());
    // Parents are reported in the first column, matching rowCount, which gives children to that
    // column alone.
    return indexOf(node->parent, 0);
}

int GroupingModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) return static_cast<int>(root_.children.size());
    if (parent.column() > 0) return 0;
    return static_cast<int>(static_cast<const Node *>(parent.internalPointer())->children.size());
}

int GroupingModel::columnCount(const QModelIndex &) const
{
    return source_->columnCount();
}

bool GroupingModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

GroupingModel::NodeKind GroupingModel::kind(const QModelIndex &index) const
{
    // An invalid index stands for the root, which is treated as a group.
    return index.isValid() ? static_cast<const Node *>(index.internalPointer())->kind : NodeKind::Group;
}

int GroupingModel::level(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<const Node *>(index.internalPointer())->level : -1;
}

int GroupingModel::sourceRow(const QModelIndex &index) const
{
    if (!index.isValid()) return -1;
    const Node *n = static_cast<const Node *>(index.internalPointer());
    // Groups and footers give -1, which callers such as setData use to tell them from dataset
    // rows.
    return n->kind == NodeKind::Row ? n->sourceRow : -1;
}

QModelIndex GroupingModel::indexOfSourceRow(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(rowNodes_.size())) return {};
    return indexOf(rowNodes_[static_cast<std::size_t>(row)], column);
}

QString GroupingModel::groupCaption(const QModelIndex &index) const
{
    const Node *n = static_cast<const Node *>(index.internalPointer());
    if (n->kind != NodeKind::Group) return {};
    // A group's level doubles as the position of its column in the list of group columns.
    const QString caption = source_->caption(groupColumns_[static_cast<std::size_t>(n->level)]);
    // A caption that already ends in a colon does not get a second one: both "City" and "City:"
    // lead to "City: " and the key's text.
    return caption.endsWith(':') ? caption + ' ' + n->keyText : caption + QStringLiteral(": ") + n->keyText;
}

void GroupingModel::collectRows(const Node *node, std::vector<int> &rows) const
{
    // Goes through nested groups in tree order and skips the footers, leaving only dataset row
    // numbers.
    for (const auto &c : node->children) {
        if (c->kind == NodeKind::Row)
            rows.push_back(c->sourceRow);
        else if (c->kind == NodeKind::Group)
            collectRows(c.get(), rows);
    }
}

QString GroupingModel::footerText(const QModelIndex &index) const
{
    const auto sum = footerSum(index);
    return sum ? formatNumber(sum->first, std::string_view(sum->second)) : QString();
}

std::optional<std::pair<double, std::string>> GroupingModel::footerSum(const QModelIndex &index) const
{
    const Node *n = static_cast<const Node *>(index.internalPointer());
    if (n->kind != NodeKind::Footer) return std::nullopt;
    const Node *group = n->parent;
    // All summaries of the group are computed together at the first request and stored in the
    // order of `summaries_`, so one index serves both lists. They are added up from the rows, not
    // from the sums of nested groups.
    if (!group->sumsValid) {
        std::vector<int> rows;
        collectRows(group, rows);
        group->sums.clear();
        for (const Summary &s : summaries_) group->sums.push_back(source_->sum(s.column, &rows));
        group->sumsValid = true;
    }
    for (std::size_t i = 0; i < summaries_.size(); ++i)
        if (summaries_[i].column == index.column()) return std::pair{group->sums[i], summaries_[i].format};
    return std::nullopt;
}

QVariant GroupingModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    const Node *n = static_cast<const Node *>(index.internalPointer());
    // Answered before the kinds part ways, so it works for groups and footers as well as for rows.
    if (role == NodeKindRole) return static_cast<int>(n->kind);
    switch (n->kind) {
    case NodeKind::Row: return source_->data(source_->index(n->sourceRow, index.column()), role);
    case NodeKind::Group:
        // Only the first column carries the caption; the other cells of a group line are empty.
        if (role == Qt::DisplayRole && index.column() == 0) return groupCaption(index);
        return {};
    case NodeKind::Footer:
        if (role == Qt::DisplayRole) return footerText(index);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    return {};
}

QVariant GroupingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return source_->headerData(section, orientation, role);
}

Qt::ItemFlags GroupingModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const Node *n = static_cast<const Node *>(index.internalPointer());
    if (n->kind == NodeKind::Row) return source_->flags(source_->index(n->sourceRow, index.column()));
    // Group and footer lines are enabled but neither selectable nor editable.
    return Qt::ItemIsEnabled;
}

bool GroupingModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int row = sourceRow(index);
    if (row < 0) return false;
    // The tree is not touched here; it follows when the source reports the change and
    // onDataChanged regroups the row if needed.
    return source_->setData(source_->index(row, index.column()), value, role);
}

}  // namespace korva::widgets

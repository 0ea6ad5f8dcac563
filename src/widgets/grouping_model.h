#pragma once
// A tree over a DatasetModel that groups its rows by the values of some
// columns: one level per group column, groups in ascending order of their
// value, rows in dataset order within their group, and optionally a footer
// row closing every group with its sums. Edits move a row between groups
// (keeping it current in a view) and refresh the sums around it.

#include <QAbstractItemModel>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "widgets/dataset_model.h"

namespace korva::widgets {

class GroupingModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class NodeKind { Group, Row, Footer };
    static constexpr int NodeKindRole = Qt::UserRole + 10;

    struct Summary {
        int column;
        std::string format;  // a display mask for the sum
    };

    explicit GroupingModel(DatasetModel *source, QObject *parent = nullptr);

    DatasetModel *sourceModel() const { return source_; }
    // Model columns of the source, outermost group first.
    void setGroupColumns(std::vector<int> columns);
    const std::vector<int> &groupColumns() const { return groupColumns_; }
    void setFooters(bool on);
    bool footers() const { return footers_; }
    void setSummaries(std::vector<Summary> summaries);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    NodeKind kind(const QModelIndex &index) const;
    int level(const QModelIndex &index) const;  // 0 for the outermost groups
    // The dataset row of a row node, -1 for groups and footers.
    int sourceRow(const QModelIndex &index) const;
    QModelIndex indexOfSourceRow(int row, int column) const;
    // A group row's caption: "<column caption> <value>".
    QString groupCaption(const QModelIndex &index) const;
    // A footer's text in a column: the formatted sum, or nothing.
    QString footerText(const QModelIndex &index) const;
    // The sum itself and its display mask; nothing for a column without one.
    std::optional<std::pair<double, std::string>> footerSum(const QModelIndex &index) const;

private:
    struct Node {
        NodeKind kind = NodeKind::Group;
        Node *parent = nullptr;
        int level = -1;        // groups: 0.., root -1
        int position = 0;      // among the parent's children
        int sourceRow = -1;    // rows
        data::Value key;       // groups
        QString keyText;
        std::vector<std::unique_ptr<Node>> children;
        std::unordered_map<std::string, Node *> groupsByKey;  // child groups by keyString
        mutable std::vector<double> sums;  // per summary, valid when sumsValid
        mutable bool sumsValid = false;
    };

    void rebuild();
    void onReset();
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onRowsRemoved(const QModelIndex &parent, int first, int last);
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    QModelIndex indexOf(const Node *node, int column = 0) const;
    struct GroupKey {
        data::Value value;
        QString text;
    };
    std::vector<GroupKey> keysOf(int sourceRow) const;
    bool inGroupOf(const Node *row, const std::vector<GroupKey> &keys) const;
    Node *groupFor(const std::vector<GroupKey> &keys, bool signal);
    void insertRowNode(int sourceRow, bool signal);
    void removeRowNode(Node *row, bool signal);
    void pruneEmpty(Node *group);
    int rowInsertPosition(const Node *group, int sourceRow) const;
    int childCountWithoutFooter(const Node *node) const;
    void renumber(Node *node, int from = 0);
    void touchSums(Node *group);
    void collectRows(const Node *node, std::vector<int> &rows) const;
    static int compareKeys(const data::Value &a, const QString &aText, const data::Value &b, const QString &bText);

    DatasetModel *source_;
    std::vector<int> groupColumns_;
    bool footers_ = false;
    std::vector<Summary> summaries_;
    Node root_;
    std::vector<Node *> rowNodes_;  // by dataset row
};

}  // namespace korva::widgets

#pragma once
// The cell painter and editor factory of a grid view: it paints cells with
// the grid's colours and lines, opens line, button, lookup and check-box
// editors, and writes an editor's value back through the view's model.

#include <QColor>
#include <QStyledItemDelegate>

#include "widgets/grid_view.h"

namespace korva::widgets {

// The colour of the lines between cells, for the delegate and the view's rows.
inline const QColor kGridLine(192, 192, 192);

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

}  // namespace korva::widgets

#pragma once
// Data grids: a view over a data source's dataset with configured columns
// (read-only or editable, button editors, drop-down lookups, check boxes),
// cell validation, banded column headers, grouping by hidden columns with
// group footers, and a footer with sums. The view's current row and the
// dataset's cursor move together; leaving an edited row posts it.
//
// A `Grid` is the frame that holds one view and its footer.

#include <QFrame>
#include <QPointer>
#include <QTreeView>
#include <functional>
#include <optional>
#include <vector>

#include "widgets/data_source.h"
#include "widgets/dataset_model.h"
#include "widgets/grid_column.h"
#include "widgets/grid_style.h"

namespace korva::widgets {

class GridView;
class GridColumn;
class GroupingModel;
class GridDelegate;
class GridHeader;

enum class SummaryKind { Sum, Count };

// What a custom drawing handler may change before a data cell is painted.
struct CellPaint {
    int row;             // dataset row
    GridColumn *column;
    bool focusedRow;
    QColor background;
    QColor text;
};

class GridView : public QTreeView, public PendingInput {
    Q_OBJECT
    Q_CLASSINFO("korvaRole", "Grid")
public:
    explicit GridView(QWidget *parent = nullptr);
    ~GridView() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return source_; }
    data::Query *dataSet() const;

    GridColumn *addColumn(const QString &objectName, const QString &fieldName, const QString &caption = {});
    const std::vector<GridColumn *> &columns() const { return columns_; }
    GridColumn *column(int index) const;
    GridColumn *columnByField(const QString &fieldName) const;
    // One column per field, titled by its name, rebuilt at each opening.
    void setAutoColumns(bool on);

    int addBand(const QString &caption);
    int bandCount() const { return static_cast<int>(bands_.size()); }
    QString bandCaption(int band) const;

    // Options. Editing lets cells change; inserting and deleting let the
    // keyboard add (Insert, Down on the last row) and remove (Ctrl+Delete) rows.
    void setEditable(bool on);
    bool isEditable() const { return editable_; }
    void setInserting(bool on) { inserting_ = on; }
    bool isInserting() const { return inserting_; }
    void setDeleting(bool on) { deleting_ = on; }
    bool isDeleting() const { return deleting_; }
    void setDeleteConfirmation(const QString &text) { deleteQuestion_ = text; }
    // A lock over the options: nothing can be edited, inserted or deleted.
    void setReadOnly(bool on);
    bool isReadOnly() const { return readOnly_; }
    void setColumnAutoWidth(bool on);
    void setHeaderAlignment(Qt::Alignment alignment);
    Qt::Alignment headerAlignment() const { return headerAlignment_; }
    void setHeaderBold(bool on);
    void setGridStyle(const GridStyleSheet &style);
    void clearGridStyle();
    const std::optional<GridStyleSheet> &gridStyle() const { return style_; }
    void setEnterMovesToNextCell(bool on) { enterMoves_ = on; }
    void setTabMovesToNextCell(bool on) { tabMoves_ = on; }
    // From the last cell of a row the next cell is the first of the next row.
    void setCycleRows(bool on) { cycleRows_ = on; }
    // Asked before the focus moves to another row; false keeps it where it is.
    void setCanFocusRow(std::function<bool(int datasetRow)> handler) { canFocusRow_ = std::move(handler); }
    // Lets a handler change the colours of each data cell before it is painted.
    void setCustomDrawCell(std::function<void(CellPaint &)> handler) { customDraw_ = std::move(handler); }

    // Footers.
    void setFooterVisible(bool on);
    bool isFooterVisible() const { return footerVisible_; }
    void addFooterSummary(GridColumn *column, SummaryKind kind, const QString &format);
    QString footerText(const GridColumn *column) const;
    void setGroupFootersVisible(bool on);
    void addGroupSummary(GridColumn *column, const QString &format);
    void expandAllGroups();
    void collapseAllGroups();

    // The focused cell.
    int focusedRow() const;  // dataset row, -1 when none
    GridColumn *focusedColumn() const;
    void setFocusedColumn(GridColumn *column);
    bool isEditorOpen() const { return editor_ != nullptr; }
    QWidget *openEditor() const { return editor_; }
    // Opens the editor of the focused cell (false when it cannot be edited).
    bool editFocusedCell();
    // The next visible cell of the row, or with `cycle` of the next row.
    void moveToNextCell(bool forward);
    // The next visible column of the same row; after the last, the first.
    void selectNextColumn();
    // Writes the open cell editor's value; throws Abort when the value is
    // refused (its message has been shown).
    void commitInput() override;

    // Selection and copying. The selected rows are the focused one; with
    // Shift held while moving or clicking, the rows from where the move began
    // to the focused one; all of them after Ctrl+A.
    std::vector<int> selectedRows() const;  // dataset rows, in screen order
    bool isRowSelected(int datasetRow) const;
    void selectAllRows();
    // Ctrl+C: the selected rows under the column titles, as tab-separated text.
    void copySelection();
    // Writes every row as the grid shows it to an .xlsx file, or a .csv file
    // when the name ends so; throws std::runtime_error with the user's text.
    void exportTo(const QString &path) const;
    // "Copiar" and "Exportar para planilha...": the grid's context menu, or
    // entries added to the menu of the window that holds it.
    QList<QAction *> exportActions();
    // A footer summary's value and its display mask.
    std::optional<std::pair<double, std::string>> footerSummary(const GridColumn *column) const;

    // Model access, for reports and tests.
    DatasetModel *datasetModel() const { return model_; }
    GroupingModel *groupingModel() const { return grouping_; }
    bool isGrouped() const { return grouped_; }
    int datasetRow(const QModelIndex &viewIndex) const;
    QModelIndex viewIndex(int datasetRow, int column) const;
    bool isDataIndex(const QModelIndex &viewIndex) const;

Q_SIGNALS:
    void headerClicked(korva::widgets::GridColumn *column);
    void rowDoubleClicked(int datasetRow);
    // Automatic columns were rebuilt.
    void columnsRebuilt();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool focusNextPrevChild(bool next) override;
    void keyboardSearch(const QString &search) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

protected Q_SLOTS:
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class GridColumn;
    friend class GridDelegate;
    friend class CurrentGate;
    friend class Grid;

    // May rewrite `to` when settling the current row shifted the rows.
    bool allowCurrentChange(QModelIndex &to);
    bool commitOpenEditor();
    void discardOpenEditor();
    void syncFromDataset(bool firstColumn = false);
    void onReset();
    void rebuildAutoColumns();
    void updateGrouping();
    void installModel(QAbstractItemModel *model);
    void applyColumnVisibility();
    void fitColumns();
    void pressButton(GridColumn *column);
    void dataChangedSomewhere();
    void updateFooter();
    int firstVisibleColumn() const;
    void handleEditorFocusOut(QWidget *editor, QFocusEvent *event);
    bool selectionKey(QKeyEvent *event);
    void clearRowSelection();
    void askExport();

    QPointer<DataSource> source_;
    std::vector<QMetaObject::Connection> sourceConnections_;
    DatasetModel *model_;
    GroupingModel *grouping_ = nullptr;
    GridDelegate *delegate_;
    GridHeader *header_;
    std::vector<GridColumn *> columns_;
    std::vector<bool> hidden_;  // per model column
    std::vector<QString> bands_;
    bool grouped_ = false;
    bool groupFooters_ = false;
    std::vector<std::pair<int, std::string>> groupSummaries_;
    struct FooterSummary {
        int column;
        SummaryKind kind;
        std::string format;
    };
    std::vector<FooterSummary> footerSummaries_;
    mutable std::vector<std::optional<QString>> footerCache_;
    bool footerVisible_ = false;
    QWidget *footerWidget_ = nullptr;  // owned by the Grid that holds the view

    bool editable_ = false;
    bool inserting_ = false;
    bool deleting_ = false;
    bool readOnly_ = false;
    bool autoWidth_ = false;
    bool enterMoves_ = false;
    bool tabMoves_ = true;
    bool cycleRows_ = true;
    Qt::Alignment headerAlignment_ = Qt::AlignCenter;
    QString deleteQuestion_;
    std::optional<GridStyleSheet> style_;
    std::function<bool(int)> canFocusRow_;
    std::function<void(CellPaint &)> customDraw_;

    QPointer<QWidget> editor_;
    QPersistentModelIndex editingIndex_;
    bool lastCommitOk_ = true;
    bool committing_ = false;      // a value is being written: editors keep their text
    bool syncing_ = false;         // the view follows the dataset
    bool movingDataset_ = false;   // the view moves the dataset
    bool wasCurrentOnPress_ = false;

    int selectionAnchor_ = -1;  // dataset row where a Shift selection began
    bool selectAll_ = false;
    bool extending_ = false;    // the current row moves with Shift held
    QAction *copyAction_ = nullptr;
    QAction *exportAction_ = nullptr;
};

// The frame around a view and its footer.
class Grid : public QFrame {
    Q_OBJECT
    Q_CLASSINFO("korvaRole", "Grid")
public:
    explicit Grid(QWidget *parent = nullptr);
    GridView *view() const { return view_; }
    QWidget *footer() const { return footer_; }

private:
    GridView *view_;
    QWidget *footer_;
};

}  // namespace korva::widgets

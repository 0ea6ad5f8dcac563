#pragma once

#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "data/query.h"
#include "data/value.h"
#include "framework/data_grid.h"
#include "framework/lookup_search.h"
#include "widgets/data_source.h"

namespace korva::framework {

// ---------------------------------------------------------------- the window every lookup dialog is

// The white tool bar across the top, the dialog's own search panel Panel1
// (with Word_Search in it), the list of rows on DataSource1, and the context
// menus. OK and Cancela close it, on the tool bar and on the window's menu;
// the menus' search entries run the dialog's search.
class LookupDialog : public QDialog {
    Q_OBJECT
public:
    ~LookupDialog() override;

    QToolBar *ToolBar1;
    QToolButton *B_OK;
    QToolButton *B_Cancela;
    QToolButton *B_Tabela;
    QFrame *Panel1 = nullptr;
    QLineEdit *Word_Search = nullptr;
    widgets::DataSource *DataSource1;
    QMenu *PopupMenu1 = nullptr;
    QAction *Pesquisar1 = nullptr;
    QAction *N1 = nullptr;
    QAction *OK1 = nullptr;
    QAction *Cancela1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *Localizar1 = nullptr;

    void B_OKClick();
    void B_CancelaClick();
    void OK1Click();
    void Cancela1Click();
    // The button's enabled state is for the mouse; the keys search anyway.
    void Pesquisar1Click();
    // Searches, then hands the focus to the list.
    void Localizar1Click();

protected:
    // `withLocaliza`: the tool bar has "&Localizar", and the window's menu
    // searches with "&Localizar" where the others say "&Pesquisar".
    LookupDialog(QWidget *owner, const char *objectName, bool withLocaliza);

    // The DBGrid1 of the dialogs with a plain list, on DataSource1, under the
    // search panel; a double click on a row and a click on a column's title
    // run the two handlers.
    DataGrid *addDataGrid(std::function<void()> doubleClick,
                          std::function<void(widgets::GridColumn *)> titleClick);
    // Once the dialog's own controls are in place: the menus, for the window,
    // `list` and Word_Search, and the tool bar's and menus' connections.
    void finishWindow(QWidget *list);

    // Column `resultField` (1-based) of the current row when the user
    // `accepted` one; null otherwise.
    data::Value chosenValue(bool accepted, int resultField) const;

    // What the search button does.
    virtual void runSearch() = 0;
    // Where the focus goes when the window shows.
    virtual void FormShow() = 0;
    void showEvent(QShowEvent *event) override;

    QVBoxLayout *layout_;
    QToolButton *localiza_;  // null unless asked for
    // The rows of the call in progress; null between calls.
    std::unique_ptr<data::Query> query_;

private:
    bool withLocaliza_;
    QWidget *list_ = nullptr;
};

}  // namespace korva::framework

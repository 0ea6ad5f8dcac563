#pragma once
// The lookup search dialog: every costing window lets the user pick one value
// (a company, an account, a product...) from the rows of a statement of its
// own. The rows are listed in a read-only grid, narrowed by a word search over
// one column and sorted by a click on a column's title; the dialog returns one
// column's value of the row the user accepts.

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "data/driver.h"
#include "data/query.h"
#include "data/sql_text.h"
#include "data/value.h"
#include "framework/data_grid.h"
#include "widgets/data_source.h"

namespace korva::framework {

enum pgStyle {
    pgSingle,      // the plain list
    pgWordSearch   // the list with the search bar
};

// How the letter case of a search is treated.
enum class LetterCase { Maiusculas, Minusculas, Identico };

// The comparison of a search condition for one of the comparisons the dialog
// offers ("Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=",
// "<>"), with the value trimmed of blanks and control characters at both ends
// and written as a text literal; ends with a blank. The three word
// comparisons search the value literally: % and _ in it are no wildcards.
// Any other comparison text is refused (it would become SQL as it stands).
std::string Predicado(const std::string &operador, const std::string &valor);

// The search text as it is compared: in the upper and lower case options only
// a to z change, while the database changes every letter of the column.
std::string searchText(const std::string &typed, LetterCase letterCase);

// The condition line that a search puts after the WHERE marker, for the
// column `fieldName` (as the database reports it) of type `type`.
std::string searchCondition(const data::Dialect &dialect, const std::string &fieldName, data::FieldType type,
                            LetterCase letterCase, const std::string &operador, const std::string &typed);

// ---------------------------------------------------------------- pieces every lookup dialog shares

// The white strip across the top: "&OK", "&Cancela", a divider and, when
// asked for, "&Localizar" (disabled until there is a text), then the hidden
// "&Tabela" that has never had an action.
struct LookupToolBar {
    QFrame *panel;
    QToolBar *bar;
    QToolButton *ok;
    QToolButton *cancel;
    QToolButton *localiza;  // null unless asked for
    QToolButton *tabela;
};
LookupToolBar makeLookupToolBar(QWidget *parent, bool withLocaliza);

// A tool bar shows its actions, not its widgets: this hides the button's action.
void setToolButtonVisible(QToolBar *bar, QToolButton *button, bool visible);

// The search bar: the column, the comparison (the texts in `comparisons`, in
// that order), the search text and the three letter-case options, "&Maiúsculas"
// selected. A dialog may add its own controls to `layout`.
struct SearchBar {
    QFrame *panel;
    QHBoxLayout *layout;
    QComboBox *fields;
    QComboBox *comparisons;
    QLineEdit *text;
    QRadioButton *upper;
    QRadioButton *lower;
    QRadioButton *exact;

    LetterCase letterCase() const;
    // The condition line for what the bar holds; `columns` tells the chosen
    // column's type (a name not among them is compared as text).
    std::string condition(const data::Dialect &dialect, const std::vector<data::ColumnInfo> &columns) const;
};
SearchBar makeSearchBar(QWidget *parent, std::initializer_list<const char *> comparisons);

// The context menus: the window's and the grid's (`searchCaption` with F3,
// "OK" with Enter, "Cancela" with Esc) and the search text's (`textCaption`
// with Enter). The caller attaches them to its controls.
struct LookupMenus {
    QMenu *main;
    QAction *search;
    QAction *separator;
    QAction *ok;
    QAction *cancel;
    QMenu *text;
    QAction *textSearch;
};
LookupMenus makeLookupMenus(QWidget *parent, const QString &searchCaption, const QString &textCaption);

// Puts `condition` after the last WHERE marker of a lookup statement, in place
// of the condition in force.
void setSearchCondition(data::SqlLines &lines, const std::string &condition);
// Puts `ordering` after the last ORDER BY marker, in place of the ordering in force.
void setOrdering(data::SqlLines &lines, const std::string &ordering);

// Adds to `lines` the lookup statement around `statement`: its rows, with
// the WHERE and ORDER BY markers that a search and an ordering replace.
void setLookupStatement(data::SqlLines &lines, const std::string &statement);

// The rows' columns as the query reports them.
std::vector<data::ColumnInfo> columnsOf(data::Query &query);

// Orders the rows of a lookup statement by the column `column` shows and
// lists them again; nothing without rows or column.
void orderLookupBy(data::Query *query, widgets::GridColumn *column);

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

// A lookup dialog whose search panel is the search bar: the column, the
// comparison (the texts in `comparisons`), the text and the letter case.
class SearchLookupDialog : public LookupDialog {
    Q_OBJECT
public:
    QComboBox *ComboBox1;
    QComboBox *ComboBox2;
    QRadioButton *RadioMaiuscula;
    QRadioButton *RadioMinuscula;
    QRadioButton *RadioIdentico;

protected:
    SearchLookupDialog(QWidget *owner, const char *objectName, bool withLocaliza,
                       std::initializer_list<const char *> comparisons);
    // The tab order through the search bar, then on to `next`.
    void setSearchTabOrder(QWidget *next);
    // Selects the column `field` and the comparison `comparison`, both
    // 1-based; a position outside its list selects the first entry, as one
    // outside would leave no column to search in.
    void preselect(int field, int comparison);

    SearchBar searchBar_;
    // Names and types of the columns of the current call, as first opened.
    std::vector<data::ColumnInfo> fields_;
};

// ---------------------------------------------------------------- the dialog

class TF_PesquisaGlobal5 : public SearchLookupDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *owner = nullptr);

    // Lists the rows of `SQL` and returns the value of column `ResultField`
    // (1-based) of the row accepted, or null when the user cancels. Column
    // `DefaultField` and comparison `DefaultOperator` (both 1-based) are
    // preselected; `OrderField` is the label of the column to order by first.
    data::Value Open(const std::string &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                     const std::string &OrderField);

    QToolButton *B_Localiza;
    DataGrid *DBGrid1;
    // The rows of the call in progress; null between calls.
    data::Query *Query() const { return query_.get(); }
    // The style of the call in progress: 1 with the search bar, 0 without.
    int Tag = 0;

    void DBGrid1DblClick();
    void Word_SearchChange();
    void QueryAfterOpen();
    void DBGrid1TitleClick(widgets::GridColumn *column);
    void B_LocalizaClick();

protected:
    void runSearch() override;
    void FormShow() override;
};

// The one lookup dialog of the module, created at start-up and freed at exit.
extern QPointer<TF_PesquisaGlobal5> F_PesquisaGlobal5;

}  // namespace korva::framework

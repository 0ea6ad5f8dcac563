#pragma once
// What every lookup dialog shares: the safe search condition built from the
// column, the comparison and the typed text; the white tool bar, the search
// bar and the context menus; and the markers of a lookup statement that a
// search and an ordering replace.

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

// How many rows a lookup reads at first; more are read as the user scrolls
// to the end of them (a list of 200,000 products shows at once).
constexpr int kLookupFirstRows = 500;

// Adds to `lines` the lookup statement around `statement`: its rows, with
// the WHERE and ORDER BY markers that a search and an ordering replace.
void setLookupStatement(data::SqlLines &lines, const std::string &statement);

// The rows' columns as the query reports them.
std::vector<data::ColumnInfo> columnsOf(data::Query &query);

// Orders the rows of a lookup statement by the column `column` shows and
// lists them again; nothing without rows or column.
void orderLookupBy(data::Query *query, widgets::GridColumn *column);

// The search panel's own "&Pesquisar" button of the older dialogs.
QToolButton *makeSearchButton(QWidget *parent);

}  // namespace korva::framework

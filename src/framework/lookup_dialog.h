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
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "data/driver.h"
#include "data/query.h"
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

class TF_PesquisaGlobal5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *owner = nullptr);
    ~TF_PesquisaGlobal5() override;

    // Lists the rows of `SQL` and returns the value of column `ResultField`
    // (1-based) of the row accepted, or null when the user cancels. Column
    // `DefaultField` and comparison `DefaultOperator` (both 1-based) are
    // preselected; `OrderField` is the label of the column to order by first.
    data::Value Open(const std::string &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                     const std::string &OrderField);

    QToolBar *ToolBar1;
    QToolButton *B_OK;
    QToolButton *B_Cancela;
    QToolButton *B_Localiza;
    QToolButton *B_Tabela;
    QFrame *Panel1;
    QComboBox *ComboBox1;
    QComboBox *ComboBox2;
    QLineEdit *Word_Search;
    QRadioButton *RadioMaiuscula;
    QRadioButton *RadioMinuscula;
    QRadioButton *RadioIdentico;
    DataGrid *DBGrid1;
    widgets::DataSource *DataSource1;
    // The rows of the call in progress; null between calls.
    data::Query *Query() const { return query_.get(); }
    QMenu *PopupMenu1;
    QAction *Pesquisar1;
    QAction *N1;
    QAction *OK1;
    QAction *Cancela1;
    QMenu *PopupMenu2;
    QAction *Localizar1;
    // The style of the call in progress: 1 with the search bar, 0 without.
    int Tag = 0;

    void B_OKClick();
    void B_CancelaClick();
    void DBGrid1DblClick();
    void OK1Click();
    void Cancela1Click();
    void Pesquisar1Click();
    void Localizar1Click();
    void Word_SearchChange();
    void QueryAfterOpen();
    void DBGrid1TitleClick(widgets::GridColumn *column);
    void B_LocalizaClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    LetterCase letterCase() const;

    std::unique_ptr<data::Query> query_;
    // Names and types of the columns of the current call, as first opened.
    std::vector<data::ColumnInfo> columns_;
};

// The one lookup dialog of the module, created at start-up and freed at exit.
extern QPointer<TF_PesquisaGlobal5> F_PesquisaGlobal5;

}  // namespace korva::framework

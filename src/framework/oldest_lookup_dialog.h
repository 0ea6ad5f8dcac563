#pragma once
// The oldest lookup dialog: the caller prepares the query with a :WordSearch
// parameter, and the dialog keeps every value of the chosen row.

#include <QCheckBox>
#include <QLabel>
#include <QPointer>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "framework/lookup_dialog.h"
#include "widgets/grid_view.h"

namespace korva::framework {

class TF_PesquisaGlobal : public LookupDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget *owner = nullptr);

    // The statement the caller prepares before Open, on the connection
    // "Data_Base"; its condition compares with LIKE :WordSearch. It lasts
    // until Open returns.
    data::Query &Query();
    int ResultField = 1;      // 1-based column that Open returns
    bool WordSearch = false;  // show the search bar
    std::vector<data::Value> Results;  // every value of the chosen row

    // Lists the rows of Query; on OK returns column ResultField of the current
    // row and keeps all its values in Results, otherwise null.
    data::Value Open();
    // Results at the 1-based `index`; null outside them.
    data::Value GetResults(int index) const;

    QToolButton *B_Pesquisa;
    QLabel *Label1;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton2;
    QRadioButton *RadioButton3;
    DataGrid *DBGrid1;

    void DBGrid1DblClick();
    void B_PesquisaClick();
    void DBGrid1TitleClick(widgets::GridColumn *column);
    // Orders the grid's query by `column`, ascending, then descending on the
    // next click of the same column.
    void OrdenaGrid(widgets::GridColumn *column);

protected:
    void runSearch() override;
    void FormShow() override;

private:
    void setSearchParameter();

    bool open_ = false;  // a call is in progress
};

// Created at start-up and freed at exit.
extern QPointer<TF_PesquisaGlobal> F_PesquisaGlobal;

// The statement of TF_PesquisaGlobal ordered by the column `quotedColumn`
// (an identifier in double quotes): the statement's own top-level WHERE
// stays, its ORDER BY goes, and the direction alternates between clicks.
std::string orderedStatement(const std::string &statement, const std::string &quotedColumn);

}  // namespace korva::framework

#pragma once
// The lookup search dialog: every costing window lets the user pick one value
// (a company, an account, a product...) from the rows of a statement of its
// own. The rows are listed in a read-only grid, narrowed by a word search over
// one column and sorted by a click on a column's title; the dialog returns one
// column's value of the row the user accepts.

// The shared pieces, the base windows and the search condition are in
// lookup_search.h, lookup_window.h and search_lookup_window.h.

#include <QPointer>
#include <QToolButton>

#include <string>

#include "data/query.h"
#include "data/value.h"
#include "framework/data_grid.h"
#include "framework/lookup_search.h"
#include "framework/lookup_window.h"
#include "framework/search_lookup_window.h"

namespace korva::framework {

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

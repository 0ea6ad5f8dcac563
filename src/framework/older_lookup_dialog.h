#pragma once
// The older single-value lookup dialog, without an ordering argument, ROWID
// handling or automatic acceptance.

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

class TF_PesquisaGlobal2 : public SearchLookupDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget *owner = nullptr);

    // Lists the rows of `SQL` and returns the value of column `ResultField`
    // (1-based) of the row accepted, or null when the user cancels. Column
    // `DefaultField` and comparison `DefaultOperator` (both 1-based; 1 is
    // "Contendo" here) are preselected.
    data::Value Open(const std::string &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);

    QToolButton *B_Pesquisa;
    DataGrid *DBGrid1;
    data::Query *Query() const { return query_.get(); }

    void DBGrid1DblClick();
    void B_PesquisaClick();
    void DBGrid1TitleClick(widgets::GridColumn *column);

protected:
    void runSearch() override;
    void FormShow() override;
};

// Created at start-up and freed at exit.
extern QPointer<TF_PesquisaGlobal2> F_PesquisaGlobal2;

}  // namespace korva::framework

#pragma once
// The filter dialog of the master grid windows: the user composes criteria
// rows; on OK they become the WHERE part of the master statement, tried once
// with a condition that is never true before the master query is reopened.

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "data/query.h"
#include "framework/filter_statement.h"
#include "widgets/data_source.h"

class QToolButton;

namespace korva::widgets {
class GridView;
class GridColumn;
}  // namespace korva::widgets

namespace korva::framework {

class TF_FiltroGlobal2 : public QDialog {
    Q_OBJECT
public:
    explicit TF_FiltroGlobal2(QWidget *owner = nullptr);
    ~TF_FiltroGlobal2() override;

    // Shows the dialog for the master query and applies the criteria to it.
    void Filtro(data::Query &MTable);
    bool OK = false;

    data::Query &Q_Criterio() { return *criterio_; }
    data::Query &QryTeste() { return *teste_; }
    widgets::DataSource *DS_Criterio;
    widgets::GridView *DBCtrlGrid1;
    QToolButton *B_OK;
    QToolButton *B_Cancela;
    QToolButton *DBNavigator1Insert;
    QToolButton *DBNavigator1Delete;

    // The statement of a dataset of criteria rows (five text columns, no rows).
    static std::string criteriaStatement();
    // Appends a copy of every row of `from` to `to`, field by field by position.
    static void copyCriteria(data::Query &from, data::Query &to);

private:
    void B_OK1Click();
    void B_Cancela1Click();
    void Q_CriterioAfterInsert(data::Query &q);
    void DBComboBox2Change();
    void applyValueRules();
    std::vector<Criterion> criteria();
    void listOf(data::Query &list, const std::vector<std::string> &values);

    std::unique_ptr<data::Query> criterio_;
    data::UpdateSql Upd_Criterio;
    std::unique_ptr<data::Query> teste_;
    std::unique_ptr<data::Query> conectores_, campos_, operadores_;
    widgets::DataSource *dsConectores_, *dsCampos_, *dsOperadores_;
    std::vector<data::Value> ParametersValues;
    std::string CampoDefault;
    bool clearing_ = false;
};

}  // namespace korva::framework

#pragma once
// The lookup dialog that picks several rows (check boxes with select all,
// clear all and invert) or all columns of one row, and can restrict the rows
// to active or inactive ones.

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

// What a caller of TF_PesquisaGlobal5Report fills in before each Open; the
// dialog puts the defaults back after every call.
struct TParametrosPesquisa {
    std::string Sql;
    // Multi-select: the returned column, counted from 0 (so 1 is the first
    // column after the selection column). Not used when picking one row.
    int ResultField = 1;
    int DefaultField = 2;     // 1-based, among the searchable columns
    int DefaultOperator = 3;  // 1-based: "Contendo"
    // The column that marks a row active (1) or inactive (0); empty: none,
    // unless the statement holds the text ATIVO and has a column ATIVO.
    std::string nomeCampoAtivo;
    pgStyle Style = pgWordSearch;  // not read: the search bar is always shown
    bool utilizaMultiplasSelecao = false;
    // Hides the two situation boxes; the rows are then the active ones only.
    bool EscondeCheckAtivoInativo = false;
};

class TF_PesquisaGlobal5Report : public SearchLookupDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget *owner = nullptr);

    TParametrosPesquisa parametrosPesquisa;
    void ReiniciaParametros();

    // Shows the rows of parametrosPesquisa.Sql. On OK: in multi-select mode,
    // the ResultField value of every ticked row, in the order of the rows (the
    // statement's first column must be SEL, 1 or 0); when a single row is
    // listed, and when picking one row, every column of that row. None when
    // the user cancels, and when the call fails (the error is reported).
    std::optional<std::vector<std::string>> Open();

    // Sets the statement up afresh, without condition, and opens it.
    void MontaConsulta();

    QToolButton *B_Localiza;
    QFrame *pnlAtivo;
    QCheckBox *chkAtivos;
    QCheckBox *chkInativos;
    QFrame *pnlMultiplasSelecao;
    QToolButton *b_SelecionarTodos;
    QToolButton *b_DesmarcarTodos;
    QToolButton *b_InverterSelecao;
    widgets::Grid *cxGrid1;
    widgets::GridView *cxGrid1DBTableView1;
    widgets::GridColumn *grdColunSelecionado;
    widgets::GridColumn *cxGrid1DBTableView1Column2;
    widgets::GridColumn *cxGrid1DBTableView1Column3;
    widgets::GridColumn *cxGrid1DBTableView1Column4;
    widgets::GridColumn *cxGrid1DBTableView1Column5;
    widgets::GridColumn *cxGrid1DBTableView1Column6;
    widgets::GridColumn *cxGrid1DBTableView1Column7;
    widgets::GridColumn *cxGrid1DBTableView1Column8;
    widgets::GridColumn *cxGrid1DBTableView1Column9;
    widgets::GridColumn *cxGrid1DBTableView1Column10;
    widgets::GridColumn *grdAtivo;
    // The rows of the call in progress (changed only in memory); null between calls.
    data::Query *Query() const { return query_.get(); }
    // Without statements: the ticks never reach the database.
    data::UpdateSql UPD_Query;
    int Tag = 0;

    void Word_SearchChange();
    void B_LocalizaClick();
    void chkAtivosClick();
    void chkInativosClick();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();
    void cxGrid1DBTableView1DblClick();
    void cxGrid1DBTableView1CustomDrawCell(widgets::CellPaint &cell);

protected:
    void runSearch() override;
    void FormShow() override;

private:
    void statementLines();
    void setSelection(int how);
    int search();
    std::optional<std::vector<std::string>> result();

    TParametrosPesquisa call_;  // the parameters of the call in progress
    std::array<widgets::GridColumn *, 11> columns_{};
    std::string situationField_;  // as the database reports it; empty: no situation filter
};

// Created at start-up and freed at exit.
extern QPointer<TF_PesquisaGlobal5Report> F_PesquisaGlobal5Report;

}  // namespace korva::framework

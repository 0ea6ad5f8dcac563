#pragma once
// The import of a period's market reference prices from a price list
// (.xlsx, .xls, .ods or .csv), opened from the "Referência Mercado" tab of the
// unit-details window. The period is the current row of the costing-parameters
// window. After the user's confirmation the whole sheet is read and checked
// (with a progress bar that can be cancelled), a summary shows what would
// change and every problem found, and only then, if nothing stands in the way
// and the user agrees, are the prices written, all in one transaction.
//
// The dialog closes itself after a successful import (exec() gives Accepted:
// the caller reloads its prices); a refused or failed import leaves it open
// with nothing written.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>
#include <QTableWidget>
#include <QToolButton>

#include <functional>
#include <optional>

#include "costing/price_import.h"
#include "framework/base_windows.h"

namespace korva::costing {

class TF_ParametroCustoImportacaoMercado : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ParametroCustoImportacaoMercado(QWidget *owner = nullptr);

    QToolButton *btnImportar;   // "&Importar"
    QLabel *Label1;             // "Planilha"
    QLineEdit *ed_Arquivo;      // the price list's path
    QToolButton *SpeedButton1;  // browse
    QGroupBox *RgFormato;
    QRadioButton *RbAtualizar;  // mode "A"
    QRadioButton *RbSobrepor;   // mode "S"
    QLabel *Label2;

    // The filters of the file dialog, the project's formats first.
    static QStringList fileFilters();

    void SpeedButton1Click();
    void btnImportarClick();

    // How many prices the last import wrote; nothing before one succeeded.
    std::optional<std::int64_t> written() const { return written_; }

private:
    // Waits for the sheet's check with a progress bar that can cancel it;
    // nothing when the user cancels.
    std::optional<ImportPlan> waitForCheck(PriceListCheck &check);

    std::optional<std::int64_t> written_;
};

// The import dialog while it is shown, for whoever needs to find it.
extern QPointer<TF_ParametroCustoImportacaoMercado> F_ParametroCustoImportacaoMercado;

// The summary shown before the prices are written: what changes, every
// problem (sortable, savable as .csv) and the largest changes of price.
// Accepted only through "&Importar", which a plan with errors disables.
class TF_ResumoImportacaoMercado : public QDialog {
    Q_OBJECT
public:
    TF_ResumoImportacaoMercado(const ImportPlan &plan, ImportMode mode, QWidget *parent = nullptr);

    QLabel *lblResumo;
    QTableWidget *grdProblemas;
    QTableWidget *grdMaioresVariacoes;
    QPushButton *btnSalvarProblemas;
    QPushButton *btnImportar;
    QPushButton *btnCancelar;

    // Writes the problems as a .csv text (';' between fields, as the users'
    // spreadsheets read it).
    static std::string problemsCsv(const ImportPlan &plan);
    void btnSalvarProblemasClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    const ImportPlan &plan_;
    bool placed_ = false;
};

}  // namespace korva::costing

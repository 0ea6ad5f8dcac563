#pragma once
// "Obter Informações de ICMS": fills the ICMS rate on sales (ICMS_DEB) of the
// exceptions of the market row that is current in the unit-details window,
// from the ERP's ICMS groups, for a destination region and an order category.
//
// A family and group whose qualifying products all fall in one ICMS group gets
// (or updates) one group exception with the highest rate; one whose products
// fall in several ICMS groups gets one product exception per product instead,
// and loses its group exception: that is done only when the user ticks the
// option, otherwise the dialog refuses and names the first such family and
// group in code order.

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

#include <memory>
#include <string>

#include "data/query.h"
#include "framework/base_windows.h"
#include "framework/num_edit.h"
#include "widgets/data_controls.h"

namespace korva::costing {

// Writes the rates of `destino` and `categoria` into the exceptions of market
// `mercado` of period `baseCusto`, in one transaction (a savepoint inside an
// open one): all of it or nothing. Only ICMS_DEB of existing exceptions
// changes; new exceptions carry nothing else. Running it again with the same
// input changes nothing more. Products without a family or group code are
// never written.
void writeIcmsExceptions(data::Connection &db, const std::string &destino, double categoria, double baseCusto,
                         double mercado);

class TF_ParametrosCusteioInfICMS : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    // `markets` is the unit-details window's Q_BaseCustoMercado: its current
    // row is the market and the period written.
    TF_ParametrosCusteioInfICMS(QWidget *owner, data::Query &markets);
    ~TF_ParametrosCusteioInfICMS() override;

    QToolButton *B_Confirmar;  // "C&onfirmar"
    QAction *Confirmar1;
    QLabel *lblDestino;
    widgets::PlainEdit *edtDestino;
    QToolButton *btnDestino;
    QLabel *txtDestino;
    QLabel *lblCategoria;
    framework::TNumEdit *edtCategoria;
    QToolButton *btnCategoria;
    QLabel *txtCategoria;
    QCheckBox *ckbCriarExcecao;
    // One row per family and group of the qualifying products, with the
    // number of their ICMS groups, in code order.
    data::Query *Q_ValidaFamiliaGrupo;

    void B_ConfirmarClick();
    void btnDestinoClick();
    void btnCategoriaClick();
    void edtDestinoExit();
    void edtCategoriaExit();
    void edtDestinoKeyDown(int key);
    void edtCategoriaKeyDown(int key);

protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[noreturn]] void stop(const QString &text, QWidget *focus);

    data::Query &markets_;
    std::unique_ptr<data::Query> valida_;
};

}  // namespace korva::costing

#pragma once
// Where every exception that no code handled ends: the error window asks the
// ERP's database for the user's wording of the message, shows it, and keeps
// the raw message for "Copiar informações técnicas". Errors of the online
// accounting posting show the recorded posting inconsistencies instead.

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

#include <exception>
#include <functional>
#include <string>

namespace korva::framework {

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *owner = nullptr);

    QLabel *Image1;
    QLabel *Image2;
    QPlainTextEdit *Memo1;
    QToolButton *SpeedButton1;
    QMenu *PopupMenu1;
    QAction *Copiarinformaestcnicas1;
    QAction *Fechar1;
    // The raw message of the last error shown.
    QString sMensagemTecnica;

    // The application's exception handler. `Sender` is not used.
    void Translate(QObject *Sender, const std::exception &E);

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

    // Shows what the posting recorded and tells whether there was anything to
    // show; throws what fails. The module's start-up hands in the
    // inconsistency report beside this window; without it, posting errors are
    // shown as any other error.
    void setInconsistencyReport(std::function<bool()> report) { report_ = std::move(report); }

private:
    // True when the report showed the inconsistencies; otherwise the error is
    // shown as any other, and `failure` says what went wrong on the way.
    bool postingRoad(std::string &failure);
    void showTranslated(const std::string &raw, const std::string &failure);

    std::function<bool()> report_;
};

// The one error window of the module, created hidden at load and reused.
extern QPointer<TF_Erro> F_Erro;

}  // namespace korva::framework

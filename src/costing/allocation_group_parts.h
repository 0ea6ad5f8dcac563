#pragma once
// The small pieces both allocation-group windows build with: the search
// dialog, the state of a row, the controls beside a code and F3 on them.

#include <QLabel>
#include <QObject>
#include <QToolButton>

#include "data/query.h"
#include "data/value.h"
#include "framework/lookup_dialog.h"
#include "widgets/data_controls.h"

namespace korva::costing::rateio {

framework::TF_PesquisaGlobal5 &pesquisa();
bool editing(const data::Query &q);
bool emptyOrZero(const data::Field &f);
// Writes a value that the window shows beside a code; a row that is not being
// edited (a view-only window) is left as it is.
void putField(data::Query &q, const char *field, const data::Value &v);

// F3 in an edit clicks the button beside it (a disabled button does nothing).
class F3ClicksButton : public QObject {
public:
    F3ClicksButton(QWidget *edit, QToolButton *button);

protected:
    bool eventFilter(QObject *, QEvent *event) override;

private:
    QToolButton *button_;
};

QToolButton *lookupButton(const QString &name, QWidget *parent);
QLabel *label(const QString &text, QWidget *parent);
// A display label shown bold navy, as the windows show names beside codes.
widgets::DbLabel *navyLabel(const QString &name, QWidget *parent);
widgets::DbEdit *edit(const QString &name, QWidget *parent);

}  // namespace korva::costing::rateio

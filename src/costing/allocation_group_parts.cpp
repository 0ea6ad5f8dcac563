#include "costing/allocation_group_parts.h"

#include <QKeyEvent>

#include "data/error.h"

namespace korva::costing::rateio {

using data::DatasetState;
using data::Query;
using data::Value;

framework::TF_PesquisaGlobal5 &pesquisa()
{
    if (!framework::F_PesquisaGlobal5) throw data::Error("O diálogo de pesquisa não foi criado.");
    return *framework::F_PesquisaGlobal5;
}

bool editing(const Query &q)
{
    return q.state() == DatasetState::Edit || q.state() == DatasetState::Insert;
}

bool emptyOrZero(const data::Field &f)
{
    return f.isNull() || f.asFloat() == 0;
}

// Writes a value that the window shows beside a code; a row that is not being
// edited (a view-only window) is left as it is.
void putField(Query &q, const char *field, const Value &v)
{
    if (!editing(q)) return;
    data::Field &f = q.fieldByName(field);
    if (!(f.value() == v)) f.setValue(v);
}

F3ClicksButton::F3ClicksButton(QWidget *edit, QToolButton *button) : QObject(edit), button_(button)
{
    edit->installEventFilter(this);
}

bool F3ClicksButton::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F3 || key->modifiers() != Qt::NoModifier) return false;
    button_->click();
    return true;
}

QToolButton *lookupButton(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel *label(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

// A display label shown bold navy, as the windows show names beside codes.
widgets::DbLabel *navyLabel(const QString &name, QWidget *parent)
{
    auto *l = new widgets::DbLabel(parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    l->setPalette(p);
    return l;
}

widgets::DbEdit *edit(const QString &name, QWidget *parent)
{
    auto *e = new widgets::DbEdit(parent);
    e->setObjectName(name);
    return e;
}

}  // namespace korva::costing::rateio

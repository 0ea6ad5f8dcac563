/*
 * Shows the rows of a given statement in a modal list and returns one column of the row the user
 * picks. Open creates the query, runs the dialog and drops the query again, so the window can be
 * used for one call after another. In between, a search or a click on a column title changes the
 * statement of that same query and lists it anew.
 */
#include "framework/older_lookup_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "data/error.h"
#include "framework/base_windows.h"
#include "framework/filter_statement.h"
#include "framework/key_routing.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/wait.h"

namespace korva::framework {

// Turns null by itself when the dialog is destroyed.
QPointer<TF_PesquisaGlobal2> F_PesquisaGlobal2;

// ---------------------------------------------------------------- TF_PesquisaGlobal2

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *owner)
    : SearchLookupDialog(owner, "F_PesquisaGlobal2", false,
                         {"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"})
{
    B_Pesquisa = makeSearchButton(Panel1);
    searchBar_.layout->insertWidget(3, B_Pesquisa);
    DBGrid1 = addDataGrid([this] { DBGrid1DblClick(); }, [this](widgets::GridColumn *c) { DBGrid1TitleClick(c); });
    finishWindow(DBGrid1);

    using widgets::guard;
    connect(B_Pesquisa, &QToolButton::clicked, this, guard([this] { B_PesquisaClick(); }));

    setSearchTabOrder(DBGrid1);
}

data::Value TF_PesquisaGlobal2::Open(const std::string &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                     pgStyle Style)
{
    // exec() keeps processing events, so a second call could arrive while the first is running. It
    // is refused before the scope below exists, which leaves the running call's query untouched.
    if (query_) throw data::Error("the lookup dialog is already open");
    // Cleans up on every way out, also when opening the query throws; the data source lets go of
    // the query before it is destroyed.
    struct CallScope {
        TF_PesquisaGlobal2 *w;
        ~CallScope()
        {
            w->DataSource1->setDataSet(nullptr);
            w->query_.reset();
            w->fields_.clear();
        }
    } scope{this};

    query_ = std::make_unique<data::Query>(session::dataBase());
    query_->objectName = "Query";
    query_->setRowLimit(kLookupFirstRows);
    setLookupStatement(query_->sql(), SQL);
    DataSource1->setDataSet(query_.get());
    {
        widgets::WaitCursor wait;
        query_->open();
    }
    fields_ = columnsOf(*query_);

    const bool wordSearch = Style == pgWordSearch;
    Panel1->setVisible(wordSearch);
    Pesquisar1->setEnabled(wordSearch);
    if (wordSearch) {
        // Drops the columns of the previous call; preselect needs the new ones in place.
        ComboBox1->clear();
        for (const data::ColumnInfo &c : fields_) ComboBox1->addItem(QString::fromStdString(c.name));
        preselect(DefaultField, DefaultOperator);
    }

    // The result is read before scope is destroyed, while the query is still open.
    return chosenValue(exec() == QDialog::Accepted, ResultField);
}

void TF_PesquisaGlobal2::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal2::runSearch()
{
    B_PesquisaClick();
}

void TF_PesquisaGlobal2::B_PesquisaClick()
{
    // Open hides the panel for the plain list, so a search does nothing there.
    if (!query_ || Panel1->isHidden()) return;
    widgets::WaitCursor wait;
    setSearchCondition(query_->sql(), searchBar_.condition(query_->connection().dialect(), fields_));
    query_->open();
    if (query_->recordCount() > 0) query_->first();
}

void TF_PesquisaGlobal2::DBGrid1TitleClick(widgets::GridColumn *column)
{
    orderLookupBy(query_.get(), column);
}

void TF_PesquisaGlobal2::FormShow()
{
    // Word_Search lies in Panel1 and is not visible when Open has hidden that panel; the list then
    // takes the focus.
    if (Word_Search->isVisible() && Word_Search->isEnabled())
        Word_Search->setFocus(Qt::OtherFocusReason);
    else
        DBGrid1->setFocus(Qt::OtherFocusReason);
}

}  // namespace korva::framework

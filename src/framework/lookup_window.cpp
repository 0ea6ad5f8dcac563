/*
 * Builds the frame that the lookup dialogs derive from and routes its controls. The constructor
 * makes the tool bar and the data source, the derived dialog adds its search panel and list, and
 * finishWindow comes last because the menus need both. Buttons and menu entries end either in
 * done(), which closes the window, or in the derived runSearch(). The rows live in query_, which
 * chosenValue still reads after the window has closed.
 */
#include "framework/lookup_window.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "data/error.h"
#include "framework/base_windows.h"
#include "framework/filter_statement.h"
#include "framework/key_routing.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/guard.h"
#include "widgets/locale_format.h"
#include "widgets/wait.h"

namespace korva::framework {

// ---------------------------------------------------------------- the window every lookup dialog is

LookupDialog::LookupDialog(QWidget *owner, const char *objectName, bool withLocaliza)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      withLocaliza_(withLocaliza)
{
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(QStringLiteral("Pesquisa "));
    setGeometry(209, 128, 540, 438);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    const LookupToolBar tools = makeLookupToolBar(this, withLocaliza);
    ToolBar1 = tools.bar;
    B_OK = tools.ok;
    B_Cancela = tools.cancel;
    localiza_ = tools.localiza;
    B_Tabela = tools.tabela;
    layout_->addWidget(tools.panel);

    DataSource1 = new widgets::DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
}

LookupDialog::~LookupDialog()
{
    // The data source is a child object, deleted by the base class after the member query_ is
    // gone. Detaching it first keeps it from pointing at a destroyed query in between.
    DataSource1->setDataSet(nullptr);
}

DataGrid *LookupDialog::addDataGrid(std::function<void()> doubleClick,
                                    std::function<void(widgets::GridColumn *)> titleClick)
{
    auto *grid = new DataGrid(this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setDataSource(DataSource1);
    layout_->addWidget(grid, 1);
    connect(grid, &widgets::GridView::rowDoubleClicked, this, widgets::guard(std::move(doubleClick)));
    connect(grid, &widgets::GridView::headerClicked, this, widgets::guard(std::move(titleClick)));
    return grid;
}

// Runs once, with Word_Search already set: a second call would connect every control twice, so one
// click would act twice. localiza_ gets no connection here; a dialog that asks for that button
// connects it itself.
void LookupDialog::finishWindow(QWidget *list)
{
    list_ = list;
    const LookupMenus menus =
        withLocaliza_ ? makeLookupMenus(this, QStringLiteral("&Localizar"), QStringLiteral("Localizar"))
                      : makeLookupMenus(this, QStringLiteral("&Pesquisar"), QStringLiteral("&Localizar"));
    PopupMenu1 = menus.main;
    Pesquisar1 = menus.search;
    N1 = menus.separator;
    OK1 = menus.ok;
    Cancela1 = menus.cancel;
    PopupMenu2 = menus.text;
    Localizar1 = menus.textSearch;
    setPopupMenu(this, PopupMenu1);
    setPopupMenu(list, PopupMenu1);
    setPopupMenu(Word_Search, PopupMenu2);

    using widgets::guard;
    connect(B_OK, &QToolButton::clicked, this, guard([this] { B_OKClick(); }));
    connect(B_Cancela, &QToolButton::clicked, this, guard([this] { B_CancelaClick(); }));
    connect(OK1, &QAction::triggered, this, guard([this] { OK1Click(); }));
    connect(Cancela1, &QAction::triggered, this, guard([this] { Cancela1Click(); }));
    connect(Pesquisar1, &QAction::triggered, this, guard([this] { Pesquisar1Click(); }));
    connect(Localizar1, &QAction::triggered, this, guard([this] { Localizar1Click(); }));
}

data::Value LookupDialog::chosenValue(bool accepted, int resultField) const
{
    if (!accepted || !query_ || !query_->isOpen() || query_->isEmpty()) return data::Value();
    // With three columns, 1 to 3 are valid and 3 reads field(2), while 0 or 4 gives the null
    // value.
    if (resultField < 1 || resultField > query_->fieldCount()) return data::Value();
    return query_->field(resultField - 1).value();
}

void LookupDialog::B_OKClick()
{
    done(QDialog::Accepted);
}

void LookupDialog::B_CancelaClick()
{
    done(QDialog::Rejected);
}

void LookupDialog::OK1Click()
{
    B_OKClick();
}

void LookupDialog::Cancela1Click()
{
    B_CancelaClick();
}

void LookupDialog::Pesquisar1Click()
{
    runSearch();
}

void LookupDialog::Localizar1Click()
{
    // The search comes first, so if it throws, the focus stays in the search text.
    runSearch();
    if (list_) list_->setFocus(Qt::OtherFocusReason);
}

void LookupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs at each show event, which Qt also sends when a minimized window is restored, so the
    // focus is placed again then.
    widgets::guarded([this] { FormShow(); });
}

}  // namespace korva::framework

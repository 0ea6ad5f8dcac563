#pragma once
// The master grid window: the base of the list windows. One master dataset,
// `MainTable`, shown in a grid that the derived window supplies; a tool bar
// and a context menu for new, change, delete, locate, filter, print and exit.
// The base reads the user's rights at every showing and enables the buttons
// from them and from whether the list is empty, keeps the filter criteria
// while the window is open, prints a listing of the registered grid and
// re-sorts a grid by a click on a column title. What new, change, delete and
// locate do is the derived window's business.
//
// How a derived window takes part:
// - it builds its controls in clientArea() and binds its grid to DS_MainTable;
// - it sets MainTable's statement and UPD_MainTable's statements in its
//   constructor;
// - it overrides the virtual handlers below (calling the base's first); the
//   tool bar buttons and the menu items both end in these handlers, so a
//   handler runs for the button, its shortcut and its menu item alike. A
//   handler connected to a button's clicked() signal runs for the menu item
//   too (the item emits the button's clicked()), even when the button is
//   hidden;
// - it sets exactly one of Grid, cxGridTV, cxGridBandTV to have "&Imprime"
//   print that grid;
// - it connects its grid's headerClicked to CliqueTitulo or
//   CliqueTituloCxGrid to re-sort by a title click.

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <string>

#include "data/query.h"
#include "framework/base_windows.h"
#include "widgets/data_source.h"
#include "widgets/translator.h"

namespace korva::widgets {
class GridView;
class GridColumn;
}  // namespace korva::widgets

namespace korva::framework {

class TF_FiltroGlobal2;

// The connected user's rights: true forbids. A rights function that answers
// 1 forbids; any other value (0, 2, null) allows.
struct UserRights {
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
};

// The statement that reads the rights through the ERP's rights functions.
std::string rightsStatement(const data::Dialect &dialect);
// Reads the rights on a query of its own on `db`; failures propagate.
UserRights readUserRights(data::Connection &db);

// Puts an ordering by `fieldName` (double-quoted, inner quotes doubled) at
// the end of a statement that follows the marker convention: everything from
// the last line holding "/* Clausula ORDER BY */" on (unless that is the
// first line) is replaced; a statement without "/* Clausula WHERE */" gains
// that marker line. `direction` ("ASC", "DESC") follows the field when not
// empty. Changing the lines closes the query that owns them.
void setTitleOrdering(data::SqlLines &sql, const std::string &fieldName, const std::string &direction = {});
// The name a column's field has in the open dataset, as the database reports
// it (what a quoted name in SQL must match); the column's own name otherwise.
std::string reportedFieldName(const widgets::GridColumn &column);

// A row for tool bar buttons inside `bar`, laid out by a box layout, so that
// hide() and show() of a button work as for any widget (a tool bar shows a
// widget placed directly in it again however it was hidden).
QWidget *addToolRow(QToolBar *bar);
// A tool bar button (see createToolButton) appended to the row, or inserted
// before `before` when that is an item of the row.
QToolButton *addRowButton(QWidget *row, const QString &objectName, const QString &caption, const QString &hint,
                          const QIcon &icon, QWidget *before = nullptr);
// A blank of 5 pixels, or a divider line, in the row.
QWidget *addRowSeparator(QWidget *row, const QString &objectName, bool divider);

class TF_EntryGrid5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_EntryGrid5(QWidget *owner = nullptr);
    ~TF_EntryGrid5() override;

    // ---- data
    // The master dataset on "Data_Base", with cached updates through
    // UPD_MainTable; its after-open, after-post and after-delete handlers run
    // MainTableAfterOpen/AfterPost/AfterDelete (which enable the buttons).
    // A derived window that needs these events overrides those functions
    // rather than replacing the dataset's handlers.
    data::Query *MainTable;
    widgets::DataSource *DS_MainTable;
    data::UpdateSql UPD_MainTable;
    // The filter criteria kept between filter calls while the window is open
    // (five text columns conector, campo, operador, valor1, valor2).
    data::Query *Q_Criterio_Filtro2;
    data::UpdateSql Upd_Criterio;

    // ---- rights, read at every showing
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;

    // ---- tool bar, left to right
    QWidget *Template_Separator1;
    QToolButton *B_Novo;
    QToolButton *B_Altera;
    QToolButton *B_Exclui;
    QWidget *Template_Separator2;
    QToolButton *B_Localiza;
    QToolButton *B_Pesquisa_Principal;  // hidden
    QToolButton *B_Filtro;
    QToolButton *B_Print;
    QWidget *Template_Separator3;
    QToolButton *B_Sair;

    // ---- context menu of the window; each item clicks its button
    QMenu *PopupMenu1;
    QAction *Novo1;     // Insert
    QAction *Altera1;   // Alt+Enter
    QAction *Exclui1;   // Ctrl+Delete
    QAction *N1;
    QAction *Filtro1;   // Ctrl+F
    QAction *Imprime1;  // Ctrl+P
    QAction *N2;
    QAction *Sair1;     // Alt+F4

    // Captions in the active language; "IDS_0" is the listing title's prefix.
    widgets::Translator *siLang_F_EntryGrid5;

    // The filter dialog during a filter call (null otherwise).
    QPointer<TF_FiltroGlobal2> F_FiltroGlobal2;

    // The grid "&Imprime" prints: set exactly one. Grid for a plain data grid,
    // cxGridTV for a table view, cxGridBandTV for a banded view.
    QPointer<widgets::GridView> Grid;
    QPointer<widgets::GridView> cxGridTV;
    QPointer<widgets::GridView> cxGridBandTV;

    // Adds a button of the derived window to the tool bar, before the divider
    // that precedes "&Sair". Like the base's buttons it can be hidden with
    // hide() or setVisible(false).
    QToolButton *addToolButton(const QString &objectName, const QString &caption, const QString &hint,
                               const QIcon &icon);

    // Enables the buttons and their menu items from the rights and from
    // whether MainTable has rows. Buttons hidden by the derived window keep
    // their state, except "&Novo", which follows NO_Insert anyway.
    virtual void Ativa_Desativa_Botoes();

    // Re-sorts the grid's dataset by the column's field (title click of a
    // plain data grid).
    void CliqueTitulo(widgets::GridColumn *Column);
    // The same for a table view, alternating ascending and descending: the
    // direction is descending when the column is sorted ascending now. The
    // column is the clicked one (the view's focused column when null).
    void CliqueTituloCxGrid(widgets::GridView *pGrid, widgets::GridColumn *Column = nullptr);

    // ---- handlers a derived window overrides (calling the base first)
    virtual void B_NovoClick() {}
    virtual void B_AlteraClick() {}
    virtual void B_ExcluiClick() {}
    // Takes the focus off the focused editor so that it hands its text to the
    // dataset and runs its exit check; the derived window then re-reads its data.
    virtual void B_LocalizaClick();
    virtual void B_Pesquisa_PrincipalClick() {}
    // Filter call: the criteria of the last accepted filter are offered again.
    virtual void B_FiltroClick();
    // Print call: a listing of the registered grid in the preview.
    virtual void B_PrintClick();
    virtual void B_SairClick();

    // Menu items: each clicks its button (runs every handler of the button).
    void Novo1Click();
    void Altera1Click();
    void Exclui1Click();
    void Filtro1Click();
    void Imprime1Click();
    void Sair1Click();

protected:
    // At every showing: opens the criteria dataset empty, reads the rights,
    // opens MainTable and enables the buttons. An error skips the rest and
    // reaches the error window; the buttons keep their states.
    virtual void FormShow();
    // When the window closes: the criteria are forgotten. Never refuses.
    virtual void FormClose();
    // When the window is destroyed: MainTable closes, dropping changes still
    // in its cache. Qt destroys a derived window's part before the base's, so
    // only the base's version runs from here; a derived window does its own
    // destruction work in its destructor. Runs once.
    virtual void FormDestroy();

    virtual void MainTableAfterOpen() { Ativa_Desativa_Botoes(); }
    virtual void MainTableAfterPost() { Ativa_Desativa_Botoes(); }
    virtual void MainTableAfterDelete() { Ativa_Desativa_Botoes(); }

    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QAction *addMenuItem(const char *name, QToolButton *button, const QKeySequence &shortcut);
    QWidget *toolRow_;
    void clickButton(QToolButton *button);
    void reorder(widgets::GridView *view, const std::string &fieldName, const std::string &direction);

    std::unique_ptr<data::Query> mainTable_;
    std::unique_ptr<data::Query> criterio_;
    bool destroyed_ = false;
};

}  // namespace korva::framework

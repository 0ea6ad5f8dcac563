/*
 * Builds the list window, wires its controls and runs its life from showing to destruction, with
 * helpers for tool rows, user rights and title ordering. A user action travels from a button, or a
 * menu item that emits the button's signal, into a virtual handler, so a derived window's override
 * runs either way. FormShow loads the rights and opens MainTable. Dataset events then lead back to
 * Ativa_Desativa_Botoes, which turns the rights flags and the row count into enabled states.
 * Filtering and title clicks work on MainTable or the grid's own query.
 */
#include "framework/entry_grid.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QToolBar>
#include <QWidgetAction>

#include "data/dialect.h"
#include "framework/filter_dialog.h"
#include "framework/filter_statement.h"
#include "framework/key_routing.h"
#include "framework/listing.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/focus.h"
#include "widgets/grid_view.h"
#include "widgets/guard.h"
#include "widgets/wait.h"

namespace korva::framework {

using widgets::Texts;

// Each right becomes one column, a function call wrapped in COALESCE and aliased with the right's
// name, so readUserRights can find it by that name. A null answer becomes 0, which allows.
std::string rightsStatement(const data::Dialect &dialect)
{
    const auto right = [&](const char *name) {
        return "COALESCE(" + dialect.callFunction(std::string("korva.pkg_korva.get_") + name, "") + ",0) " + name;
    };
    return "SELECT " + right("NO_INSERT") + ", " + right("NO_UPDATE") + ", " + right("NO_DELETE") + " FROM DUAL";
}

UserRights readUserRights(data::Connection &db)
{
    data::Query q(db);
    q.sql().setText(rightsStatement(db.dialect()));
    q.open();
    // 1 forbids; any other answer of the rights functions allows.
    const auto forbids = [&](const char *column) {
        // The null test comes before asInteger, and only the exact value 1 forbids: 0 and 2 both
        // leave the flag false.
        const data::Field &f = q.fieldByName(column);
        return !f.isNull() && f.asInteger() == 1;
    };
    UserRights r;
    r.NO_Insert = forbids("NO_INSERT");
    r.NO_Update = forbids("NO_UPDATE");
    r.NO_Delete = forbids("NO_DELETE");
    return r;
}

// With the lines SELECT, WHERE marker, ORDER BY marker, ORDER BY 1, the last marker is at index 2,
// so two lines go and a new marker and ordering are added. The marker is written again each time,
// so repeated title clicks replace the ordering instead of piling up.
void setTitleOrdering(data::SqlLines &sql, const std::string &fieldName, const std::string &direction)
{
    // Looked up before any line is removed; the result decides below whether the marker line has
    // to be added.
    const bool hasWhere = sql.text().find(kWhereMarker) != std::string::npos;
    int last = -1;
    for (int i = 0; i < sql.count(); ++i)
        if (sql.line(i).find(kOrderByMarker) != std::string::npos) last = i;
    // The marker on the first line would leave no statement: it stays.
    if (last > 0)
        while (sql.count() > last) sql.remove(sql.count() - 1);
    if (!hasWhere) sql.add(kWhereMarker);
    sql.add(kOrderByMarker);
    // Doubling inner quotes keeps the name one SQL identifier: a"b becomes "a""b". A quoted
    // identifier is matched with its exact case, which is why callers pass the name from
    // reportedFieldName.
    std::string quoted = "\"";
    for (char c : fieldName) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    sql.add("ORDER BY " + quoted + (direction.empty() ? std::string() : " " + direction));
}

QWidget *addToolRow(QToolBar *bar)
{
    auto *row = new QWidget(bar);
    row->setObjectName(QStringLiteral("ToolRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar->addWidget(row);
    return row;
}

// To be called while the dataset is still open, since the reported name comes from the bound
// field; both title handlers get the name before reorder changes the statement.
std::string reportedFieldName(const widgets::GridColumn &column)
{
    if (const data::Field *f = column.field()) return f->name();
    return column.fieldName().toStdString();
}

namespace {

void placeInRow(QWidget *row, QWidget *item, QWidget *before)
{
    // The cast is unchecked, so the row must come from addToolRow, which gives it a QHBoxLayout.
    // indexOf answers -1 for a widget that is not in the row, and the item is then appended.
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    const int at = before ? layout->indexOf(before) : -1;
    if (at >= 0)
        layout->insertWidget(at, item);
    else
        layout->addWidget(item);
}

}  // namespace

QToolButton *addRowButton(QWidget *row, const QString &objectName, const QString &caption, const QString &hint,
                          const QIcon &icon, QWidget *before)
{
    QToolButton *b = createToolButton(row, objectName, caption, hint, icon);
    placeInRow(row, b, before);
    return b;
}

QWidget *addRowSeparator(QWidget *row, const QString &objectName, bool divider)
{
    auto *s = new QFrame(row);
    s->setObjectName(objectName);
    if (divider) {
        s->setFrameShape(QFrame::VLine);
        s->setFrameShadow(QFrame::Sunken);
        s->setFixedWidth(8);
    } else {
        s->setFixedWidth(5);
    }
    placeInRow(row, s, nullptr);
    return s;
}

// ---------------------------------------------------------------- TF_EntryGrid5

TF_EntryGrid5::TF_EntryGrid5(QWidget *owner) : TF_Global_Form5(owner)
{
    setObjectName(QStringLiteral("F_EntryGrid5"));
    setWindowTitle(QStringLiteral("EntryGrid5"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(619, 323);

    data::Connection &db = session::dataBase();
    // The unique_ptr owns the query; the public MainTable is a plain pointer to it and must not be
    // deleted or kept beyond the window's life.
    mainTable_ = std::make_unique<data::Query>(db);
    MainTable = mainTable_.get();
    MainTable->objectName = "MainTable";
    MainTable->setCachedUpdates(true);
    // UPD_MainTable is declared before mainTable_, so it is destroyed after the query that points
    // to it. Keep that order of members.
    MainTable->setUpdateObject(&UPD_MainTable);
    // These lambdas call virtual functions, so a derived window's override runs. Replacing the
    // handlers on the dataset would cut that path and leave the buttons stale.
    MainTable->afterOpen = [this](data::Query &) { MainTableAfterOpen(); };
    MainTable->afterPost = [this](data::Query &) { MainTableAfterPost(); };
    MainTable->afterDelete = [this](data::Query &) { MainTableAfterDelete(); };
    DS_MainTable = new widgets::DataSource(this);
    DS_MainTable->setObjectName(QStringLiteral("DS_MainTable"));
    DS_MainTable->setDataSet(MainTable);

    // Criteria never reach the database: the update statements are comments.
    criterio_ = std::make_unique<data::Query>(db);
    Q_Criterio_Filtro2 = criterio_.get();
    Q_Criterio_Filtro2->objectName = "Q_Criterio_Filtro2";
    Q_Criterio_Filtro2->sql().setText(TF_FiltroGlobal2::criteriaStatement());
    Upd_Criterio.insertSql.setText("/* inserido para permitir inserir */");
    Upd_Criterio.modifySql.setText("/* inserido para permitir alterar */");
    Upd_Criterio.deleteSql.setText("/* inserido para permitir excluir */");
    Q_Criterio_Filtro2->setCachedUpdates(true);
    Q_Criterio_Filtro2->setUpdateObject(&Upd_Criterio);

    siLang_F_EntryGrid5 = new widgets::Translator(this);
    siLang_F_EntryGrid5->setObjectName(QStringLiteral("siLang_F_EntryGrid5"));
    siLang_F_EntryGrid5->addString(QStringLiteral("IDS_0"),
                                   {QStringLiteral("Listagem "), QStringLiteral("Listado"), QStringLiteral("Report")});

    // Each set serves a button and, where there is one, its menu item, so that both show the same
    // caption in every language.
    const Texts novo{QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")};
    const Texts altera{QStringLiteral("&Altera"), QStringLiteral("&Edita"), QStringLiteral("&Edit")};
    const Texts exclui{QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete")};
    const Texts localiza{QStringLiteral("&Localiza"), QStringLiteral("En&contra"), QStringLiteral("&Find")};
    const Texts filtro{QStringLiteral("&Filtro"), QStringLiteral("&Filtro"), QStringLiteral("&Filter")};
    const Texts imprime{QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")};
    const Texts sair{QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")};

    // Creation order is the order on screen. Template_Separator3 also marks the place where
    // addToolButton inserts a derived window's buttons.
    toolRow_ = addToolRow(ToolBar1);
    const auto button = [this](const char *name, const QString &caption, const char *hint, ToolIcon icon) {
        return addRowButton(toolRow_, QString::fromLatin1(name), caption, QString::fromUtf8(hint), toolIcon(icon));
    };
    Template_Separator1 = addRowSeparator(toolRow_, QStringLiteral("Template_Separator1"), false);
    B_Novo = button("B_Novo", novo.pt, "Cria um novo registro", ToolIcon::New);
    B_Altera = button("B_Altera", altera.pt, "Altera o registro corrente", ToolIcon::Edit);
    B_Exclui = button("B_Exclui", exclui.pt, "Exclui o registro corrente", ToolIcon::Delete);
    Template_Separator2 = addRowSeparator(toolRow_, QStringLiteral("Template_Separator2"), true);
    B_Localiza = button("B_Localiza", localiza.pt, "Localiza um registro", ToolIcon::Search);
    B_Pesquisa_Principal = button("B_Pesquisa_Principal", QStringLiteral("&Pesquisa"), "Localiza um registro",
                                  ToolIcon::Search);
    // Hidden but still connected, so a derived window that wants it only has to show it and
    // override its handler.
    B_Pesquisa_Principal->hide();
    B_Filtro = button("B_Filtro", filtro.pt, "Filtra os dados", ToolIcon::Filter);
    B_Print = button("B_Print", imprime.pt, "Imprime relatório de conferência", ToolIcon::Print);
    Template_Separator3 = addRowSeparator(toolRow_, QStringLiteral("Template_Separator3"), true);
    B_Sair = button("B_Sair", sair.pt, "Fechar a janela", ToolIcon::Exit);

    // Calling through a pointer to a virtual member still dispatches virtually, so the names
    // listed here reach the overrides of the derived window.
    const auto handle = [this](QToolButton *b, void (TF_EntryGrid5::*handler)()) {
        connect(b, &QToolButton::clicked, this, widgets::guard([this, handler] { (this->*handler)(); }));
    };
    handle(B_Novo, &TF_EntryGrid5::B_NovoClick);
    handle(B_Altera, &TF_EntryGrid5::B_AlteraClick);
    handle(B_Exclui, &TF_EntryGrid5::B_ExcluiClick);
    handle(B_Localiza, &TF_EntryGrid5::B_LocalizaClick);
    handle(B_Pesquisa_Principal, &TF_EntryGrid5::B_Pesquisa_PrincipalClick);
    handle(B_Filtro, &TF_EntryGrid5::B_FiltroClick);
    handle(B_Print, &TF_EntryGrid5::B_PrintClick);
    handle(B_Sair, &TF_EntryGrid5::B_SairClick);

    // The menu comes after the buttons because addMenuItem reads the button's text and keeps its
    // pointer for the click.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = addMenuItem("Novo1", B_Novo, QKeySequence(Qt::Key_Insert));
    Altera1 = addMenuItem("Altera1", B_Altera, QKeySequence(Qt::ALT | Qt::Key_Return));
    Exclui1 = addMenuItem("Exclui1", B_Exclui, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Filtro1 = addMenuItem("Filtro1", B_Filtro, QKeySequence(Qt::CTRL | Qt::Key_F));
    Imprime1 = addMenuItem("Imprime1", B_Print, QKeySequence(Qt::CTRL | Qt::Key_P));
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Sair1 = addMenuItem("Sair1", B_Sair, QKeySequence(Qt::ALT | Qt::Key_F4));
    setPopupMenu(this, PopupMenu1);

    widgets::Translator *t = siLang_F_EntryGrid5;
    for (QObject *o : {static_cast<QObject *>(B_Novo), static_cast<QObject *>(Novo1)}) t->addCaption(o, novo);
    for (QObject *o : {static_cast<QObject *>(B_Altera), static_cast<QObject *>(Altera1)}) t->addCaption(o, altera);
    for (QObject *o : {static_cast<QObject *>(B_Exclui), static_cast<QObject *>(Exclui1)}) t->addCaption(o, exclui);
    t->addCaption(B_Localiza, localiza);
    for (QObject *o : {static_cast<QObject *>(B_Filtro), static_cast<QObject *>(Filtro1)}) t->addCaption(o, filtro);
    for (QObject *o : {static_cast<QObject *>(B_Print), static_cast<QObject *>(Imprime1)}) t->addCaption(o, imprime);
    for (QObject *o : {static_cast<QObject *>(B_Sair), static_cast<QObject *>(Sair1)}) t->addCaption(o, sair);

    installEnterRule(this, EnterVariant::EntryGrid);
}

TF_EntryGrid5::~TF_EntryGrid5()
{
    // The cleanup is guarded because an exception that leaves a destructor ends the program.
    widgets::guarded([this] { FormDestroy(); });
    // DS_MainTable is a child object, deleted by the QObject base after the members are gone.
    // Detaching it here keeps it from pointing at the destroyed query in between.
    DS_MainTable->setDataSet(nullptr);
}

QAction *TF_EntryGrid5::addMenuItem(const char *name, QToolButton *button, const QKeySequence &shortcut)
{
    QAction *a = PopupMenu1->addAction(button->text());
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, widgets::guard([this, button] { clickButton(button); }));
    return a;
}

// QAbstractButton::click() does nothing on a disabled button, hence the direct emit. What holds
// back a shortcut is therefore the state of the menu item, since a disabled QAction does not
// trigger.
void TF_EntryGrid5::clickButton(QToolButton *button)
{
    // A click by code reaches every handler of the button, even of a hidden
    // or disabled one, as the menu items and their shortcuts need.
    Q_EMIT button->clicked(false);
}

QToolButton *TF_EntryGrid5::addToolButton(const QString &objectName, const QString &caption, const QString &hint,
                                          const QIcon &icon)
{
    return addRowButton(toolRow_, objectName, caption, hint, icon, Template_Separator3);
}

// These calls make no test of the enabled state; they run the button's handlers whatever the
// rights or the row count.
void TF_EntryGrid5::Novo1Click() { clickButton(B_Novo); }
void TF_EntryGrid5::Altera1Click() { clickButton(B_Altera); }
void TF_EntryGrid5::Exclui1Click() { clickButton(B_Exclui); }
void TF_EntryGrid5::Filtro1Click() { clickButton(B_Filtro); }
void TF_EntryGrid5::Imprime1Click() { clickButton(B_Print); }
void TF_EntryGrid5::Sair1Click() { clickButton(B_Sair); }

// With rows present and NO_Delete set, change and print are enabled and delete is not. NO_Update
// plays no part here: change stays available, and a TF_DetailGrid5 opened through AlteraRegistro
// turns view-only by itself.
void TF_EntryGrid5::Ativa_Desativa_Botoes()
{
    B_Novo->setEnabled(!NO_Insert);
    // A closed dataset counts as having no rows, and isEmpty is asked only of an open one.
    const bool hasRows = MainTable->isOpen() && !MainTable->isEmpty();
    // A button the derived window hid keeps its state (isHidden: the window
    // itself may not be showing yet).
    if (!B_Altera->isHidden()) B_Altera->setEnabled(hasRows);
    if (!B_Exclui->isHidden()) B_Exclui->setEnabled(hasRows && !NO_Delete);
    if (!B_Print->isHidden()) B_Print->setEnabled(hasRows);
    // Filtro1 and Sair1 stay as they are: Ctrl+F and Alt+F4 work even when
    // the derived window hides their buttons.
    Novo1->setEnabled(B_Novo->isEnabled());
    // The items copy the state of their buttons, so the item of a hidden button follows whatever
    // state that button was left in.
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    Imprime1->setEnabled(B_Print->isEnabled());
}

void TF_EntryGrid5::FormShow()
{
    Q_Criterio_Filtro2->close();
    Q_Criterio_Filtro2->open();
    // The rights must be in place before MainTable opens, because opening it fires
    // MainTableAfterOpen, which enables the buttons from these flags.
    const UserRights rights = readUserRights(MainTable->connection());
    NO_Insert = rights.NO_Insert;
    NO_Update = rights.NO_Update;
    NO_Delete = rights.NO_Delete;
    // A list that is already open is not read again, and one without a statement stays closed
    // instead of failing.
    if (!MainTable->isOpen() && MainTable->sql().count() > 0) MainTable->open();
    // Needed even after an open, because the after-open event does not come when MainTable was
    // open already or has no statement.
    Ativa_Desativa_Botoes();
}

void TF_EntryGrid5::FormClose()
{
    Q_Criterio_Filtro2->close();
}

void TF_EntryGrid5::FormDestroy()
{
    if (destroyed_) return;
    // Set before the work, so a failure below is not tried a second time.
    destroyed_ = true;
    MainTable->cancelUpdates();
    MainTable->close();
}

void TF_EntryGrid5::showEvent(QShowEvent *event)
{
    TF_Global_Form5::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; they must not reload the rights and forget the criteria. The guard keeps
    // exceptions out of Qt's event delivery.
    if (!event->spontaneous()) widgets::guarded([this] { FormShow(); });
}

void TF_EntryGrid5::done(int result)
{
    // Tested before the base ends the showing, so FormClose does not run for a window that is not
    // on screen. It is guarded so that an error there cannot stop the window from closing.
    if (isVisible()) widgets::guarded([this] { FormClose(); });
    TF_Global_Form5::done(result);
}

void TF_EntryGrid5::B_LocalizaClick()
{
    widgets::setActiveControlNone(this);
}

// The dialog edits a criteria dataset of its own. The kept criteria are copied in before the call
// and copied back only when it ends with OK, so a cancelled dialog leaves the last accepted ones
// untouched.
void TF_EntryGrid5::B_FiltroClick()
{
    auto dialog = std::make_unique<TF_FiltroGlobal2>(this);
    // A QPointer, so it turns null by itself when the dialog is destroyed at the end of this
    // function, also after an exception.
    F_FiltroGlobal2 = dialog.get();
    data::Query &criteria = dialog->Q_Criterio();
    criteria.close();
    criteria.open();
    TF_FiltroGlobal2::copyCriteria(*Q_Criterio_Filtro2, criteria);
    dialog->Filtro(*MainTable);
    if (dialog->OK) {
        // A row still being typed is posted first, so that it belongs to the criteria copied back.
        // If the post fails, the kept criteria have not been touched yet.
        if (criteria.state() != data::DatasetState::Browse) criteria.post();
        // Closing and reopening empties the kept set, so the accepted criteria replace the earlier
        // ones instead of joining them.
        Q_Criterio_Filtro2->close();
        Q_Criterio_Filtro2->open();
        TF_FiltroGlobal2::copyCriteria(criteria, *Q_Criterio_Filtro2);
    }
}

void TF_EntryGrid5::B_PrintClick()
{
    // The first pointer that is set wins, in the order Grid, cxGridTV, cxGridBandTV; with none
    // set, nothing is printed.
    widgets::GridView *view = Grid ? Grid.data() : cxGridTV ? cxGridTV.data() : cxGridBandTV.data();
    if (!view) return;
    TF_Listagem5 listing(qApp);
    listing.CriaRelatorio(view);
    // In Portuguese, a window titled EntryGrid5 gives "Listagem EntryGrid5".
    const QString title = siLang_F_EntryGrid5->str(QStringLiteral("IDS_0")) + windowTitle();
    listing.ReportTitle = title;
    listing.QRLabel1->caption = title;
    listing.Preview();
}

void TF_EntryGrid5::B_SairClick()
{
    close();
}

void TF_EntryGrid5::reorder(widgets::GridView *view, const std::string &fieldName, const std::string &direction)
{
    data::Query *q = view ? view->dataSet() : nullptr;
    if (!q || fieldName.empty()) return;
    // The wait cursor lasts until the function returns, also when the open fails.
    widgets::WaitCursor wait;
    setTitleOrdering(q->sql(), fieldName, direction);
    // Changing the statement closed the query, so it has to be opened again for the grid to show
    // rows.
    q->open();
}

void TF_EntryGrid5::CliqueTitulo(widgets::GridColumn *Column)
{
    if (!Column) return;
    // With no direction the database applies its default, ascending, so another click on the same
    // title gives the same order.
    reorder(Column->view(), reportedFieldName(*Column), {});
}

void TF_EntryGrid5::CliqueTituloCxGrid(widgets::GridView *pGrid, widgets::GridColumn *Column)
{
    if (!pGrid) return;
    widgets::GridColumn *column = Column ? Column : pGrid->focusedColumn();
    if (!column) return;
    // An unsorted column goes to ASC, an ascending one to DESC and a descending one back to ASC.
    const bool descending = column->sortOrder() == widgets::SortOrder::Ascending;
    // Runs before the titles are touched, so if the query fails to open, the exception leaves the
    // old sort marks as they were.
    reorder(pGrid, reportedFieldName(*column), descending ? "DESC" : "ASC");
    // The title shows the order now in force, which the next click reverses.
    for (widgets::GridColumn *c : pGrid->columns()) c->setSortOrder(widgets::SortOrder::None);
    column->setSortOrder(descending ? widgets::SortOrder::Descending : widgets::SortOrder::Ascending);
}

}  // namespace korva::framework

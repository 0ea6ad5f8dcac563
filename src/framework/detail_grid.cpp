/*
 * Runs a modal dialog that inserts, changes, deletes or only shows a record of a query lent by the
 * caller. Each entry operation stores that query in MainTable, which the inner operations and
 * handlers then work on; all but deletion open the window and block until it closes. Every way of
 * closing passes through done and FormClose, which may ask about pending changes and refuse.
 * View-only opening relies on shared state: SaveObjectsNow requests the lock, FormActivate applies
 * it once, and savedObjects_ holds the former states until unlock gives them back.
 */
#include "framework/detail_grid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QTabBar>

#include <algorithm>
#include <optional>

#include "framework/entry_grid.h"
#include "framework/key_routing.h"
#include "framework/tool_icons.h"
#include "session/routines.h"
#include "widgets/control_roles.h"
#include "widgets/data_controls.h"
#include "widgets/focus.h"
#include "widgets/grid_view.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/wait.h"

namespace korva::framework {

using widgets::Texts;

namespace {

bool isEditing(const data::Query *q)
{
    return q && (q->state() == data::DatasetState::Edit || q->state() == data::DatasetState::Insert);
}

// A button that belongs to a composite control (a date edit's calendar, a
// tab bar's scroll arrows, a grid's cell editor) is its control's business.
bool partOfControl(const QWidget *w, const QWidget *window)
{
    // The climb starts at the parent and stops below the window, so neither the widget's own role
    // nor the window's counts.
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        // An ancestor that is another window means the widget lives in a popup or an owned window,
        // which is not this window's to lock.
        if (p->isWindow()) return true;
        if (widgets::controlRole(p) != widgets::ControlRole::None) return true;
        if (qobject_cast<const QTabBar *>(p) || qobject_cast<const QAbstractItemView *>(p) ||
            qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p) ||
            qobject_cast<const QLineEdit *>(p))
            return true;
    }
    return false;
}

// The read-only switch of the editors the view-only mode locks: bound edits,
// memos, check boxes and lookup combos, and grid views. Null for anything else.
struct ReadOnlySwitch {
    // Plain function pointers are enough, since the lambdas in switchOf capture nothing.
    bool (*get)(QObject *);
    void (*set)(QObject *, bool);
};

template <class T> ReadOnlySwitch switchOf()
{
    // The casts are unchecked: T must be the object's real type or a base of it, which
    // readOnlySwitch establishes with qobject_cast before it picks a switch.
    return {[](QObject *o) { return static_cast<T *>(o)->isReadOnly(); },
            [](QObject *o, bool on) { static_cast<T *>(o)->setReadOnly(on); }};
}

// `bound`: only an editor bound to a data source.
std::optional<ReadOnlySwitch> readOnlySwitch(QObject *o, bool bound)
{
    // With `bound` set, an editor that has no data source matches its branch but falls through to
    // nullopt. lock asks with true and unlock with false, so an editor that lost its source in
    // between still gets its state back.
    if (auto *e = qobject_cast<widgets::BoundLineEdit *>(o)) {
        if (!bound || e->dataSource()) return switchOf<widgets::BoundLineEdit>();
    } else if (auto *m = qobject_cast<widgets::DbMemo *>(o)) {
        if (!bound || m->dataSource()) return switchOf<widgets::DbMemo>();
    } else if (auto *c = qobject_cast<widgets::DbCheckBox *>(o)) {
        if (!bound || c->dataSource()) return switchOf<widgets::DbCheckBox>();
    } else if (auto *l = qobject_cast<widgets::DbLookupComboBox *>(o)) {
        if (!bound || l->dataSource()) return switchOf<widgets::DbLookupComboBox>();
    } else if (qobject_cast<widgets::GridView *>(o)) {
        // A grid view is accepted whatever `bound` says.
        return switchOf<widgets::GridView>();
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- TF_DetailGrid5

TF_DetailGrid5::TF_DetailGrid5(QWidget *owner) : TF_Global_Form5(owner)
{
    setObjectName(QStringLiteral("F_DetailGrid5"));
    setWindowTitle(QStringLiteral("F_DetailGrid5"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(525, 347);

    const Texts novo{QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")};
    const Texts sair{QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")};
    const Texts adiciona{QStringLiteral("&Adiciona"), QStringLiteral("&Añade"), QStringLiteral("&Adds")};
    const Texts exclui{QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete")};

    toolRow_ = addToolRow(ToolBar1);
    B_Novo = addRowButton(toolRow_, QStringLiteral("B_Novo"), novo.pt, QStringLiteral("Gravar e inserir um registro"),
                          toolIcon(ToolIcon::New));
    B_Grava = addRowButton(toolRow_, QStringLiteral("B_Grava"), QStringLiteral("&Grava"),
                           QStringLiteral("Gravar e fechar a tela"), toolIcon(ToolIcon::Save));
    Template_Separator2 = addRowSeparator(toolRow_, QStringLiteral("Template_Separator2"), true);
    B_Sair = addRowButton(toolRow_, QStringLiteral("B_Sair"), sair.pt, QStringLiteral("Fechar a janela"),
                          toolIcon(ToolIcon::Exit));
    connect(B_Novo, &QToolButton::clicked, this, widgets::guard([this] { B_NovoClick(); }));
    connect(B_Grava, &QToolButton::clicked, this, widgets::guard([this] { B_GravaClick(); }));
    connect(B_Sair, &QToolButton::clicked, this, widgets::guard([this] { B_SairClick(); }));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = addMenuItem(PopupMenu1, "Novo1", novo.pt, QKeySequence(Qt::Key_Insert));
    Grava1 = addMenuItem(PopupMenu1, "Grava1", QStringLiteral("&Grava"), QKeySequence(Qt::CTRL | Qt::Key_S));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Sair1 = addMenuItem(PopupMenu1, "Sair1", sair.pt, QKeySequence(Qt::Key_Escape));
    connect(Novo1, &QAction::triggered, this, widgets::guard([this] { Novo1Click(); }));
    connect(Grava1, &QAction::triggered, this, widgets::guard([this] { Grava1Click(); }));
    connect(Sair1, &QAction::triggered, this, widgets::guard([this] { Sair1Click(); }));
    setPopupMenu(this, PopupMenu1);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // Novo1 uses Insert as well; the widget context set below keeps the two shortcuts from
    // clashing in the window.
    Adiciona1 = addMenuItem(PopupMenu2, "Adiciona1", adiciona.pt, QKeySequence(Qt::Key_Insert));
    Modifica1 = addMenuItem(PopupMenu2, "Modifica1", QStringLiteral("&Modifica"), QKeySequence(Qt::Key_Return));
    Exclui1 = addMenuItem(PopupMenu2, "Exclui1", exclui.pt, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // Active only where a derived window hands the menu to a grid.
    for (QAction *a : PopupMenu2->actions()) a->setShortcutContext(Qt::WidgetShortcut);

    siLang_F_DetailGrid5 = new widgets::Translator(this);
    siLang_F_DetailGrid5->setObjectName(QStringLiteral("siLang_F_DetailGrid5"));
    widgets::Translator *t = siLang_F_DetailGrid5;
    for (QObject *o : {static_cast<QObject *>(B_Novo), static_cast<QObject *>(Novo1)}) t->addCaption(o, novo);
    for (QObject *o : {static_cast<QObject *>(B_Sair), static_cast<QObject *>(Sair1)}) t->addCaption(o, sair);
    t->addCaption(Adiciona1, adiciona);
    t->addCaption(Exclui1, exclui);
    // ExcluiRegistro looks up IDS_0 and FormClose looks up IDS_1, so the ids must stay in step
    // with those calls.
    t->addString(QStringLiteral("IDS_0"), {QStringLiteral("Deseja excluir registro?"),
                                           QStringLiteral("Desea borrar el registro?"),
                                           QStringLiteral("Do you delete record?")});
    t->addString(QStringLiteral("IDS_1"), {QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                                           QStringLiteral("Desea gravar el registro?"),
                                           QStringLiteral("Do you save record?")});

    // Called inside the open transaction, just before the commit, with true for a deletion and
    // false for a save. An exception thrown from it prevents the commit.
    OnCommit = [](bool) {};
    installEnterRule(this, EnterVariant::DetailGrid);
}

TF_DetailGrid5::~TF_DetailGrid5() = default;

QAction *TF_DetailGrid5::addMenuItem(QMenu *menu, const char *name, const QString &caption,
                                     const QKeySequence &shortcut)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(shortcut);
    return a;
}

QToolButton *TF_DetailGrid5::addToolButton(const QString &objectName, const QString &caption, const QString &hint,
                                           const QIcon &icon)
{
    // Hides the base class's addToolButton, which would append straight to ToolBar1; here the
    // button goes into toolRow_ with the template's own buttons.
    return addRowButton(toolRow_, objectName, caption, hint, icon, Template_Separator2);
}

void TF_DetailGrid5::clickButton(QToolButton *button)
{
    // A click by code reaches every handler of the button, even of a hidden
    // or disabled one.
    Q_EMIT button->clicked(false);
}

void TF_DetailGrid5::Novo1Click() { clickButton(B_Novo); }
void TF_DetailGrid5::Grava1Click() { clickButton(B_Grava); }
void TF_DetailGrid5::Sair1Click() { clickButton(B_Sair); }

// ---------------------------------------------------------------- entry operations

void TF_DetailGrid5::readRights()
{
    // The rights are read over MainTable's connection, so MainTable must be set before this call.
    const UserRights r = readUserRights(MainTable->connection());
    NO_Insert = r.NO_Insert;
    NO_Update = r.NO_Update;
    NO_Delete = r.NO_Delete;
}

void TF_DetailGrid5::showModal()
{
    // Blocks until the dialog is done; the entry operations rely on this for the clean-up they do
    // afterwards.
    exec();
}

void TF_DetailGrid5::NovoRegistro(data::Query &MTable)
{
    MainTable = &MTable;
    readRights();
    if (NO_Insert) {
        widgets::showWarning(QStringLiteral("Usuário sem permissão para incluir registros."));
        // The exception ends the caller's operation too: no record is inserted and the window does
        // not open.
        throw widgets::Abort();
    }
    // The same window object may still be locked from an earlier view-only opening, so the editors
    // are released and any lock request is dropped before the new record is shown.
    unlock();
    SaveObjectsNow = false;
    Novo();
    showModal();
    // If the window closed with the record still being inserted or edited, that unfinished record
    // is dropped.
    if (isEditing(MainTable)) MainTable->cancel();
}

void TF_DetailGrid5::AlteraRegistro(data::Query &MTable)
{
    MainTable = &MTable;
    readRights();
    // The lock follows the rights read now: a user allowed to change gets an
    // editable window even after a view-only opening.
    if (!NO_Update) unlock();
    // Without the right to change, this asks FormActivate to lock the window as soon as it is
    // shown.
    SaveObjectsNow = NO_Update;
    // The record enters edit state even when the window is about to be locked. In that case
    // FormClose lets the window go without a question, and the cancel below ends the edit.
    Altera();
    showModal();
    if (isEditing(MainTable)) MainTable->cancel();
}

void TF_DetailGrid5::ExcluiRegistro(data::Query &MTable, bool Pergunta, int Retorno)
{
    MainTable = &MTable;
    readRights();
    if (NO_Delete) {
        widgets::showWarning(QStringLiteral("Usuário sem permissão para excluir registros."));
        throw widgets::Abort();
    }
    // The answer replaces Retorno. When Pergunta is false the caller's Retorno decides, and
    // anything but kResultYes leaves the record alone.
    if (Pergunta)
        Retorno = widgets::askConfirmation(siLang_F_DetailGrid5->str(QStringLiteral("IDS_0")),
                                           widgets::MessageButtons::YesNo);
    if (Retorno != widgets::kResultYes) return;

    try {
        MTable.remove();
        // Declared inside the try block, so that on a failure the transaction is destroyed before
        // the handler calls Cancela.
        data::Transaction t(MTable.connection());
        MTable.applyUpdates(t);
        if (OnCommit) OnCommit(true);
        t.commit();
    } catch (...) {
        // Drops the cached deletion before the error goes on to the caller; otherwise it would
        // stay pending in the query.
        Cancela();
        throw;
    }
}

void TF_DetailGrid5::ConsultaRegistro(data::Query &MTable)
{
    MainTable = &MTable;
    // Remembers whether the caller was already editing, because only an edit begun inside the
    // consultation may be cancelled at the end.
    const bool wasEditing = isEditing(&MTable);
    struct Kept {
        // An object may be destroyed while the window is open; the pointer is then null, both
        // casts below give null, and the entry is skipped.
        QPointer<QObject> object;
        bool enabled;
    };
    std::vector<Kept> kept;
    for (QToolButton *b : {B_Grava, B_Novo}) {
        // The state is noted before disabling, so a button that was already disabled stays so
        // afterwards.
        kept.push_back({b, b->isEnabled()});
        b->setEnabled(false);
    }
    for (QAction *a : {Grava1, Novo1}) {
        kept.push_back({a, a->isEnabled()});
        a->setEnabled(false);
    }
    // While this is set, FormClose agrees at once, without asking or saving.
    consulting_ = true;
    showModal();
    consulting_ = false;
    for (const Kept &k : kept) {
        if (auto *w = qobject_cast<QWidget *>(k.object))
            w->setEnabled(k.enabled);
        else if (auto *a = qobject_cast<QAction *>(k.object))
            a->setEnabled(k.enabled);
    }
    // Nothing is saved from a consultation: what was typed there is dropped.
    if (!wasEditing && isEditing(&MTable)) MTable.cancel();
}

// ---------------------------------------------------------------- inner operations

void TF_DetailGrid5::Novo()
{
    MainTable->insert();
}

void TF_DetailGrid5::Altera()
{
    MainTable->edit();
}

void TF_DetailGrid5::Grava()
{
    // The record's checks, and any question they ask, run before the
    // transaction opens: no transaction waits for the user.
    MainTable->post();
    // A failing post does not get here: its exception leaves directly, without the return to
    // editing done below.
    try {
        data::Transaction t(MainTable->connection());
        MainTable->applyUpdates(t);
        if (OnCommit) OnCommit(false);
        t.commit();
    } catch (...) {
        // The record goes back to editing; the save's own failure is what the
        // user must see, not one of putting the record back.
        try {
            Altera();
        } catch (...) {
        }
        throw;
    }
}

void TF_DetailGrid5::Cancela()
{
    MainTable->cancelUpdates();
}

bool TF_DetailGrid5::AlteracoesPendentes()
{
    return MainTable->updatesPending() || session::RegistroAlterado(MainTable);
}

void TF_DetailGrid5::ExecutaOnExit()
{
    // A shortcut leaves the focus in the field being edited, so its exit work would not have run
    // yet; taking the focus away forces it. The pointer is guarded because that work may delete
    // the control.
    QPointer<QWidget> focused = focusWidget();
    const auto refocus = [&] {
        // The exit work may also have disabled or hidden the control, so it gets the focus back
        // only if it can still take it.
        if (focused && focused->isEnabled() && focused->isVisible() && focused->focusPolicy() != Qt::NoFocus)
            focused->setFocus(Qt::OtherFocusReason);
    };
    try {
        widgets::setActiveControlNone(this);
    } catch (...) {
        // The user is put back in the field whose exit failed, and the rethrown error keeps the
        // calling handler from saving.
        refocus();
        throw;
    }
    refocus();
}

void TF_DetailGrid5::CliqueTitulo(widgets::GridColumn *Column)
{
    if (!Column || !Column->view()) return;
    data::Query *q = Column->view()->dataSet();
    if (!q) return;
    // Lasts until the function returns, so the wait cursor covers the reopening; the early returns
    // above never show it.
    widgets::WaitCursor wait;
    // The ordering is written into the query's SQL first, and takes effect when open() runs it.
    setTitleOrdering(q->sql(), reportedFieldName(*Column));
    q->open();
}

// ---------------------------------------------------------------- handlers

void TF_DetailGrid5::B_NovoClick()
{
    // The order matters: the field's exit work, the save, then the new record. An exception in one
    // step stops the rest, so a record that could not be saved is not replaced by an empty one.
    ExecutaOnExit();
    Grava();
    Novo();
    // The window is already visible and gets no show event, so FormShow is called by hand to
    // return to the first field.
    FormShow();
}

void TF_DetailGrid5::B_GravaClick()
{
    ExecutaOnExit();
    Grava();
    // Reached only after a successful save; a failure leaves the window open on the record.
    close();
}

void TF_DetailGrid5::B_SairClick()
{
    close();
}

void TF_DetailGrid5::FormShow()
{
    // If the field is unset or cannot take the focus, the focus stays where it is.
    if (FirstTabField && FirstTabField->isEnabled() && FirstTabField->isVisible() &&
        FirstTabField->focusPolicy() != Qt::NoFocus)
        FirstTabField->setFocus(Qt::OtherFocusReason);
}

void TF_DetailGrid5::FormActivate()
{
    if (!SaveObjectsNow) return;
    // The request is used up before locking, since activation comes again each time the user
    // returns to the window.
    SaveObjectsNow = false;
    lock();
}

bool TF_DetailGrid5::FormClose()
{
    if (!MainTable || NO_Update || consulting_) return true;
    // Runs the active control's exit work first, so that the check for pending changes below takes
    // its last input into account.
    if (isEditing(MainTable)) ExecutaOnExit();
    // Without cached updates no question is asked; a record still being edited is cancelled by the
    // entry operation once the window has closed.
    if (!MainTable->cachedUpdates()) return true;
    if (!AlteracoesPendentes()) return true;
    switch (widgets::askConfirmation(siLang_F_DetailGrid5->str(QStringLiteral("IDS_1")),
                                     widgets::MessageButtons::YesNoCancel)) {
    case widgets::kResultYes:
        // If the save throws, FormClose never returns true and done keeps the window open.
        Grava();
        return true;
    case widgets::kResultNo:
        Cancela();
        return true;
    // Cancel, or any other way of dismissing the question, keeps the window open.
    default:
        return false;
    }
}

void TF_DetailGrid5::showEvent(QShowEvent *event)
{
    TF_Global_Form5::showEvent(event);
    // Restoring a minimised window also sends a show event, which must not move the focus back to
    // the first field.
    if (event->spontaneous()) return;
    // Guarded apart from the activation below, so that a failure caught here does not skip the
    // lock.
    widgets::guarded([this] { FormShow(); });
    // A modal window is active as soon as it shows: the lock must be in place
    // before the first key reaches it.
    widgets::guarded([this] { FormActivate(); });
}

bool TF_DetailGrid5::event(QEvent *event)
{
    // This may come as well as the direct call in showEvent; whichever is first clears
    // SaveObjectsNow, and the other does nothing.
    if (event->type() == QEvent::WindowActivate) widgets::guarded([this] { FormActivate(); });
    return TF_Global_Form5::event(event);
}

void TF_DetailGrid5::done(int result)
{
    // QDialog sends accept, reject and the closing of a visible window through done, so one check
    // here covers them all. A window already hidden is not asked again.
    if (isVisible()) {
        // Starts as false so that a failure inside FormClose counts as a refusal.
        bool mayClose = false;
        widgets::guarded([&] { mayClose = FormClose(); });
        if (!mayClose) return;
    }
    TF_Global_Form5::done(result);
}

// ---------------------------------------------------------------- view-only lock

void TF_DetailGrid5::lock()
{
    // A second lock without an unlock between them keeps the states recorded
    // by the first: those are the ones to give back.
    const auto known = [this](QObject *o) {
        return std::any_of(savedObjects_.begin(), savedObjects_.end(),
                           [o](const TSavedObject &s) { return s.SavedObject == o; });
    };
    const auto record = [&](QObject *o, bool enabled, bool readOnly) {
        if (known(o)) return;
        savedObjects_.push_back({o, QString::fromLatin1(o->metaObject()->className()), enabled, readOnly});
    };

    for (QAbstractButton *b : findChildren<QAbstractButton *>()) {
        // B_Sair stays enabled so that the user can always leave. Buttons inside composite
        // controls are passed over, as their control is handled as a whole.
        if (b == B_Sair || widgets::controlRole(b) != widgets::ControlRole::Button || partOfControl(b, this)) continue;
        // Recording must come before disabling, or the state to give back would always be
        // disabled.
        record(b, b->isEnabled(), false);
        b->setEnabled(false);
    }
    for (QMenu *m : findChildren<QMenu *>()) {
        // The menus of a window it owns (the distribution window of a group)
        // belong to that window.
        QWidget *owner = m->parentWidget();
        while (qobject_cast<QMenu *>(owner)) owner = owner->parentWidget();
        // A submenu's parent is another menu, so the climb above goes past the menus to the first
        // other widget, whose window decides.
        if (owner && owner->window() != this) continue;
        for (QAction *a : m->actions()) {
            // An action that opens a submenu stays enabled; the items of a submenu are reached
            // through this loop's own pass over that menu.
            if (a == Sair1 || a->isSeparator() || a->menu()) continue;
            record(a, a->isEnabled(), false);
            a->setEnabled(false);
        }
    }
    for (QWidget *w : findChildren<QWidget *>()) {
        // Only bound editors are locked, so a field with no data source stays usable.
        const std::optional<ReadOnlySwitch> s = readOnlySwitch(w, true);
        if (!s || (w->window() != this)) continue;
        // A grid view is locked even inside another control, while other editors found there are
        // left to that control.
        if (!qobject_cast<widgets::GridView *>(w) && partOfControl(w, this)) continue;
        // The enabled value is a mere filler here, since unlock restores these objects through
        // their read-only switch. A memo that was editable is kept as (true, false) and gets
        // setReadOnly(false) back.
        record(w, true, s->get(w));
        s->set(w, true);
    }
}

void TF_DetailGrid5::unlock()
{
    for (const TSavedObject &s : savedObjects_) {
        QObject *o = s.SavedObject;
        // The object was destroyed after the lock, so there is nothing to restore.
        if (!o) continue;
        // The kinds are tried from special to general: editors are widgets too, and if QWidget
        // came first their read-only state would never be given back.
        if (auto *a = qobject_cast<QAction *>(o))
            a->setEnabled(s.Enabled);
        else if (const std::optional<ReadOnlySwitch> sw = readOnlySwitch(o, false))
            sw->set(o, s.ReadOnly);
        else if (auto *w = qobject_cast<QWidget *>(o))
            w->setEnabled(s.Enabled);
    }
    // Emptied so that the next lock records fresh states, and a second unlock in a row changes
    // nothing.
    savedObjects_.clear();
}

}  // namespace korva::framework

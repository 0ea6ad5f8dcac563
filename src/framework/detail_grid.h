#pragma once
// The detail grid window: the base of the record editors. A modal window that
// edits one record of a dataset belonging to the caller (the caller's dataset
// itself, put into insert or edit state, not a copy) and saves it in one
// transaction: post, apply the cached updates, OnCommit(false), commit. It
// also deletes the caller's current record after a question, turns itself
// view-only when the user may not change records, asks whether to save when
// it is closed with unsaved changes, and runs the focused field's exit check
// before any save.
//
// How a derived window takes part:
// - it builds its controls in clientArea(), binding its editors to the
//   caller's data source (the dataset that becomes MainTable);
// - it sets FirstTabField to the control to focus at every showing;
// - it overrides FormShow (the preparation of the screen, run at every
//   showing and again after "&Novo"), B_GravaClick, B_NovoClick,
//   B_SairClick, FormClose, FormActivate as needed, calling the base's first;
// - it may replace OnCommit to write more inside the save and delete
//   transactions;
// - it may give its inner grids PopupMenu2 (setPopupMenu in key_routing.h)
//   and connect Adiciona1, Modifica1 and Exclui1 to its own handlers.
//
// The view-only lock (AlteraRegistro when the user may not update) disables
// every push and tool button of the window but B_Sair, every item of the window's
// menus but Sair1, and makes read-only every data-bound editor (DbEdit,
// DbDateEdit, DbMemo, DbCheckBox, DbLookupComboBox) and every grid view of the
// window; the next NovoRegistro gives each its own state back. Parts of a
// composite control (a date edit's calendar button, a grid's cell editor) are
// left to their control.

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <vector>

#include "data/query.h"
#include "framework/base_windows.h"
#include "widgets/translator.h"

namespace korva::widgets {
class GridColumn;
}  // namespace korva::widgets

namespace korva::framework {

// One component locked by the view-only mode, with the state it had before.
struct TSavedObject {
    QPointer<QObject> SavedObject;
    QString SavedClass;     // its class name, for messages and tests
    bool Enabled = true;    // buttons and menu items
    bool ReadOnly = false;  // editors and grid views
};

class TF_DetailGrid5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_DetailGrid5(QWidget *owner = nullptr);
    ~TF_DetailGrid5() override;

    // ---- entry operations, called by the owner window. MTable is the
    // caller's dataset, which must use cached updates.

    // Edits a new record of MTable in the window, modally; the record is
    // cancelled if it is still being edited when the window closes. Refused
    // with a message (and a silent abort) when the user may not insert.
    void NovoRegistro(data::Query &MTable);
    void NovoRegistro(data::Query *MTable) { NovoRegistro(*MTable); }
    // Edits MTable's current record in the window, modally; view-only when
    // the user may not update. A record still being edited when the window
    // closes is cancelled.
    void AlteraRegistro(data::Query &MTable);
    void AlteraRegistro(data::Query *MTable) { AlteraRegistro(*MTable); }
    // Deletes MTable's current record without showing the window. With
    // Pergunta the user is asked "IDS_0"; otherwise Retorno is the answer
    // (6 = yes). The delete is applied and committed in one transaction; on
    // failure it is rolled back, the record comes back and the error
    // propagates. Refused with a message (and a silent abort) when the user
    // may not delete.
    void ExcluiRegistro(data::Query &MTable, bool Pergunta, int Retorno);
    void ExcluiRegistro(data::Query *MTable, bool Pergunta, int Retorno) { ExcluiRegistro(*MTable, Pergunta, Retorno); }
    // Shows MTable's current record with saving disabled. A change typed
    // there is dropped when the window closes.
    void ConsultaRegistro(data::Query &MTable);
    void ConsultaRegistro(data::Query *MTable) { ConsultaRegistro(*MTable); }

    // ---- inner operations, also for derived windows
    void Novo();     // inserts a record into MainTable
    void Altera();   // puts MainTable in edit state
    // Saves MainTable's record: posts it (its checks and questions run with no
    // transaction open), then applies it and runs OnCommit(false) in one
    // transaction (a savepoint inside one already open). On failure that is
    // rolled back, the record is put back in edit state and the error
    // propagates; the cache is emptied once the outermost commit succeeds.
    void Grava();
    // Drops MainTable's cached updates, and with them the record being edited;
    // a derived window drops the changes of its own datasets with them.
    virtual void Cancela();
    // Whether closing now would lose something: MainTable's pending or typed
    // changes; a derived window adds those of its own datasets.
    virtual bool AlteracoesPendentes();
    // Runs the focused field's exit check (its typed text reaches its field
    // first). A refusal propagates, which stops the save that called it; the
    // focus returns to that field either way.
    void ExecutaOnExit();
    // Title-click re-sorting of a grid of the window (see setTitleOrdering).
    void CliqueTitulo(widgets::GridColumn *Column);

    // ---- state
    // The caller's dataset being edited; set by every entry operation.
    data::Query *MainTable = nullptr;
    // The user's rights, read by NovoRegistro and AlteraRegistro (and by
    // ExcluiRegistro). The base uses NO_Update for the view-only mode.
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    // Focused at every showing when set and able to take the focus.
    QPointer<QWidget> FirstTabField;
    // Runs inside the save and delete transactions after the cached updates
    // are applied and before the commit; true when deleting. Does nothing
    // unless a derived window replaces it; an exception rolls back.
    std::function<void(bool deleting)> OnCommit;
    // Lock the window at its next activation.
    bool SaveObjectsNow = false;
    // The components locked by the view-only mode (empty when unlocked).
    const std::vector<TSavedObject> &SavedObjects() const { return savedObjects_; }
    int SavedObjectsCount() const { return static_cast<int>(savedObjects_.size()); }

    // ---- components
    QToolButton *B_Novo;   // "&Novo": save and start another record
    QToolButton *B_Grava;  // "&Grava": save and close
    QWidget *Template_Separator2;
    QToolButton *B_Sair;   // "&Sair": close
    QMenu *PopupMenu1;     // the window's context menu
    QAction *Novo1;        // Insert
    QAction *Grava1;       // Ctrl+S
    QAction *N1;
    QAction *Sair1;        // Esc
    // Offered to the derived window's inner grids; no handlers in the base.
    QMenu *PopupMenu2;
    QAction *Adiciona1;    // Insert
    QAction *Modifica1;    // Enter
    QAction *Exclui1;      // Ctrl+Delete
    // "IDS_0" the delete question, "IDS_1" the save question.
    widgets::Translator *siLang_F_DetailGrid5;

    // Adds a button of the derived window to the tool bar, before the divider
    // that precedes "&Sair"; it can be hidden with hide() like the base's.
    QToolButton *addToolButton(const QString &objectName, const QString &caption, const QString &hint,
                               const QIcon &icon);

    // ---- handlers a derived window overrides (calling the base first)
    // Saves, starts another record and runs FormShow again.
    virtual void B_NovoClick();
    // Saves and closes.
    virtual void B_GravaClick();
    virtual void B_SairClick();
    // Menu items: each clicks its button (runs every handler of the button).
    void Novo1Click();
    void Grava1Click();
    void Sair1Click();

protected:
    // The preparation of the screen at every showing (and after "&Novo"):
    // the base focuses FirstTabField.
    virtual void FormShow();
    // When the window becomes active: the base applies the view-only lock
    // when one is pending. Also run right after FormShow at a showing.
    virtual void FormActivate();
    // Whether the window may close: with unsaved changes (and the user
    // allowed to update) asks "IDS_1" with Yes, No and Cancel. Yes saves (a
    // failing save keeps the window open), No drops the changes, Cancel keeps
    // the window open with the typing intact.
    virtual bool FormClose();

    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void done(int result) override;

private:
    QAction *addMenuItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &shortcut);
    void clickButton(QToolButton *button);
    void readRights();
    void lock();
    void unlock();
    void showModal();

    QWidget *toolRow_;
    std::vector<TSavedObject> savedObjects_;
    bool consulting_ = false;
};

}  // namespace korva::framework

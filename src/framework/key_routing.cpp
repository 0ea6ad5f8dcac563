#include "framework/key_routing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>

#include "widgets/guard.h"

namespace korva::framework {

namespace {

// The numeric keypad's Enter is the same key as Return for the ERP's users.
QKeySequence keySequence(const QKeyEvent &key)
{
    int code = key.key();
    if (code == Qt::Key_Enter) code = Qt::Key_Return;
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(code)));
}

QAction *findIn(const QMenu *menu, const QKeySequence &key)
{
    for (QAction *a : menu->actions()) {
        if (QMenu *sub = a->menu()) {
            if (QAction *found = findIn(sub, key)) return found;
            continue;
        }
        if (!a->isEnabled() || a->isSeparator()) continue;
        for (const QKeySequence &s : a->shortcuts())
            if (s == key) return a;
    }
    return nullptr;
}

// One filter for the whole application, so that menu shortcuts always come
// before a window's preview, whatever was installed first.
class KeyRouter : public QObject {
public:
    static KeyRouter &instance()
    {
        static KeyRouter *router = [] {
            auto *r = new KeyRouter(qApp);
            qApp->installEventFilter(r);
            return r;
        }();
        return *router;
    }

    void setMenu(QWidget *control, QMenu *menu)
    {
        watch(control);
        menus_.insert(control, menu);
    }
    QMenu *menu(const QWidget *control) const { return menus_.value(control).data(); }

    void setPreview(QWidget *window, KeyPreview preview)
    {
        watch(window);
        previews_.insert(window, std::move(preview));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        QWidget *focused = QApplication::focusWidget();
        // A window without a focusable control gets the keys itself.
        if (!focused) focused = QApplication::activeWindow();
        // Key events travel up the parents; act once, on the focused control.
        if (!focused || watched != focused) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (claimedByControl(focused, *key)) return false;
        if (QAction *action = shortcutTarget(focused, keySequence(*key))) {
            action->trigger();
            return true;
        }
        const auto it = previews_.constFind(focused->window());
        if (it == previews_.constEnd()) return false;
        const KeyPreview preview = it.value();  // a copy: the handler may close and free the window
        bool used = false;
        widgets::guarded([&] { used = preview(*key, *focused); });
        return used;
    }

private:
    using QObject::QObject;

    // Esc and Enter belong to a control that claims them, as Qt's own
    // shortcuts allow: an open grid cell abandons or finishes its typing, and
    // only the next Esc closes the window.
    static bool claimedByControl(QWidget *focused, const QKeyEvent &key)
    {
        const int code = key.key();
        if (code != Qt::Key_Escape && code != Qt::Key_Return && code != Qt::Key_Enter) return false;
        if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        // Only an editor opened inside a grid (a cell being typed) is asked.
        bool inCell = false;
        for (QWidget *w = focused->parentWidget(); w && !inCell; w = w->isWindow() ? nullptr : w->parentWidget())
            inCell = qobject_cast<QAbstractItemView *>(w) != nullptr;
        if (!inCell) return false;
        QKeyEvent probe(QEvent::ShortcutOverride, code, key.modifiers(), key.text());
        probe.ignore();
        QCoreApplication::sendEvent(focused, &probe);
        return probe.isAccepted();
    }

    void watch(QWidget *w)
    {
        if (menus_.contains(w) || previews_.contains(w)) return;
        connect(w, &QObject::destroyed, this, [this, w] {
            menus_.remove(w);
            previews_.remove(w);
        });
    }

    QHash<const QWidget *, QPointer<QMenu>> menus_;
    QHash<const QWidget *, KeyPreview> previews_;
};

}  // namespace

void setPopupMenu(QWidget *control, QMenu *menu)
{
    KeyRouter::instance().setMenu(control, menu);
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(control, &QWidget::customContextMenuRequested, menu, [control, menu](const QPoint &at) {
        menu->popup(control->mapToGlobal(at));
    });
    // The router clicks the items; Qt's own shortcut map must not do it a second time.
    for (QAction *a : menu->actions()) a->setShortcutContext(Qt::WidgetShortcut);
}

QMenu *popupMenu(const QWidget *control)
{
    return KeyRouter::instance().menu(control);
}

void setKeyPreview(QWidget *window, KeyPreview preview)
{
    KeyRouter::instance().setPreview(window, std::move(preview));
}

QAction *shortcutTarget(QWidget *focused, const QKeySequence &key)
{
    if (key.isEmpty()) return nullptr;
    const KeyRouter &router = KeyRouter::instance();
    for (QWidget *w = focused; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (const QMenu *menu = router.menu(w)) {
            if (QAction *a = findIn(menu, key)) return a;
        }
    }
    return nullptr;
}

}  // namespace korva::framework

/*
 * Finds out what role a widget plays and uses it to lock or unlock the controls of a container.
 * setControlsEnabled() asks controlRole() about each direct child, descends into those without a
 * role and switches the others, by read-only flag or by enabled state as locksAsReadOnly() says.
 */
#include "widgets/control_roles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QMetaClassInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <cstring>

#include "widgets/data_controls.h"

namespace korva::widgets {

// Declared class info comes first, so a button subclass can state another role. A plain QLineEdit
// without class info has role None.
ControlRole controlRole(const QWidget *widget)
{
    if (!widget) return ControlRole::None;
    const QMetaObject *mo = widget->metaObject();
    // Searches the base classes too, starting from the most derived one.
    const int i = mo->indexOfClassInfo("korvaRole");
    if (i >= 0) {
        static const struct {
            const char *name;
            ControlRole role;
        } roles[] = {
            {"PlainEdit", ControlRole::PlainEdit}, {"DataEdit", ControlRole::DataEdit},
            {"OtherEdit", ControlRole::OtherEdit}, {"CheckBox", ControlRole::CheckBox},
            {"DateEdit", ControlRole::DateEdit},   {"LookupCombo", ControlRole::LookupCombo},
            {"Grid", ControlRole::Grid},           {"Button", ControlRole::Button},
            {"RadioButton", ControlRole::RadioButton},
        };
        const char *value = mo->classInfo(i).value();
        for (const auto &r : roles)
            if (std::strcmp(r.name, value) == 0) return r.role;
        // An unknown name ends here and does not fall back to the button tests below.
        return ControlRole::None;
    }
    // QCheckBox and QRadioButton derive from QAbstractButton, so they must be tested before it.
    if (qobject_cast<const QCheckBox *>(widget)) return ControlRole::CheckBox;
    if (qobject_cast<const QRadioButton *>(widget)) return ControlRole::RadioButton;
    if (qobject_cast<const QAbstractButton *>(widget)) return ControlRole::Button;
    return ControlRole::None;
}

void setControlsEnabled(QWidget *container, bool enable)
{
    if (!container) return;
    for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const ControlRole role = controlRole(child);
        // Containers are walked; a control's own inner parts are its business.
        if (role == ControlRole::None) {
            setControlsEnabled(child, enable);
            continue;
        }
        // The BoundLineEdit test must precede the QLineEdit one: setReadOnly is not virtual, and
        // QLineEdit's version signals only a change of the effective flag, so a wish equal to the
        // current state would be lost.
        if (locksAsReadOnly(role)) {
            // Bound edits keep their own read-only state beside the field's.
            if (auto *b = qobject_cast<BoundLineEdit *>(child))
                b->setReadOnly(!enable);
            else if (auto *e = qobject_cast<QLineEdit *>(child))
                e->setReadOnly(!enable);
            else if (auto *p = qobject_cast<QPlainTextEdit *>(child))
                p->setReadOnly(!enable);
            else if (auto *t = qobject_cast<QTextEdit *>(child))
                t->setReadOnly(!enable);
            else
                child->setProperty("readOnly", !enable);
        } else {
            child->setEnabled(enable);
        }
    }
}

}  // namespace korva::widgets

#include "widgets/control_roles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMetaClassInfo>
#include <QRadioButton>
#include <cstring>

namespace korva::widgets {

ControlRole controlRole(const QWidget *widget)
{
    if (!widget) return ControlRole::None;
    const QMetaObject *mo = widget->metaObject();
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
        return ControlRole::None;
    }
    if (qobject_cast<const QCheckBox *>(widget)) return ControlRole::CheckBox;
    if (qobject_cast<const QRadioButton *>(widget)) return ControlRole::RadioButton;
    if (qobject_cast<const QAbstractButton *>(widget)) return ControlRole::Button;
    return ControlRole::None;
}

}  // namespace korva::widgets

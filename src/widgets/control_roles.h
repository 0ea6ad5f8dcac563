#pragma once
// What a control is, for routines that lock or unlock every control of a
// panel: edits become read-only (so their text stays readable), pickers and
// buttons are disabled, anything else is left alone.

class QWidget;

namespace korva::widgets {

enum class ControlRole {
    None,         // labels, panels, displays, parts of composite controls
    PlainEdit,    // PlainEdit
    DataEdit,     // DbEdit
    OtherEdit,    // DbMemo, and edits that declare it (a numeric edit)
    Button,       // push and tool buttons
    RadioButton,
    CheckBox,     // QCheckBox, DbCheckBox
    DateEdit,     // DbDateEdit
    LookupCombo,  // DbLookupComboBox
    Grid          // GridView
};

// A class states its role with Q_CLASSINFO("korvaRole", "<name>"), which its
// subclasses inherit; Qt's buttons are recognised by their class.
ControlRole controlRole(const QWidget *widget);

// Whether a lock should make it read-only (true) rather than disabled.
inline bool locksAsReadOnly(ControlRole role)
{
    return role == ControlRole::PlainEdit || role == ControlRole::DataEdit;
}

// Locks (false) or unlocks (true) every control inside a container: plain and
// data edits become read-only, other edits, buttons, pickers and grids are
// disabled; labels and containers are left as they are.
void setControlsEnabled(QWidget *container, bool enable);

}  // namespace korva::widgets

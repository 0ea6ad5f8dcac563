#pragma once
// Edits and displays bound to a field of a data source, and the plain edit.
// Each has a class of its own so that routines that lock a window can tell a
// plain edit, a data edit and the pickers apart (see control_roles.h).
//
// Bound edits show the field's display text and, while focused, its edit
// text; typing puts the dataset in edit state; leaving the control writes the
// typed value to the field and then runs the exit handler. Their `readOnly`
// is the window's wish; while the dataset cannot be changed they are read-only
// anyway.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <vector>

#include "data/value.h"
#include "widgets/data_source.h"
#include "widgets/exit_control.h"
#include "widgets/field_link.h"

namespace korva::widgets {

// A one-line edit that belongs to no field.
class PlainEdit : public QLineEdit, public ExitControl {
    Q_OBJECT
    Q_CLASSINFO("korvaRole", "PlainEdit")
public:
    explicit PlainEdit(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// Shared by the one-line bound edits.
class BoundLineEdit : public QLineEdit, public ExitControl, public PendingInput {
    Q_OBJECT
public:
    explicit BoundLineEdit(QWidget *parent = nullptr);
    ~BoundLineEdit() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return link_->dataSource(); }
    void setDataField(const QString &name);
    QString dataField() const { return link_->fieldName(); }
    data::Field *field() const { return link_->field(); }

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);

    // Writes the typed text to the field when it was changed; throws
    // InputError when it is no value of the field's type.
    void commitInput() override;

protected:
    void commitPending() override { commitInput(); }
    virtual QString textOf(const data::Value &value, bool editing) const;
    virtual data::Value valueOf(const QString &text, const data::Field &field) const;

    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void refresh();

private:
    static constexpr int kNoLimit = 32767;  // QLineEdit's own
    void applyReadOnly();
    void userEdited();

    FieldLink *link_;
    bool readOnly_ = false;
    bool settingReadOnly_ = false;
    bool beginningEdit_ = false;
    bool dirty_ = false;  // typed text not yet in the field
};

// A one-line edit of a field.
class DbEdit : public BoundLineEdit {
    Q_OBJECT
    Q_CLASSINFO("korvaRole", "DataEdit")
public:
    explicit DbEdit(QWidget *parent = nullptr);
};

// A date field typed as dd/mm/yyyy, with a calendar to pick from.
class DbDateEdit : public BoundLineEdit {
    Q_OBJECT
    Q_CLASSINFO("korvaRole", "DateEdit")
public:
    explicit DbDateEdit(QWidget *parent = nullptr);

protected:
    data::Value valueOf(const QString &text, const data::Field &field) const override;

private:
    void pickDate();
};

// A field shown as text, never edited.
class DbLabel : public QLabel {
    Q_OBJECT
    Q_CLASSINFO("korvaRole", "Display")
public:
    explicit DbLabel(QWidget *parent = nullptr);
    void setDataSource(DataSource *source) { link_->setDataSource(source); }
    DataSource *dataSource() const { return link_->dataSource(); }
    void setDataField(const QString &name) { link_->setFieldName(name); }
    QString dataField() const { return link_->fieldName(); }

private:
    void refresh();
    FieldLink *link_;
};

// A multi-line text field.
class DbMemo : public QPlainTextEdit, public ExitControl, public PendingInput {
    Q_OBJECT
    Q_CLASSINFO("korvaRole", "OtherEdit")
public:
    explicit DbMemo(QWidget *parent = nullptr);
    ~DbMemo() override;
    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return link_->dataSource(); }
    void setDataField(const QString &name) { link_->setFieldName(name); }
    QString dataField() const { return link_->fieldName(); }
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);
    void commitInput() override;

protected:
    void commitPending() override { commitInput(); }
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();
    void applyReadOnly();
    void keepWithinLimit();
    FieldLink *link_;
    bool readOnly_ = false;
    bool loading_ = false;
    bool dirty_ = false;
};

// A flag field: `checkedValue` when ticked, `uncheckedValue` otherwise. A click
// writes the field at once.
class DbCheckBox : public QCheckBox, public ExitControl {
    Q_OBJECT
    Q_CLASSINFO("korvaRole", "CheckBox")
public:
    explicit DbCheckBox(QWidget *parent = nullptr);
    void setDataSource(DataSource *source) { link_->setDataSource(source); }
    DataSource *dataSource() const { return link_->dataSource(); }
    void setDataField(const QString &name) { link_->setFieldName(name); }
    QString dataField() const { return link_->fieldName(); }
    void setValues(data::Value checked, data::Value unchecked);
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }

protected:
    void nextCheckState() override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();
    FieldLink *link_;
    data::Value checked_{1.0};
    data::Value unchecked_{0.0};
    bool readOnly_ = false;
};

// A drop-down list of the rows of a list data source, showing `listField`
// and standing for `keyField`. Choosing an entry moves the list dataset to
// that row and, when the control is bound to a field, writes the key there at
// once. Unbound, the chosen key is read and set through keyValue().
class DbLookupComboBox : public QComboBox, public ExitControl {
    Q_OBJECT
    Q_CLASSINFO("korvaRole", "LookupCombo")
public:
    explicit DbLookupComboBox(QWidget *parent = nullptr);

    void setListSource(DataSource *source);
    DataSource *listSource() const { return list_; }
    void setKeyField(const QString &name);
    void setListField(const QString &name);

    void setDataSource(DataSource *source) { link_->setDataSource(source); }
    DataSource *dataSource() const { return link_->dataSource(); }
    void setDataField(const QString &name) { link_->setFieldName(name); }
    QString dataField() const { return link_->fieldName(); }

    // The key of the shown entry; null when none is shown.
    data::Value keyValue() const;
    // Shows the entry of `key` (none when there is no such key) and moves the
    // list dataset to it.
    void setKeyValue(const data::Value &key);

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    // The drop-down list closed (whether or not the choice changed).
    void closedUp();
    // The user chose another entry.
    void keyChosen();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void reloadList();
    void refresh();
    void chosen(int index);
    void announceClose();
    int indexOfKey(const data::Value &key) const;

    QPointer<DataSource> list_;
    QString keyField_;
    QString listField_;
    std::vector<data::Value> keys_;
    FieldLink *link_;
    int applied_ = -1;  // the entry whose choice has been carried out
    bool popupOpen_ = false;
    bool closePending_ = false;
    bool readOnly_ = false;
    bool loading_ = false;
};

// Keys compare as numbers when both are numbers, else as text.
bool sameKey(const data::Value &a, const data::Value &b);

}  // namespace korva::widgets

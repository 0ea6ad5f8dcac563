#pragma once
// A bound control's hold on one field of a data source's dataset.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "widgets/data_source.h"

namespace korva::widgets {

class FieldLink : public QObject {
    Q_OBJECT
public:
    // `refresh` runs whenever what the control shows may have changed.
    FieldLink(QObject *control, std::function<void()> refresh);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return source_; }
    void setFieldName(const QString &name);
    const QString &fieldName() const { return fieldName_; }

    data::Query *dataSet() const;
    // The field at the current row, or null (no open dataset, no such field).
    data::Field *field() const;
    // Whether typing may change the field now or after an automatic edit.
    bool canModify() const;
    bool isEditing() const;
    // Puts the dataset in edit state when needed; false, with the failure
    // reported, when it cannot be edited.
    bool beginEdit();

private:
    void watch();
    void onRowChanged(int row, int column);

    std::function<void()> refresh_;
    QPointer<DataSource> source_;
    QString fieldName_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace korva::widgets

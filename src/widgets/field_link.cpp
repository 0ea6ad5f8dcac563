/*
 * Funnels the signals of one data source into a single refresh callback for the bound control. The
 * source, the field name and the stored connections decide what is watched, and row changes are
 * filtered down to the bound field at the current row. The field is looked up by name on each
 * call, so no field pointer is kept across a reset.
 */
#include "widgets/field_link.h"

#include "widgets/guard.h"

namespace korva::widgets {

FieldLink::FieldLink(QObject *control, std::function<void()> refresh)
    : QObject(control), refresh_(std::move(refresh))
{
}

void FieldLink::setDataSource(DataSource *source)
{
    if (source == source_) return;
    // Old connections go before watch() adds new ones, or the former source would still refresh
    // the control.
    for (auto &c : connections_) disconnect(c);
    connections_.clear();
    source_ = source;
    watch();
    refresh_();
}

void FieldLink::setFieldName(const QString &name)
{
    fieldName_ = name;
    refresh_();
}

void FieldLink::watch()
{
    if (!source_) return;
    auto all = [this] { refresh_(); };
    connections_.push_back(connect(source_, &DataSource::reset, this, all));
    connections_.push_back(connect(source_, &DataSource::cursorMoved, this, all));
    connections_.push_back(connect(source_, &DataSource::stateChanged, this, all));
    connections_.push_back(connect(source_, &DataSource::rowInserted, this, all));
    connections_.push_back(connect(source_, &DataSource::rowRemoved, this, all));
    connections_.push_back(connect(source_, &DataSource::rowChanged, this, &FieldLink::onRowChanged));
}

void FieldLink::onRowChanged(int row, int column)
{
    const data::Query *q = dataSet();
    if (!q || row != q->recNo()) return;
    const data::Field *f = field();
    // A negative column stands for the whole row. With the field at index 2, columns 2 and -1
    // refresh, while 3 does not.
    if (column < 0 || !f || f->index() == column) refresh_();
}

data::Query *FieldLink::dataSet() const
{
    return source_ ? source_->dataSet() : nullptr;
}

data::Field *FieldLink::field() const
{
    data::Query *q = dataSet();
    if (!q || !q->isOpen() || fieldName_.isEmpty()) return nullptr;
    return q->findField(fieldName_.toStdString());
}

bool FieldLink::canModify() const
{
    const data::Field *f = field();
    // A non-null field implies a non-null source, since field() gets there through source_.
    return f && !f->readOnly() && source_->canModify() && (source_->autoEdit() || isEditing());
}

bool FieldLink::isEditing() const
{
    return source_ && source_->isEditing();
}

bool FieldLink::beginEdit()
{
    if (!field()) return false;
    try {
        source_->edit();
        return true;
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

}  // namespace korva::widgets

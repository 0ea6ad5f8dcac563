#include "widgets/data_source.h"

#include <algorithm>

namespace korva::widgets {

// The dataset has one listener slot; the hub in it fans events out to every
// data source of that dataset. The dataset owns the hub (through its listener),
// so a data source that finds its weak reference expired knows the dataset is
// gone and must not be touched.
struct DataSource::Hub {
    std::vector<DataSource *> sources;
    std::function<void(data::Query &, const data::DatasetEvent &)> previous;
};

struct DataSource::HubCall {
    std::shared_ptr<Hub> hub;
    void operator()(data::Query &q, const data::DatasetEvent &e) const
    {
        // Copies: a receiver may attach or detach data sources while it reacts.
        const std::shared_ptr<Hub> keep = hub;
        const std::vector<DataSource *> sources = keep->sources;
        if (keep->previous) keep->previous(q, e);
        for (DataSource *s : sources)
            if (std::find(keep->sources.begin(), keep->sources.end(), s) != keep->sources.end()) s->dispatch(e);
    }
};

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::~DataSource()
{
    detach();
}

void DataSource::detach()
{
    std::shared_ptr<Hub> hub = hub_.lock();
    if (hub && query_) {
        auto &v = hub->sources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        if (v.empty()) {
            // The last one out gives the dataset its former listener back.
            auto previous = std::move(hub->previous);
            query_->listener = std::move(previous);
        }
    }
    hub_.reset();
    query_ = nullptr;
}

void DataSource::setDataSet(data::Query *query)
{
    if (query == dataSet()) return;
    detach();
    if (query) {
        std::shared_ptr<Hub> hub;
        if (const HubCall *call = query->listener.target<HubCall>()) {
            hub = call->hub;
        } else {
            hub = std::make_shared<Hub>();
            hub->previous = std::move(query->listener);
            query->listener = HubCall{hub};
        }
        hub->sources.push_back(this);
        hub_ = hub;
        query_ = query;
    }
    Q_EMIT reset();
}

data::Query *DataSource::dataSet() const
{
    return hub_.expired() ? nullptr : query_;
}

bool DataSource::isActive() const
{
    const data::Query *q = dataSet();
    return q && q->isOpen();
}

bool DataSource::isEditing() const
{
    const data::Query *q = dataSet();
    return q && (q->state() == data::DatasetState::Edit || q->state() == data::DatasetState::Insert);
}

bool DataSource::canModify() const
{
    const data::Query *q = dataSet();
    if (!q || !q->isOpen()) return false;
    if (!q->cachedUpdates() && !q->updateObject()) return false;
    return !q->isEmpty() || q->state() == data::DatasetState::Insert;
}

void DataSource::edit()
{
    data::Query *q = dataSet();
    if (!q) return;
    if (q->state() == data::DatasetState::Browse) q->edit();
}

void DataSource::updateRecord()
{
    const std::vector<PendingInput *> inputs = inputs_;
    for (PendingInput *i : inputs)
        if (std::find(inputs_.begin(), inputs_.end(), i) != inputs_.end()) i->commitInput();
}

void DataSource::addPendingInput(PendingInput *input)
{
    if (std::find(inputs_.begin(), inputs_.end(), input) == inputs_.end()) inputs_.push_back(input);
}

void DataSource::removePendingInput(PendingInput *input)
{
    inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), input), inputs_.end());
}

void DataSource::dispatch(const data::DatasetEvent &e)
{
    switch (e.kind) {
    case data::DatasetEvent::Reset: Q_EMIT reset(); break;
    case data::DatasetEvent::RowChanged: Q_EMIT rowChanged(e.row, e.column); break;
    case data::DatasetEvent::RowInserted: Q_EMIT rowInserted(e.row); break;
    case data::DatasetEvent::RowRemoved: Q_EMIT rowRemoved(e.row); break;
    case data::DatasetEvent::RowsAppended: Q_EMIT rowsAppended(e.row); break;
    case data::DatasetEvent::CursorMoved: Q_EMIT cursorMoved(e.row); break;
    case data::DatasetEvent::StateChanged: Q_EMIT stateChanged(); break;
    // A post made by code takes what is typed in the controls, as a save does.
    case data::DatasetEvent::UpdateRecord: updateRecord(); break;
    }
}

}  // namespace korva::widgets

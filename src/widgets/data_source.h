#pragma once
// The link between a dataset and the controls and grids that show it. Several
// data sources may watch one dataset; a data source notices when its dataset
// is destroyed and then behaves as if it had none.

#include <QObject>
#include <memory>
#include <vector>

#include "data/query.h"

namespace korva::widgets {

class DataSource;

// A control that holds typed input not yet written to its field.
class PendingInput {
public:
    virtual ~PendingInput() = default;
    // Writes the pending input to the field; throws when it is no valid value.
    virtual void commitInput() = 0;
};

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    void setDataSet(data::Query *query);
    // The dataset, or null when none is set or it no longer exists.
    data::Query *dataSet() const;
    bool isActive() const;  // a dataset that is open
    bool isEditing() const; // in edit or insert state

    // Typing into a bound control puts the dataset into edit state.
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on) { autoEdit_ = on; }
    // Edit state for the current row (no-op when already editing); throws what
    // the dataset throws.
    void edit();
    // Whether the dataset could be changed at all (open, with cached updates or
    // an update object, not empty unless inserting).
    bool canModify() const;

    // Makes every bound control write its pending input to its field (what a
    // save does before posting). Throws the first refusal.
    void updateRecord();
    void addPendingInput(PendingInput *input);
    void removePendingInput(PendingInput *input);

Q_SIGNALS:
    void reset();
    void rowChanged(int row, int column);  // column -1: several
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowsAppended(int first);  // more rows read after the last one (Query::fetchMoreRows)
    void cursorMoved(int row);
    void stateChanged();

private:
    struct Hub;
    struct HubCall;
    void dispatch(const data::DatasetEvent &event);
    void detach();

    data::Query *query_ = nullptr;
    std::weak_ptr<Hub> hub_;
    bool autoEdit_ = true;
    std::vector<PendingInput *> inputs_;
};

}  // namespace korva::widgets

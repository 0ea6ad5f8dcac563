/*
 * Walks the fields of the current row and stops at the first one that counts as changed; nothing
 * is written, so the dataset's state and cursor stay as they were.
 */
#include "data/record_change.h"

#include "data/query.h"

namespace korva::data {

bool recordChanged(Query *dataset)
{
    if (!dataset || !dataset->isOpen() || dataset->isEmpty()) return false;
    const DatasetState state = dataset->state();
    for (int i = 0; i < dataset->fieldCount(); ++i) {
        Field &f = dataset->field(i);
        if (f.isBlob()) {
            if (f.blobModified()) return true;
        } else if (state == DatasetState::Edit) {
            if (f.newValue().toText() != f.oldValue().toText()) return true;
        } else if (state == DatasetState::Insert) {
            if (!f.isNull()) return true;
        }
    }
    return false;
}

}  // namespace korva::data

#pragma once
// Whether the record a dataset is editing or inserting holds a change, for
// windows that ask before they throw an edit away.

namespace korva::data {

class Query;

// False for no dataset, a closed or empty one, and one that is only browsing.
// While editing: a field whose text differs from the one read, or a blob that
// was written. While inserting: a field that is not null, or a blob written.
bool recordChanged(Query *dataset);

}  // namespace korva::data

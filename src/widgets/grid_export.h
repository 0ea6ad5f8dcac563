#pragma once
// A grid's contents as the screen shows them, for the clipboard and for
// spreadsheet files: the visible columns in their screen order, under their
// bands; the rows in screen order, with the group rows and the sums.

#include <vector>

#include "widgets/table_export.h"

namespace korva::widgets {

class GridView;

// Every row, collapsed groups too.
TableProducer gridTable(const GridView &view);
// Only these dataset rows, in the order given, without groups or sums.
TableProducer gridRows(const GridView &view, std::vector<int> rows);
// The dataset rows in the order the grid shows them.
std::vector<int> rowsInScreenOrder(const GridView &view);

}  // namespace korva::widgets

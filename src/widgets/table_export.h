#pragma once
// A grid or a listing taken out of the module: titled columns (under bands,
// when the grid has them), group rows, data rows and sums, handed row by row
// to a sink that writes tab-separated text for the clipboard, a .csv or an
// .xlsx file. Nothing is gathered on the way: any number of rows takes the
// memory of one.

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;

#include "data/query.h"
#include "data/value.h"

namespace korva::widgets {

struct ExportColumn {
    QString title;
    int band = -1;    // index into the bands, -1 for none
    int width = 64;   // on screen, in pixels
};

struct ExportCell {
    data::Value value;  // a number, a date-time, a text, or null
    QString text;       // as the screen shows it
    std::string mask;   // a number's display mask
};

class TableSink {
public:
    virtual ~TableSink() = default;
    virtual void begin(const std::vector<ExportColumn> &columns, const std::vector<QString> &bands) = 0;
    // A group's caption, `level` 0 for the outermost groups.
    virtual void groupRow(int level, const QString &caption) = 0;
    virtual void dataRow(const std::vector<ExportCell> &cells) = 0;
    // The sums of a group or of the whole grid; cells without a sum are null.
    virtual void summaryRow(const std::vector<ExportCell> &cells) = 0;
    virtual void end() = 0;
};

// What a producer writes into a sink.
using TableProducer = std::function<void(TableSink &)>;

// Column titles and then the rows, as the screen shows them, separated by
// tabs: what a spreadsheet takes as cells when it is pasted.
QString tableText(const TableProducer &produce);

// Writes the table to `path`: delimited text when the name ends in .csv, a
// workbook otherwise, with `sheetName` for its sheet. Throws
// std::runtime_error with the user's text when the file cannot be written.
void writeTableFile(const QString &path, const QString &sheetName, const TableProducer &produce);

// Writes the table with the hourglass on; false, after telling the user,
// when the file cannot be written.
bool exportTable(const QString &path, const QString &name, const TableProducer &produce);
// The same to the file the user chooses, named after `name` (a window's title).
void exportWithDialog(QWidget *parent, const QString &name, const TableProducer &produce);

// The cell of a value as the screen shows it through `mask`.
ExportCell exportCell(const data::Value &value, const std::string &mask = {});

// The rows of an open dataset through the given (title, field) columns, each
// value as it is (numbers, dates, texts) under its field's display format.
// The dataset must stay open while the producer runs.
TableProducer datasetTable(data::Query &q, std::vector<std::pair<QString, std::string>> columns);

}  // namespace korva::widgets

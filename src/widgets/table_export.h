#pragma once
// A table of a window saved for a spreadsheet: .xlsx (numbers stay numbers)
// or .csv as the users' spreadsheets read it.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>
#include <utility>
#include <vector>

#include "data/query.h"

class QWidget;

namespace korva::widgets {

struct ExportTable {
    QStringList headers;
    // Each cell a QString, a double, or empty (an invalid QVariant).
    std::vector<std::vector<QVariant>> rows;
};

// The rows of an open dataset through the given (title, field) columns: text
// fields as their text, numbers as numbers, dates as dd/mm/yyyy.
ExportTable exportTableOf(data::Query &q, const std::vector<std::pair<QString, std::string>> &columns);

// ';' between fields, CRLF after each row, numbers with the display
// locale's decimal separator and without grouping, fields quoted when they
// hold ';', quotes or line breaks.
std::string toCsv(const ExportTable &table);

// Write the file; a failure throws data::Error naming it.
void saveCsv(const ExportTable &table, const QString &fileName);
void saveXlsx(const ExportTable &table, const QString &fileName, const QString &sheetName);

// Asks where to save (.xlsx or .csv, by the filter or the name chosen) and
// saves there; false when the user cancelled.
bool exportTable(QWidget *parent, const ExportTable &table, const QString &suggestedName, const QString &sheetName);

}  // namespace korva::widgets

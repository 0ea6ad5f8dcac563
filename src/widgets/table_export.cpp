/*
 * Sends one table to several outputs: a producer calls begin, then the rows in order, then end,
 * and the sink turns each call into text, CSV bytes or workbook cells as it comes. writeTableFile
 * picks the file sink by the path's suffix and removes the file when anything throws; exportTable
 * turns the exception into a message, and exportWithDialog asks for the path first. datasetTable
 * builds a producer from a query, and exportCell pairs each raw value with its screen text so that
 * a sink can use either.
 */
#include "widgets/table_export.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "spreadsheet/xlsx_writer.h"
#include "widgets/locale_format.h"
#include "widgets/messages.h"
#include "widgets/wait.h"

namespace korva::widgets {

namespace {

bool isNumber(const data::Value &v)
{
    return v.type() == data::ValueType::Float || v.type() == data::ValueType::Integer;
}

// One line of one cell: tabs and line breaks inside a text would split it.
QString oneLine(QString text)
{
    // The parameter is a copy, so the caller's text keeps its breaks. A carriage return with a
    // line feed becomes two spaces.
    for (QChar &c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return text;
}

// Band captions over the first column of each run of columns in one band.
std::vector<QString> bandCells(const std::vector<ExportColumn> &columns, const std::vector<QString> &bands)
{
    std::vector<QString> cells(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int band = columns[c].band;
        // A caption is placed where the band index differs from the column before: bands 0, 0, -1,
        // 1 give the first caption, two empty cells, then the second. A band that returns after
        // another one gets its caption again, and an index outside the list leaves the cell empty.
        const bool starts = band >= 0 && band < static_cast<int>(bands.size()) && (c == 0 || columns[c - 1].band != band);
        if (starts) cells[c] = bands[static_cast<std::size_t>(band)];
    }
    return cells;
}

// Appends to the caller's string, which must outlive the sink. Bands are left out, and data and
// summary rows both use the screen text, so the clipboard shows numbers as rounded on the grid.
class TextSink final : public TableSink {
public:
    explicit TextSink(QString &out) : out_(out) {}
    void begin(const std::vector<ExportColumn> &columns, const std::vector<QString> &) override
    {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c) out_ += u'\t';
            out_ += oneLine(columns[c].title);
        }
        out_ += u'\n';
    }
    void groupRow(int, const QString &caption) override { out_ += oneLine(caption) + u'\n'; }
    void dataRow(const std::vector<ExportCell> &cells) override { line(cells); }
    void summaryRow(const std::vector<ExportCell> &cells) override { line(cells); }
    void end() override {}

private:
    void line(const std::vector<ExportCell> &cells)
    {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c) out_ += u'\t';
            out_ += oneLine(cells[c].text);
        }
        out_ += u'\n';
    }
    QString &out_;
};

// Semicolons between fields, as the Brazilian spreadsheet application reads
// and writes them (the comma is the decimal separator); UTF-8 with its mark,
// so that accents survive; numbers in full, without the screen's rounding.
class CsvSink final : public TableSink {
public:
    explicit CsvSink(const QString &path) : file_(path)
    {
        // An existing file is emptied here, before the producer has run. A failed open throws from
        // the constructor, so no row is asked for.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("Não foi possível gravar o arquivo " + path.toStdString() + ".");
        put("\xEF\xBB\xBF");
    }
    void begin(const std::vector<ExportColumn> &columns, const std::vector<QString> &bands) override
    {
        // The band line exists only for a table with bands, so the titles are on the first or the
        // second line.
        if (!bands.empty()) textLine(bandCells(columns, bands));
        std::vector<QString> titles;
        for (const ExportColumn &c : columns) titles.push_back(c.title);
        textLine(titles);
    }
    void groupRow(int, const QString &caption) override { textLine({caption}); }
    void dataRow(const std::vector<ExportCell> &cells) override { valueLine(cells); }
    void summaryRow(const std::vector<ExportCell> &cells) override { valueLine(cells); }
    void end() override
    {
        // Earlier writes may only have reached QFile's buffer, and closing flushes it. A full disk
        // can therefore show up only now, which is why the error is read after the close.
        file_.close();
        if (file_.error() != QFileDevice::NoError)
            throw std::runtime_error("Não foi possível gravar o arquivo " + file_.fileName().toStdString() + ".");
    }

private:
    // The type of the value decides before the screen text does: numbers and date-times are
    // formatted again from the value, and everything else goes out as shown.
    static QString fieldOf(const data::Value &v, const QString &shown)
    {
        if (isNumber(v)) return QString::fromStdString(formatPlainNumber(v.toFloat(), displaySymbols()));
        if (v.type() == data::ValueType::DateTime) return formatDateTime(v.toDateTime());
        return shown;
    }
    void field(const QString &text, bool first)
    {
        // The flag is needed because an empty line_ does not prove that this is the first field:
        // the first field may itself be empty and still needs a semicolon after it.
        if (!first) line_ += ';';
        // A separator, quote or line break inside a bare field would be read as structure, and a
        // space at either end could be trimmed by the reader.
        const bool quote = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r') ||
                           text.startsWith(u' ') || text.endsWith(u' ');
        if (!quote) {
            line_ += text.toUtf8();
            return;
        }
        QString q = text;
        // Inner quotes are doubled before the outer pair is added, or the outer pair would be
        // doubled too. The text a"b;c is written as "a""b;c".
        q.replace(u'"', QStringLiteral("\"\""));
        line_ += '"' + q.toUtf8() + '"';
    }
    void textLine(const std::vector<QString> &texts)
    {
        for (std::size_t c = 0; c < texts.size(); ++c) field(texts[c], c == 0);
        flushLine();
    }
    void valueLine(const std::vector<ExportCell> &cells)
    {
        for (std::size_t c = 0; c < cells.size(); ++c) field(fieldOf(cells[c].value, cells[c].text), c == 0);
        flushLine();
    }
    void flushLine()
    {
        // A line is gathered whole and written once; clearing the buffer afterwards lets the next
        // row start empty.
        line_ += "\r\n";
        put(line_);
        line_.clear();
    }
    void put(const QByteArray &bytes)
    {
        // A short write counts as a failure just like the -1 of an error, so a cut line never
        // passes unnoticed.
        if (file_.write(bytes) != bytes.size())
            throw std::runtime_error("Não foi possível gravar o arquivo " + file_.fileName().toStdString() + ".");
    }
    QFile file_;
    QByteArray line_;
};

// Numbers stay numbers under the screen's mask, dates stay dates; titles,
// bands and group rows in bold on grey.
class XlsxSink final : public TableSink {
public:
    XlsxSink(const QString &path, const QString &sheet) : book_(path.toStdString(), sheet.toStdString()) {}
    void begin(const std::vector<ExportColumn> &columns, const std::vector<QString> &bands) override
    {
        // Kept for groupRow, which gets no columns but must shade the full width. begin therefore
        // has to come before any group row.
        width_ = static_cast<int>(columns.size());
        const Style heading{.numberFormat = {}, .bold = true, .shaded = true, .centerAcross = false};
        // A column of 64 pixels becomes about 9.1 characters wide; one of 20 pixels would be 2.9
        // and is raised to 4.
        for (int c = 0; c < width_; ++c)
            book_.setColumnWidth(c, std::max(4.0, columns[static_cast<std::size_t>(c)].width / kPixelsPerCharacter));
        if (!bands.empty()) {
            Style band = heading;
            band.centerAcross = true;
            const std::vector<QString> captions = bandCells(columns, bands);
            for (int c = 0; c < width_; ++c) {
                // Every column of a band carries its style, so the caption centres over all of them.
                const bool inBand = columns[static_cast<std::size_t>(c)].band >= 0;
                const Style &s = inBand ? band : heading;
                const QString &caption = captions[static_cast<std::size_t>(c)];
                // A cell without a caption is still written, as a blank with its style, so that
                // the grey strip has no gaps.
                if (caption.isEmpty())
                    book_.blank(row_, c, s);
                else
                    book_.text(row_, c, caption.toStdString(), s);
            }
            ++row_;
        }
        for (int c = 0; c < width_; ++c) book_.text(row_, c, columns[static_cast<std::size_t>(c)].title.toStdString(), heading);
        ++row_;
        // row_ has moved past the headings by now, so it equals their count: 2 with bands, 1
        // without.
        book_.freezeRows(row_);
    }
    void groupRow(int, const QString &caption) override
    {
        // The level is not used: groups of every depth look the same. The caption sits in the
        // first column and the styled blanks carry the grey to the last.
        const Style group{.numberFormat = {}, .bold = true, .shaded = true, .centerAcross = false};
        book_.text(row_, 0, caption.toStdString(), group);
        for (int c = 1; c < width_; ++c) book_.blank(row_, c, group);
        ++row_;
    }
    void dataRow(const std::vector<ExportCell> &cells) override { valueRow(cells, false); }
    void summaryRow(const std::vector<ExportCell> &cells) override { valueRow(cells, true); }
    // The workbook is closed here, so a producer must finish with end().
    void end() override { book_.close(); }

private:
    using Style = spreadsheet::XlsxWriter::Style;
    // Pixels of a character of the spreadsheet's default font, for column widths.
    static constexpr double kPixelsPerCharacter = 7.0;

    // Converts each distinct mask once and reuses the result for later cells. The returned
    // reference stays valid as the map grows, because an unordered_map does not move its elements
    // on a rehash.
    const std::string &numberFormat(const std::string &mask)
    {
        auto found = formats_.find(mask);
        if (found == formats_.end()) found = formats_.emplace(mask, spreadsheetNumberFormat(mask)).first;
        return found->second;
    }
    void valueRow(const std::vector<ExportCell> &cells, bool bold)
    {
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            const ExportCell &cell = cells[static_cast<std::size_t>(c)];
            // A fresh style for each cell keeps one cell's number format from reaching the next.
            Style s;
            s.bold = bold;
            if (isNumber(cell.value)) {
                s.numberFormat = numberFormat(cell.mask);
                book_.number(row_, c, cell.value.toFloat(), s);
            } else if (cell.value.type() == data::ValueType::DateTime) {
                const data::DateTime d = cell.value.toDateTime();
                // The cell holds the day count as a plain number, and only this format makes it
                // read as a date. Without a time part the shorter format avoids a row of zeros for
                // the hours.
                s.numberFormat = d.hasTime() ? "dd/mm/yyyy hh:mm:ss" : "dd/mm/yyyy";
                book_.number(row_, c, d.days, s);
            } else if (!cell.text.isEmpty()) {
                book_.text(row_, c, cell.text.toStdString(), s);
            }
        }
        ++row_;
    }

    spreadsheet::XlsxWriter book_;
    std::unordered_map<std::string, std::string> formats_;
    int width_ = 0;
    // The next row to write, counted from 0. Each method that writes a row uses it and then moves
    // it on by one, so the order of calls is the order in the sheet.
    int row_ = 0;
};

// Where to export: .xlsx or .csv; empty when the user gives up.
QString askExportFile(QWidget *parent, const QString &name)
{
    QString file = name.trimmed();
    // Characters that Windows refuses in file names become hyphens: "A/B: C" is offered as "A-B-
    // C". A name of spaces alone is empty after trimming and gets the default below.
    for (QChar &c : file)
        if (QStringLiteral("/\\:*?\"<>|").contains(c)) c = u'-';
    if (file.isEmpty()) file = QStringLiteral("planilha");
    const QString xlsx = QStringLiteral("Pasta de trabalho do Excel (*.xlsx)");
    const QString csv = QStringLiteral("Texto separado por ponto e vírgula (*.csv)");
    QFileDialog dialog(parent, QStringLiteral("Exportar para planilha"),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({xlsx, csv});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // The default suffix is added when the user types a name without one. It has to follow the
    // chosen filter, because writeTableFile knows the format only from the suffix; otherwise a
    // bare name under the CSV filter would become a workbook.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, csv](const QString &filter) {
        dialog.setDefaultSuffix(filter == csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    });
    dialog.selectFile(file + QStringLiteral(".xlsx"));
    // Cancelling returns an empty path, which exportWithDialog takes as nothing to do.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString tableText(const TableProducer &produce)
{
    QString out;
    TextSink sink(out);
    produce(sink);
    return out;
}

void writeTableFile(const QString &path, const QString &sheetName, const TableProducer &produce)
{
    // The sink lives inside the try block, so it is destroyed before the handler runs. For CSV
    // this closes the file first, which matters on Windows, where an open file usually cannot be
    // removed.
    try {
        if (QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0) {
            CsvSink sink(path);
            produce(sink);
        } else {
            XlsxSink sink(path, sheetName);
            produce(sink);
        }
    } catch (...) {
        // Half a file would pass for the whole grid.
        QFile::remove(path);
        throw;
    }
}

bool exportTable(const QString &path, const QString &name, const TableProducer &produce)
{
    try {
        // Declared inside the try block so that the normal cursor is back before showError opens
        // its dialog.
        WaitCursor wait;
        writeTableFile(path, name, produce);
        return true;
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        return false;
    }
}

void exportWithDialog(QWidget *parent, const QString &name, const TableProducer &produce)
{
    const QString path = askExportFile(parent, name);
    // The result can be dropped because exportTable has already told the user of a failure.
    if (!path.isEmpty()) exportTable(path, name, produce);
}

ExportCell exportCell(const data::Value &value, const std::string &mask)
{
    ExportCell cell;
    cell.value = value;
    cell.mask = mask;
    // The mask shapes only numbers; other values take their general display text, though the mask
    // is stored in the cell either way.
    cell.text = isNumber(value) ? formatNumber(value.toFloat(), std::string_view(mask)) : displayText(value);
    return cell;
}

TableProducer datasetTable(data::Query &q, std::vector<std::pair<QString, std::string>> columns)
{
    // The query is held by reference and must outlive the producer, while the column list is owned
    // by it. Fields are looked up when the producer runs, not when it is made, so each run
    // resolves the names again.
    return [&q, columns = std::move(columns)](TableSink &sink) {
        std::vector<ExportColumn> titles;
        std::vector<data::Field *> fields;
        for (const auto &[title, field] : columns) {
            // The width is guessed at 8 pixels a character with a floor of 64: a title of 5
            // characters gives 64, one of 20 gives 160.
            titles.push_back({title, -1, std::max(64, static_cast<int>(title.size()) * 8)});
            fields.push_back(&q.fieldByName(field));
        }
        sink.begin(titles, {});
        // One row of cells is overwritten for each record, so a sink must use or copy what it
        // needs before dataRow returns.
        std::vector<ExportCell> cells(fields.size());
        for (int r = 0; r < q.recordCount(); ++r) {
            for (std::size_t c = 0; c < fields.size(); ++c)
                cells[c] = exportCell(q.valueAt(r, fields[c]->index()), fields[c]->displayFormat());
            sink.dataRow(cells);
        }
        sink.end();
    };
}

}  // namespace korva::widgets

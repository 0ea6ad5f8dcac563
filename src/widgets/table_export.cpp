#include "widgets/table_export.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QFileDialog>

#include <fstream>
#include <memory>

#include "data/error.h"
#include "widgets/locale_format.h"

namespace korva::widgets {

namespace {

std::string csvField(const std::string &s)
{
    if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
    std::string r = "\"";
    for (char c : s) r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

bool isNumber(const QVariant &v) { return v.typeId() == QMetaType::Double; }

void cannotWrite(const QString &fileName)
{
    throw data::Error("Não foi possível gravar " + fileName.toStdString() + ".");
}

}  // namespace

ExportTable exportTableOf(data::Query &q, const std::vector<std::pair<QString, std::string>> &columns)
{
    ExportTable t;
    std::vector<data::Field *> fields;
    for (const auto &[title, field] : columns) {
        t.headers << title;
        fields.push_back(&q.fieldByName(field));
    }
    for (int r = 0; r < q.recordCount(); ++r) {
        std::vector<QVariant> row;
        for (data::Field *f : fields) {
            const data::Value &v = q.valueAt(r, f->index());
            if (v.isNull())
                row.emplace_back();
            else if (v.type() == data::ValueType::Float || v.type() == data::ValueType::Integer)
                row.emplace_back(v.toFloat());
            else
                row.emplace_back(displayText(v));
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

std::string toCsv(const ExportTable &table)
{
    std::string csv;
    for (int i = 0; i < table.headers.size(); ++i) csv += (i ? ";" : "") + csvField(table.headers[i].toStdString());
    csv += "\r\n";
    for (const auto &row : table.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) csv += ';';
            const QVariant &v = row[i];
            if (isNumber(v))
                csv += formatNumber(v.toDouble(), std::string_view{}).toStdString();
            else if (v.isValid())
                csv += csvField(v.toString().toStdString());
        }
        csv += "\r\n";
    }
    return csv;
}

void saveCsv(const ExportTable &table, const QString &fileName)
{
    std::ofstream out(QFile::encodeName(fileName).toStdString(), std::ios::binary);
    // The mark tells spreadsheet applications that the text is UTF-8.
    out << "\xEF\xBB\xBF" << toCsv(table);
    if (!out) cannotWrite(fileName);
}

void saveXlsx(const ExportTable &table, const QString &fileName, const QString &sheetName)
{
    std::unique_ptr<lxw_workbook, void (*)(lxw_workbook *)> book(
        workbook_new(QFile::encodeName(fileName).constData()), [](lxw_workbook *b) {
            if (b) workbook_close(b);
        });
    if (!book) cannotWrite(fileName);
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), sheetName.left(31).toUtf8().constData());
    lxw_format *bold = workbook_add_format(book.get());
    format_set_bold(bold);
    for (int c = 0; c < table.headers.size(); ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), table.headers[c].toUtf8().constData(), bold);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            const QVariant &v = table.rows[r][c];
            const auto col = static_cast<lxw_col_t>(c);
            if (isNumber(v))
                worksheet_write_number(sheet, row, col, v.toDouble(), nullptr);
            else if (v.isValid())
                worksheet_write_string(sheet, row, col, v.toString().toUtf8().constData(), nullptr);
        }
    }
    lxw_workbook *b = book.release();
    if (workbook_close(b) != LXW_NO_ERROR) cannotWrite(fileName);
}

bool exportTable(QWidget *parent, const ExportTable &table, const QString &suggestedName, const QString &sheetName)
{
    const QString xlsx = QStringLiteral("Planilha do Excel (*.xlsx)");
    const QString csv = QStringLiteral("Texto separado por ponto e vírgula (*.csv)");
    QString chosen = xlsx;
    QString file = QFileDialog::getSaveFileName(parent, QStringLiteral("Exportar"), suggestedName + ".xlsx",
                                                xlsx + ";;" + csv, &chosen);
    if (file.isEmpty()) return false;
    const bool asCsv = file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
                       (chosen == csv && !file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive));
    if (asCsv) {
        if (!file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) file += QStringLiteral(".csv");
        saveCsv(table, file);
    } else {
        if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) file += QStringLiteral(".xlsx");
        saveXlsx(table, file, sheetName);
    }
    return true;
}

}  // namespace korva::widgets

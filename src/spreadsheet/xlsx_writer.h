#pragma once
// A workbook of one worksheet, written row after row through libxlsxwriter.
// Each row goes to a temporary file as soon as the next one begins, so a
// sheet of a million rows takes no more memory than a sheet of ten: rows must
// be written in order, and cells within a row in any order.

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace korva::spreadsheet {

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CellStyle {
    std::string numberFormat;  // in the spreadsheet's own notation; empty for "General"
    bool bold = false;
    bool shaded = false;        // the grey of titles, bands and group rows
    bool centerAcross = false;  // centred over the cells that follow it with the same style
    auto operator<=>(const CellStyle &) const = default;
};

class XlsxWriter {
public:
    using Style = CellStyle;

    // Throws WriteError when the file cannot be created.
    XlsxWriter(const std::string &path, std::string_view sheetName);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // Rows and columns count from 0.
    void setColumnWidth(int column, double characters);
    // Keeps the first `rows` rows in view while the sheet scrolls.
    void freezeRows(int rows);
    void number(int row, int column, double value, const Style &style = {});
    void text(int row, int column, std::string_view value, const Style &style = {});
    void blank(int row, int column, const Style &style);
    // Writes the package; throws WriteError naming the file when it cannot.
    void close();

private:
    lxw_format *format(const Style &style);
    void check(int error, const char *what) const;

    std::string path_;
    lxw_workbook *workbook_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    std::map<Style, lxw_format *> formats_;
    std::string buffer_;
};

}  // namespace korva::spreadsheet

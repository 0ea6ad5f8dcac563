/*
 * Fills a one-sheet workbook through libxlsxwriter and turns the library's error codes into
 * WriteError. The constructor opens the workbook and its sheet; the cell methods then write
 * straight to that sheet, taking shared formats from a cache keyed by style. Cells must be written
 * before close(), which gives up the workbook and assembles the file. An object destroyed without
 * close() just frees it.
 */
#include "spreadsheet/xlsx_writer.h"

#include <xlsxwriter.h>

namespace korva::spreadsheet {

namespace {

// What the spreadsheet application allows in a cell and in a sheet's name.
constexpr std::size_t kMaxCellBytes = 32'767;
constexpr std::size_t kMaxSheetNameCharacters = 31;
constexpr lxw_color_t kShade = 0xD9D9D9;

// Cut at a character boundary of UTF-8, never inside one.
std::string_view cutUtf8(std::string_view s, std::size_t bytes)
{
    // Past this test s[bytes] is a valid index. If "é" fills bytes 9 and 10 and the limit is 10,
    // the cut steps back to 9 and drops the whole letter.
    if (s.size() <= bytes) return s;
    while (bytes > 0 && (static_cast<unsigned char>(s[bytes]) & 0xC0) == 0x80) --bytes;
    return s.substr(0, bytes);
}

std::string sheetNameOf(std::string_view wanted)
{
    std::string name;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < wanted.size() && characters < kMaxSheetNameCharacters; ++i) {
        char c = wanted[i];
        if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = ' ';
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
        if (characters > kMaxSheetNameCharacters) break;
        name += c;
    }
    while (!name.empty() && (name.front() == '\'' || name.front() == ' ')) name.erase(0, 1);
    while (!name.empty() && (name.back() == '\'' || name.back() == ' ')) name.pop_back();
    return name.empty() ? std::string("Planilha") : name;
}

}  // namespace

XlsxWriter::XlsxWriter(const std::string &path, std::string_view sheetName) : path_(path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(path_.c_str(), &options);
    if (!workbook_) throw WriteError("Não foi possível criar o arquivo " + path_ + ".");
    const std::string name = sheetNameOf(sheetName);
    sheet_ = workbook_add_worksheet(workbook_, name.c_str());
    // A null name lets the library choose its own, should it refuse the wanted one.
    if (!sheet_) sheet_ = workbook_add_worksheet(workbook_, nullptr);
    if (!sheet_) {
        // The destructor does not run when a constructor throws, so the workbook is freed here.
        lxw_workbook_free(workbook_);
        workbook_ = nullptr;
        throw WriteError("Não foi possível criar o arquivo " + path_ + ".");
    }
}

XlsxWriter::~XlsxWriter()
{
    // Never closed (a failure on the way): nothing is written.
    if (workbook_) lxw_workbook_free(workbook_);
}

void XlsxWriter::check(int error, const char *what) const
{
    if (error != LXW_NO_ERROR)
        throw WriteError("Não foi possível gravar o arquivo " + path_ + " (" + what + ": " +
                         lxw_strerror(static_cast<lxw_error>(error)) + ").");
}

// Cells of equal style share one lxw_format; the default style needs none. The workbook owns the
// formats, so the cached pointers last only as long as it does.
lxw_format *XlsxWriter::format(const Style &style)
{
    if (style == Style{}) return nullptr;
    const auto found = formats_.find(style);
    if (found != formats_.end()) return found->second;
    lxw_format *f = workbook_add_format(workbook_);
    if (!style.numberFormat.empty()) format_set_num_format(f, style.numberFormat.c_str());
    if (style.bold) format_set_bold(f);
    if (style.shaded) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, kShade);
    }
    if (style.centerAcross) format_set_align(f, LXW_ALIGN_CENTER_ACROSS);
    formats_.emplace(style, f);
    return f;
}

void XlsxWriter::setColumnWidth(int column, double characters)
{
    const auto c = static_cast<lxw_col_t>(column);
    check(worksheet_set_column(sheet_, c, c, characters, nullptr), "largura da coluna");
}

void XlsxWriter::freezeRows(int rows)
{
    worksheet_freeze_panes(sheet_, static_cast<lxw_row_t>(rows), 0);
}

void XlsxWriter::number(int row, int column, double value, const Style &style)
{
    check(worksheet_write_number(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value,
                                 format(style)),
          "número");
}

void XlsxWriter::text(int row, int column, std::string_view value, const Style &style)
{
    if (value.empty()) {
        // A styled empty cell must still exist, to show its shade or to continue a centerAcross
        // run.
        if (style != Style{}) blank(row, column, style);
        return;
    }
    // The view need not end in a null byte, which the library's C string requires.
    buffer_.assign(cutUtf8(value, kMaxCellBytes));
    check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), buffer_.c_str(),
                                 format(style)),
          "texto");
}

void XlsxWriter::blank(int row, int column, const Style &style)
{
    check(worksheet_write_blank(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), format(style)),
          "célula");
}

void XlsxWriter::close()
{
    lxw_workbook *w = workbook_;
    // Cleared first because workbook_close frees the workbook even when it fails; the destructor
    // must not free it again, and a second close() does nothing.
    workbook_ = nullptr;
    if (!w) return;
    const lxw_error error = workbook_close(w);
    if (error != LXW_NO_ERROR)
        throw WriteError("Não foi possível gravar o arquivo " + path_ + " (" + lxw_strerror(error) + ").");
}

}  // namespace korva::spreadsheet

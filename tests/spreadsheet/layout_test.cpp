// Where cells land: the used range, its numbering, and the structures of
// .xlsx and .ods that move cells around (missing references, shared and
// rich text, repeats, far corners).

#include "spreadsheet/sheet.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <string>

namespace korva::spreadsheet {
namespace {

using test::odsPackage;
using test::TempDir;
using test::xlsxPackage;
using test::ZipWriter;

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Wraps the given rows in the smallest worksheet part. The rows go in as they are, so callers must
// pass well-formed XML with its special characters escaped. The namespace is a parameter because
// the strict variant of the format uses another one.
std::string worksheet(const std::string &sheetData, const std::string &ns = kMain)
{
    return "<worksheet xmlns=\"" + ns + "\"><sheetData>" + sheetData + "</sheetData></worksheet>";
}

// Writes the bytes under the given name and reads them back, so a test can state a whole file in
// one expression. Errors of the reader pass through to the caller.
Sheet readBytes(const TempDir &dir, const std::string &name, const std::string &bytes)
{
    return readFirstSheet(dir.write(name, bytes));
}

TEST(UsedRange, StartsAtTheFirstCellThatHoldsDataAndCountsFromOne)
{
    TempDir dir;
    // Data from C3 to E5; the formatted but empty D7 is no data.
    const Sheet sheet = readBytes(dir, "range.xlsx", xlsxPackage(worksheet(
        "<row r=\"3\"><c r=\"D3\"><v>1</v></c></row>"
        "<row r=\"4\"><c r=\"C4\"><v>2</v></c><c r=\"E4\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
        "<row r=\"5\"><c r=\"D5\"><v>3</v></c></row>"
        "<row r=\"7\"><c r=\"D7\" s=\"1\"/></row>")));
    // The rows run from 3 to 5 and the columns from C to E. Row 7 has only a styled cell without a
    // value, so it must not stretch the range to five rows.
    EXPECT_EQ(sheet.rowCount(), 3);
    EXPECT_EQ(sheet.columnCount(), 3);
    EXPECT_EQ(sheet.firstRow(), 3);
    EXPECT_EQ(sheet.firstColumn(), 3);
    // Positions count from the range's corner, not from A1: D3 is row 3 - 3 + 1 = 1 and column 4 -
    // 3 + 1 = 2.
    EXPECT_EQ(sheet.number(1, 2), 1);
    EXPECT_EQ(sheet.number(2, 1), 2);
    EXPECT_EQ(sheet.cell(2, 3).text, "x");
    EXPECT_EQ(sheet.number(3, 2), 3);
    EXPECT_EQ(sheet.address(3, 2), "D5");
    // C3 holds nothing itself. The corner takes its row from D3 and its column from C4, so the
    // first cell of a range may be empty.
    EXPECT_EQ(sheet.cell(1, 1).kind, CellKind::Empty);
    // Outside the range every cell is empty.
    EXPECT_EQ(sheet.cell(0, 1).kind, CellKind::Empty);
    EXPECT_EQ(sheet.cell(4, 1).kind, CellKind::Empty);
    EXPECT_EQ(sheet.cell(1, 4).kind, CellKind::Empty);
}

// The range covers 1,048,576 rows by 16,384 columns, about 17 thousand million positions, with two
// cells in use. Storage that grew with the range instead of with the filled cells could not pass
// this.
TEST(UsedRange, SpansTheWholeSheetWithoutHoldingItsEmptyCells)
{
    TempDir dir;
    const Sheet sheet = readBytes(dir, "corners.xlsx", xlsxPackage(worksheet(
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
        "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>")));
    EXPECT_EQ(sheet.rowCount(), kMaxRows);
    EXPECT_EQ(sheet.columnCount(), kMaxColumns);
    EXPECT_EQ(sheet.number(kMaxRows, kMaxColumns), 2);
    // XFD is column 24 * 676 + 6 * 26 + 4 = 16,384, the last one.
    EXPECT_EQ(sheet.address(kMaxRows, kMaxColumns), "XFD1048576");
    // A position inside the range that the file never mentions answers as empty, the same as one
    // outside it.
    EXPECT_EQ(sheet.cell(500000, 3).kind, CellKind::Empty);
}

TEST(Xlsx, PlacesCellsWithoutReferencesAndSortsRowsGivenOutOfOrder)
{
    TempDir dir;
    // Some producers leave out r (a row then follows the one before, a cell
    // the cell before); others write rows in any order.
    const Sheet sheet = readBytes(dir, "order.xlsx", xlsxPackage(worksheet(
        "<row r=\"2\"><c r=\"B2\"><v>22</v></c><c><v>23</v></c></row>"
        "<row><c><v>31</v></c><c><v>32</v></c></row>"
        "<row r=\"5\"><c r=\"A5\"><v>51</v></c></row>"
        "<row r=\"4\"><c r=\"C4\"><v>43</v></c></row>")));
    // A2 is empty too. Column A enters the range through the cells in rows 3 and 5, while row 2 is
    // the first one with data.
    EXPECT_EQ(sheet.address(1, 1), "A2");
    ASSERT_EQ(sheet.rowCount(), 4);
    ASSERT_EQ(sheet.columnCount(), 3);
    EXPECT_EQ(sheet.number(1, 2), 22);
    // The cell without a reference follows B2, so it is C2, the third column of the range.
    EXPECT_EQ(sheet.number(1, 3), 23);
    // The row without a number follows row 2, and its first cell starts again at column A instead
    // of going on from C2: 31 is in A3 and 32 in B3.
    EXPECT_EQ(sheet.number(2, 1), 31);
    EXPECT_EQ(sheet.number(2, 2), 32);
    // Row 4 stands after row 5 in the file but has to come out before it, so C4 is in range row 3
    // and A5 in range row 4.
    EXPECT_EQ(sheet.number(3, 3), 43);
    EXPECT_EQ(sheet.number(4, 1), 51);
}

TEST(Xlsx, ReadsSharedRichAndEscapedTextAndOnlyTheStringsInUse)
{
    TempDir dir;
    // Cells refer to these entries by index from zero. Entry 0 is used by no cell, so an index
    // that is off by one shows at once.
    const std::string strings =
        "<sst xmlns=\"" + kMain + "\">"
        "<si><t>não usado</t></si>"
        "<si><r><t>Pica</t></r><r><rPr><b/></rPr><t>nha</t></r><rPh sb=\"0\" eb=\"1\"><t>ピ</t></rPh></si>"
        "<si><t>linha_x000D_quebrada _x005F_x</t></si>"
        "<si><t xml:space=\"preserve\"> 12,5 </t></si>"
        "</sst>";
    const Sheet sheet = readBytes(dir, "strings.xlsx", xlsxPackage(worksheet(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>2</v></c><c r=\"C1\" t=\"s\"><v>3</v></c>"
        "<c r=\"D1\" t=\"s\"><v>1</v></c></row>"), strings));
    // The two formatted runs are joined into one word, and the phonetic reading in rPh is left
    // out.
    EXPECT_EQ(sheet.cell(1, 1).text, "Picanha");
    // _x000D_ stands for one carriage return. _x005F_ stands for an underscore, which is how a
    // file writes a literal _x without starting another escape.
    EXPECT_EQ(sheet.cell(1, 2).text, "linha\rquebrada _x");
    EXPECT_EQ(sheet.cell(1, 3).text, " 12,5 ");
    // The text keeps its outer spaces, while the number read from the same cell ignores them and
    // takes the comma as decimal.
    EXPECT_EQ(sheet.number(1, 3), 12.5);
    // D1 uses the same entry as A1, so a string has to stay available after its first use.
    EXPECT_EQ(sheet.cell(1, 4).text, "Picanha");
}

// The table has one string, index 0, and the cell asks for index 5. The file must be refused,
// because an empty cell in its place would hide the loss.
TEST(Xlsx, ASharedStringThatDoesNotExistIsAnError)
{
    TempDir dir;
    const std::string path = dir.write("missing.xlsx", xlsxPackage(
        worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"),
        "<sst xmlns=\"" + kMain + "\"><si><t>a</t></si></sst>"));
    try {
        // The result is dropped on purpose: the error has to come from reading the file, before
        // any cell is asked for.
        readFirstSheet(path);
        FAIL() << "read a text that is not in the file";
    } catch (const ReadError &e) {
        EXPECT_EQ(e.reason(), ReadError::Reason::Corrupt);
    }
}

TEST(Xlsx, ReadsStrictNamespacesIsoDatesAnd1904Dates)
{
    TempDir dir;
    // The strict variant of the format names the same elements in this namespace, so a reader that
    // knows only the usual one would find no rows.
    const std::string strict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    Sheet sheet = readBytes(dir, "strict.xlsx", xlsxPackage(worksheet(
        "<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\" t=\"d\"><v>2024-01-15T12:00:00</v></c></row>", strict)));
    EXPECT_EQ(sheet.number(1, 1), 1.5);
    // The cell holds an ISO date as text. 2024-01-15 is serial 45306, and noon adds half a day.
    EXPECT_EQ(sheet.number(1, 2), 45306.5);

    // A 1904 workbook stores 2024-01-15 as 43844; a date it gives as the same
    // serial as any other workbook, a plain number as it is.
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The cells choose a format by their position in cellXfs: s=1 is the custom dd/mm/yyyy, s=2
    // the built-in date 14, and s=3 a number format. The sheet's target starts at the package root
    // and the styles' target at the workbook's folder, so both ways of writing a target are used.
    ZipWriter zip;
    zip.add("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")
        .add("xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + rels + "\"><workbookPr date1904=\"1\"/>"
                                "<sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        .add("xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" + rels + "/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" + rels + "/styles\" Target=\"styles.xml\"/></Relationships>")
        .add("xl/styles.xml", "<styleSheet xmlns=\"" + kMain + "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
                              "<numFmt numFmtId=\"165\" formatCode=\"&quot;dia&quot; 0.00\"/></numFmts>"
                              "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>")
        .add("xl/worksheets/sheet1.xml", worksheet("<row r=\"1\"><c r=\"A1\"><v>43844</v></c><c r=\"B1\" s=\"1\"><v>43844</v></c>"
                                                   "<c r=\"C1\" s=\"2\"><v>43844</v></c><c r=\"D1\" s=\"3\"><v>43844</v></c></row>"));
    sheet = readBytes(dir, "1904.xlsx", zip.bytes());
    // Without a date format the serial is a plain number and must not move.
    EXPECT_EQ(sheet.number(1, 1), 43844);
    // The two calendars are 1462 days apart: 43844 + 1462 = 45306.
    EXPECT_EQ(sheet.number(1, 2), 45306);
    EXPECT_EQ(sheet.number(1, 3), 45306);
    // The format of D1 has the letter d only inside the quoted word "dia", so it is no date format
    // and the number stays.
    EXPECT_EQ(sheet.number(1, 4), 43844);
}

TEST(Xlsx, ReadsTheFirstWorksheetNotAChartSheetAndAnEmptyOneAsEmpty)
{
    TempDir dir;
    const std::string charted = dir.path("chart-first.xlsx");
    {
        lxw_workbook *book = workbook_new(charted.c_str());
        // The chart sheet is added before the worksheet, which makes it the first sheet of the
        // workbook. The reader has to pass over it.
        lxw_chartsheet *chartsheet = workbook_add_chartsheet(book, "Grafico");
        lxw_worksheet *data = workbook_add_worksheet(book, "Dados");
        for (int i = 0; i < 3; ++i)
            worksheet_write_number(data, static_cast<lxw_row_t>(i), 0, i + 1, nullptr);
        lxw_chart *chart = workbook_add_chart(book, LXW_CHART_COLUMN);
        chart_add_series(chart, nullptr, "=Dados!$A$1:$A$3");
        chartsheet_set_chart(chartsheet, chart);
        // Closing writes the file and frees the workbook with its sheets. It has to come before
        // the read, and none of the pointers in this block may be used after it.
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    Sheet sheet = readFirstSheet(charted);
    EXPECT_EQ(sheet.rowCount(), 3);
    // The library counts rows from zero and Sheet from one, so the 3 written at row 2 is read at
    // row 3.
    EXPECT_EQ(sheet.number(3, 1), 3);

    const std::string emptyFirst = dir.path("empty-first.xlsx");
    {
        lxw_workbook *book = workbook_new(emptyFirst.c_str());
        // The first worksheet stays empty while the second holds a number. Zero rows below show
        // that the reader does not go on to the next sheet in search of data.
        workbook_add_worksheet(book, "Vazia");
        worksheet_write_number(workbook_add_worksheet(book, "Dados"), 0, 0, 1, nullptr);
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    sheet = readFirstSheet(emptyFirst);
    EXPECT_EQ(sheet.rowCount(), 0);
    EXPECT_EQ(sheet.columnCount(), 0);
    // With no range at all, asking for a cell still gives an empty one instead of an error.
    EXPECT_EQ(sheet.cell(1, 1).kind, CellKind::Empty);
}

TEST(Xlsx, ReadsZip64Packages)
{
    TempDir dir;
    const std::string path = dir.path("zip64.xlsx");
    // The braces set every other option to zero, so only the Zip64 choice differs from a usual
    // workbook.
    lxw_workbook_options options{};
    // Makes the library write the Zip64 structures even though this file is tiny, so they are
    // tested without a package of several gigabytes.
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "Código", nullptr);
    worksheet_write_number(sheet, 1, 0, 1001, nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    const Sheet read = readFirstSheet(path);
    EXPECT_EQ(read.cell(1, 1).text, "Código");
    EXPECT_EQ(read.number(2, 1), 1001);
}

TEST(Xlsx, CutsHugeTextsOnACharacterBoundary)
{
    TempDir dir;
    std::string huge;
    // This makes 1,000,000 bytes, more than a cell may keep.
    for (int i = 0; i < 500'000; ++i)
        huge += "é";  // two bytes each
    const Sheet sheet = readBytes(dir, "huge.xlsx", xlsxPackage(worksheet(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + huge + "</t></is></c><c r=\"B1\"><v>7</v></c></row>")));
    const std::string_view text = sheet.cell(1, 1).text;
    EXPECT_LE(text.size(), kMaxCellTextBytes);
    // A cut may drop a few bytes to end on a whole character, and a UTF-8 character has at most
    // four. Without this lower bound an empty text would pass as well.
    EXPECT_GE(text.size(), kMaxCellTextBytes - 4);
    // Every character here takes two bytes, so an odd size would mean that half of one was left at
    // the end.
    EXPECT_EQ(text.size() % 2, 0u) << "a character was cut in half";
    // The cell after the long text must still be read in full: the cut shortens what is kept, not
    // what is read.
    EXPECT_EQ(sheet.number(1, 2), 7);
}

// ---- .ods ------------------------------------------------------------------

TEST(Ods, CountsEmptyRepeatsAndCopiesRepeatedValues)
{
    TempDir dir;
    // As the office suite writes it: rows end in an empty cell repeated to the
    // last column and the sheet in empty rows repeated to the last row.
    const Sheet sheet = readBytes(dir, "repeats.ods", odsPackage(
        "<table:table table:name=\"a\">"
        "<table:table-column table:number-columns-repeated=\"16384\"/>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"2\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"5\" table:number-columns-repeated=\"2\"/>"
        "<table:table-cell table:number-columns-repeated=\"16380\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"3\">"
        "<table:table-cell table:number-columns-repeated=\"3\"/>"
        "<table:table-cell office:value-type=\"string\"><text:p>x</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"16380\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048572\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
        "</table:table>"));
    // The two empty cells in front are counted as columns A and B but hold no data, so the range
    // starts at C.
    EXPECT_EQ(sheet.address(1, 1), "C1");
    // One row plus the row repeated three times. The 1,048,572 empty rows after them fill the
    // sheet up to its last row and must not count.
    ASSERT_EQ(sheet.rowCount(), 4);
    // Only C and D hold values. The 16,380 empty cells at the end of each row must not widen the
    // range.
    ASSERT_EQ(sheet.columnCount(), 2);
    EXPECT_EQ(sheet.number(1, 1), 5);
    EXPECT_EQ(sheet.number(1, 2), 5);
    // The repeated row has three empty cells before its text, so the text is in D, the second
    // column of the range, and C is empty in each copy.
    for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(sheet.cell(row, 1).kind, CellKind::Empty);
        EXPECT_EQ(sheet.cell(row, 2).text, "x");
    }
}

TEST(Ods, ReadsAMillionRepeatedRowsAndRefusesOneMore)
{
    TempDir dir;
    // Builds one row of two values and has it repeated. A file of a few hundred bytes of XML thus
    // asks for over two million cells.
    auto rows = [](int count) {
        return odsPackage("<table:table table:name=\"a\"><table:table-row table:number-rows-repeated=\"" +
                          std::to_string(count) +
                          "\"><table:table-cell office:value-type=\"float\" office:value=\"1001\"/>"
                          "<table:table-cell office:value-type=\"float\" office:value=\"9.5\"/></table:table-row></table:table>");
    };
    // The full number of rows is still allowed, and the last copy must hold the same values as the
    // first.
    const Sheet sheet = readBytes(dir, "million.ods", rows(kMaxRows));
    EXPECT_EQ(sheet.rowCount(), kMaxRows);
    EXPECT_EQ(sheet.number(kMaxRows, 2), 9.5);

    try {
        // One row past the limit must refuse the whole file. Cutting it at the last row would lose
        // data without a word.
        readBytes(dir, "too-many.ods", rows(kMaxRows + 1));
        FAIL() << "read more rows than a sheet has";
    } catch (const ReadError &e) {
        EXPECT_EQ(e.reason(), ReadError::Reason::TooLarge);
    }
}

TEST(Ods, TakesTheValueNotTheCommentsShapesOrDisplayedText)
{
    TempDir dir;
    const Sheet sheet = readBytes(dir, "values.ods", odsPackage(
        "<table:table table:name=\"a\">"
        "<table:table-header-rows><table:table-row>"
        "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>nota</text:p></office:annotation>"
        "<text:p>Código<text:s text:c=\"2\"/>do</text:p><text:p>produto</text:p>"
        "<draw:frame><draw:text-box><text:p>forma</text:p></draw:text-box></draw:frame></table:table-cell>"
        "<table:table-cell office:value-type=\"currency\" office:value=\"12.5\"><text:p>R$ 12,50</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.1\"><text:p>10%</text:p></table:table-cell>"
        "</table:table-row></table:table-header-rows>"
        "<table:table-row-group><table:table-row>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT18H00M00S\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/>"
        "<table:table-cell office:value-type=\"string\" office:string-value=\"valor\"><text:p>exibido</text:p></table:table-cell>"
        "</table:table-row></table:table-row-group>"
        "<table:table-row>"
        "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=[.A1]\"/>"
        "<table:table-cell><text:p>sem tipo</text:p></table:table-cell>"
        "</table:table-row></table:table>"
        "<table:table table:name=\"b\"><table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
        "<table:table-cell table:number-columns-repeated=\"9\" office:value-type=\"float\" office:value=\"1\"/></table:table-row></table:table>"));
    // Header rows and row groups only wrap their rows, so each of the three rows counts once. The
    // second table has ten columns and would show in the column count if it were read.
    ASSERT_EQ(sheet.rowCount(), 3);
    ASSERT_EQ(sheet.columnCount(), 3);
    // text:c="2" gives two spaces, and the two paragraphs are joined by a line feed. The comment
    // and the text box inside the cell add nothing.
    EXPECT_EQ(sheet.cell(1, 1).text, "Código  do\nproduto");
    // The amount comes from the stored value, not from the displayed "R$ 12,50". In the same way
    // the percentage next to it is 0.1 and not 10.
    EXPECT_EQ(sheet.number(1, 2), 12.5);
    EXPECT_EQ(sheet.number(1, 3), 0.1);
    // A time is a part of a day: 18 / 24 = 0.75.
    EXPECT_EQ(sheet.number(2, 1), 0.75);
    EXPECT_EQ(sheet.cell(2, 2).kind, CellKind::Boolean);
    EXPECT_EQ(sheet.number(2, 2), 0);
    // A stored string value goes before the paragraph that the cell displays.
    EXPECT_EQ(sheet.cell(2, 3).text, "valor");
    // The cell also stores the value 0. The error type has to win, or a failed formula would pass
    // as a real zero.
    EXPECT_EQ(sheet.cell(3, 1).kind, CellKind::Error);
    EXPECT_EQ(sheet.cell(3, 1).text, "#DIV/0!");
    // The formula has no stored result, so its value is unknown and not empty. Only asking for
    // this cell fails; the rest of the sheet stays readable.
    EXPECT_THROW(sheet.cell(3, 2), ReadError);
    EXPECT_EQ(sheet.cell(3, 3).text, "sem tipo");
}

}  // namespace
}  // namespace korva::spreadsheet

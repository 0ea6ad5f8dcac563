// One table of small workbooks, each showing one way a file can be read
// wrongly: the cells it must give, or the refusal it must end in. The .xls
// workbooks are written record by record, so that each states exactly what a
// producer puts in the file; those that libfreexl reads correctly are also
// read through it, cell by cell, as a second opinion.

#include "spreadsheet/number_text.h"
#include "spreadsheet/sheet.h"
#include "test_files.h"

#include <freexl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korva::spreadsheet {
namespace {

using test::BiffWriter;
using test::TempDir;
using Reason = ReadError::Reason;

// One cell that a file must give. Which fields count depends on the kind: text and error cells are
// compared by their text, the other kinds by their number.
struct Expected {
    const char *address;          // on the sheet, "B2"
    std::optional<CellKind> kind; // nullopt: a value the file does not hold
    // For a text cell this is not compared; expectCell works out the number from the expected
    // text. An empty cell must give the default, 0.
    double number = 0;
    std::string text = {};
};

// How reading must fail. Both parts are checked, so the right reason with a message that does not
// name the place is still a failure.
struct Refusal {
    Reason reason;
    std::string_view mentions;  // a part of the message: the cell, as a rule
};

// One row of the table. Rows are filled by position, so a new field belongs at the end, with a
// default, or every existing row shifts.
struct Case {
    const char *name;
    const char *file;
    // A function and not the bytes themselves, so the table stays cheap to build and both tests
    // can make the file afresh.
    std::function<std::string()> bytes;
    // May stay null only in a row with a refusal, because the test compares a std::string with it.
    const char *usedRange = nullptr;  // "B2:C9"
    std::vector<Expected> cells = {};
    std::optional<Refusal> refusal = {};
    // An .xls that libfreexl reads correctly; `formulaCells` is how many of
    // its cells libfreexl cannot give (it returns every formula as empty).
    bool libfreexlAgrees = false;
    // expectSameAsFreexl adds this to the number of cells libfreexl gives and expects our own
    // count to match.
    int formulaCells = 0;
};

constexpr CellKind kNumber = CellKind::Number;
constexpr CellKind kText = CellKind::Text;
constexpr CellKind kBoolean = CellKind::Boolean;
constexpr CellKind kError = CellKind::Error;
constexpr CellKind kEmpty = CellKind::Empty;

std::string repeated(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Every kind of cell record of an Excel 97 worksheet.
std::string everyBiff8Record()
{
    BiffWriter book;
    book.sheet("Precos");
    // The writer counts rows and columns from zero, so (1, 1) is B2. "Código" appears twice so
    // that two cells carry the same text.
    book.text(1, 1, "Código").text(1, 2, "Valor").text(1, 3, "Código");
    book.number(2, 1, 1001).number(2, 2, 59.9);
    // The flag marks a number stored as hundredths: 4550 is read as 45.5, and 12.5 in the next
    // line as 0.125.
    book.rk(3, 1, BiffWriter::rkInteger(-1002)).rk(3, 2, BiffWriter::rkInteger(4550, true));
    book.rk(4, 1, BiffWriter::rkDouble(0.5)).rk(4, 2, BiffWriter::rkDouble(12.5, true));
    // One record that fills three cells, B6 to D6. D6 is what makes the used range reach column D.
    book.mulRk(5, 1, {BiffWriter::rkInteger(7), BiffWriter::rkInteger(8), BiffWriter::rkDouble(2.5)});
    book.label(6, 1, "Acém").label(6, 2, "Ломтик", true);
    book.boolean(7, 1, true).error(7, 2, 0x07);
    // Formatted cells without data. F9 and the cells of row 10 must not widen the range beyond D.
    book.blank(8, 5).mulBlank(9, 0, 6);
    // From here on the cells are formulas with a stored result, one for each kind of result. These
    // four and the one without its text make up the five formula cells named in the table.
    book.formula(10, 1, 2002).formulaText(10, 2, "12,5");
    book.formulaBoolean(11, 1, false).formulaError(11, 2, 0x2A);
    // The formula announces a text that the file then leaves out. B13 must still count as a used
    // cell, but asking for its value has to fail.
    book.formulaTextWithoutString(12, 1);
    // A second sheet with data in A1. If it were mixed in, the used range would no longer start at
    // B2.
    book.sheet("Outra").number(0, 0, 7);
    return book.file();
}

// Enough distinct texts for the shared-string table to run on through
// several CONTINUE records, texts of one byte and of two bytes a character
// cut in the middle.
std::string sharedStringsOverContinue()
{
    BiffWriter book;
    book.sheet("Textos");
    for (int i = 0; i < 600; ++i) {
        const std::string n = std::to_string(i);
        // The lengths vary from row to row, so the breaks between records fall at many different
        // places within a text. The number makes each text distinct, which keeps the table from
        // shrinking.
        book.text(static_cast<std::uint16_t>(i), 0, "Produto " + n + " " + repeated("x", i % 40));
        // The sign at the end lies outside Latin-1, so these texts need two bytes a character,
        // while those in column A fit in one.
        book.text(static_cast<std::uint16_t>(i), 1, "Peça " + n + " " + repeated("ç", i % 30) + " ₢");
    }
    return book.file();
}

// A workbook of the older format, where text is bytes in the workbook's code page. The given bytes
// go to A1 and the formula's text to A3; the cells around them hold numbers and a boolean that no
// code page can change.
std::string excel95(std::uint16_t codePage, std::string_view bytes, std::string_view formulaText = "ação")
{
    // The 5 selects the older record format; the other builders use the writer's default.
    BiffWriter book(5);
    book.codePage(codePage).sheet("Plan1");
    book.label(0, 0, bytes).number(0, 1, 3.25).rk(1, 0, BiffWriter::rkInteger(42));
    book.formula(1, 1, 84).formulaText(2, 0, formulaText).boolean(2, 1, true);
    return book.file();
}

// One cell in each corner of the largest .xls sheet.
std::string corners()
{
    BiffWriter book;
    // Column index 255 is IV, as 9 * 26 + 22 = 256, and row index 65535 is row 65536.
    book.sheet("Cantos").number(0, 0, 1).number(0, 255, 2).number(65535, 0, 3).number(65535, 255, 4);
    return book.file();
}

// Writes the same cells for either calendar. Only the day itself differs, so a correct reader
// gives the same serial for both, and all the other values show what must stay as it is.
std::string dates(bool from1904)
{
    BiffWriter book;
    if (from1904)
        book.dates1904();
    const std::uint16_t date = book.style("dd/mm/yyyy");
    const std::uint16_t duration = book.style("[h]:mm:ss");
    const std::uint16_t time = book.style("hh:mm");
    const std::uint16_t shortDate = book.builtinStyle(14);
    const std::uint16_t elapsed = book.builtinStyle(46);
    book.sheet("Datas");
    // 1904: 2024-01-15 is 43844; 1900: 45306.
    const double day = from1904 ? 43844 : 45306;
    // The same day as a literal, as a formula result, with a built-in date format, and last
    // without any format. In a 1904 workbook the first three move by 1462 days and the last stays
    // 43844.
    book.number(0, 0, day, date).formula(0, 1, day, date).number(0, 2, day, shortDate).number(0, 3, day);
    // 10.632 days is more than 255 hours. The format shows a duration or a time of day, so the
    // number must not be moved to the other calendar.
    book.number(1, 0, 10.632, duration).number(1, 1, 10.632, time).number(1, 2, 10.632, elapsed);
    book.formula(1, 3, 0.75, time);
    // Before 1 March 1900 the serial and the count of days differ by one:
    // the serial is what the spreadsheet application shows.
    book.number(2, 0, 59, date).number(2, 1, 1, date).number(2, 2, 61, date);
    // In a 1904 workbook row 3 moves like any other date: 59 becomes 59 + 1462 = 1521.
    return book.file();
}

// Lets a table row describe its workbook in one lambda: the function fills a new writer and gets
// the finished file back.
std::string biff8(const std::function<void(BiffWriter &)> &fill)
{
    BiffWriter book;
    fill(book);
    return book.file();
}

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kOfficeRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A relationships part: (id, type, target) each.
std::string relationships(const std::vector<std::array<std::string, 3>> &items)
{
    std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The type is only the last word of the relationship's type, such as "worksheet"; the common
    // prefix is added here. Nothing is escaped, so the parts must be free of XML's special
    // characters.
    for (const auto &[id, type, target] : items)
        xml += "<Relationship Id=\"" + id + "\" Type=\"" + kOfficeRelationships + "/" + type + "\" Target=\"" + target + "\"/>";
    return xml + "</Relationships>";
}

// The one sheet always refers to rId1, so every package that uses this has to give that id to its
// worksheet. The properties go in before the sheets, which is where the date system is set.
std::string workbookXml(std::string_view properties = {})
{
    return "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kOfficeRelationships + "\">" + std::string(properties) +
           "<sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

// The rows are inserted as they are and have to be well-formed XML.
std::string worksheetXml(std::string_view rows)
{
    return "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + std::string(rows) + "</sheetData></worksheet>";
}

// A package that keeps its workbook in a folder of its own, its sheet below
// it and its styles beside it, all found through the relationships.
std::string partsOutsideXl()
{
    // A target is resolved from the folder of the part that names it: "folhas/f1.xml" leads to
    // livro/folhas/f1.xml and "../estilos/e.xml" to estilos/e.xml. B1 gives 45306 only if the date
    // system is read from the moved workbook and the date format from the moved styles.
    test::ZipWriter zip;
    zip.add("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")
        .add("_rels/.rels", relationships({{"rId1", "officeDocument", "/livro/pasta.xml"}}))
        .add("livro/pasta.xml", workbookXml("<workbookPr date1904=\"1\"/>"))
        .add("livro/_rels/pasta.xml.rels",
             relationships({{"rId1", "worksheet", "folhas/f1.xml"}, {"rId2", "sharedStrings", "textos.xml"},
                            {"rId3", "styles", "../estilos/e.xml"}}))
        .add("livro/folhas/f1.xml", worksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                                 "<c r=\"B1\" s=\"1\"><v>43844</v></c></row>"))
        .add("livro/textos.xml", "<sst xmlns=\"" + kMain + "\"><si><t>Picanha</t></si></sst>")
        .add("estilos/e.xml", "<styleSheet xmlns=\"" + kMain + "\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                              "</cellXfs></styleSheet>");
    return zip.bytes();
}

// Both the names in the archive and the targets of the relationships use backslashes. The cell is
// found only if the two are brought to the same form.
std::string backslashNames()
{
    test::ZipWriter zip;
    zip.add("[Content_Types].xml", "<Types/>")
        .add("_rels\\.rels", relationships({{"rId1", "officeDocument", "xl\\workbook.xml"}}))
        .add("xl\\workbook.xml", workbookXml())
        .add("xl\\_rels\\workbook.xml.rels", relationships({{"rId1", "worksheet", "worksheets\\sheet1.xml"}}))
        .add("xl\\worksheets\\sheet1.xml", worksheetXml("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>"));
    return zip.bytes();
}

// The two worksheet names differ only in case, and part names ignore case. One says 1 and the
// other 2, so taking either would be a guess and the package must be refused.
std::string twoPartsOfOneName()
{
    test::ZipWriter zip;
    zip.add("[Content_Types].xml", "<Types/>")
        .add("xl/workbook.xml", workbookXml())
        .add("xl/_rels/workbook.xml.rels", relationships({{"rId1", "worksheet", "worksheets/sheet1.xml"}}))
        .add("xl/worksheets/sheet1.xml", worksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"))
        .add("XL/Worksheets/Sheet1.xml", worksheetXml("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"));
    return zip.bytes();
}

// A 1904 workbook: dates are moved to the 1900 count, durations and times
// (numbers of days) are not.
std::string xlsx1904()
{
    // The styles point to the formats in this order: 1 is [h]:mm:ss, 2 and 3 are the built-in 46
    // and 20, 4 is a date with a time, 5 is mm:ss.0 and 6 is the built-in date 14. In format 5 the
    // mm means minutes and not months, so E1 must stay 0.01, while D1 moves from 43844.5 to
    // 45306.5.
    test::ZipWriter zip;
    zip.add("[Content_Types].xml", "<Types/>")
        .add("xl/workbook.xml", workbookXml("<workbookPr date1904=\"true\"/>"))
        .add("xl/_rels/workbook.xml.rels",
             relationships({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "styles", "styles.xml"}}))
        .add("xl/styles.xml",
             "<styleSheet xmlns=\"" + kMain + "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"[h]:mm:ss\"/>"
             "<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/><numFmt numFmtId=\"166\" formatCode=\"mm:ss.0\"/>"
             "</numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"46\"/><xf numFmtId=\"20\"/>"
             "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>")
        .add("xl/worksheets/sheet1.xml",
             worksheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>10.632</v></c><c r=\"B1\" s=\"2\"><v>10.632</v></c>"
                          "<c r=\"C1\" s=\"3\"><v>0.5</v></c><c r=\"D1\" s=\"4\"><v>43844.5</v></c>"
                          "<c r=\"E1\" s=\"5\"><v>0.01</v></c><c r=\"F1\" s=\"6\"><f>A1</f><v>43844</v></c></row>"));
    return zip.bytes();
}

// The table is built on the first call and then shared by both tests. It holds the functions that
// make the files, so no file is built until a test asks for it.
const std::vector<Case> &cases()
{
    // A row may stop early, and the fields it leaves out take their defaults: no refusal, and no
    // comparison with libfreexl.
    static const std::vector<Case> table = {
        // ---- .xls -----------------------------------------------------------
        {"Excel 97: every cell record", "registros.xls", everyBiff8Record, "B2:D13",
         {{"B2", kText, 0, "Código"}, {"D2", kText, 0, "Código"}, {"B3", kNumber, 1001}, {"C3", kNumber, 59.9},
          {"B4", kNumber, -1002}, {"C4", kNumber, 45.5}, {"B5", kNumber, 0.5}, {"C5", kNumber, 0.125},
          {"B6", kNumber, 7}, {"C6", kNumber, 8}, {"D6", kNumber, 2.5}, {"B7", kText, 0, "Acém"},
          {"C7", kText, 0, "Ломтик"}, {"B8", kBoolean, 1}, {"C8", kError, 0, "#DIV/0!"}, {"F9", kEmpty},
          {"B11", kNumber, 2002}, {"C11", kText, 12.5, "12,5"}, {"B12", kBoolean, 0}, {"C12", kError, 0, "#N/A"},
          {"B13", std::nullopt}},
         std::nullopt, true, 5},
        {"Excel 97: shared strings over CONTINUE records", "textos.xls", sharedStringsOverContinue, "A1:B600",
         {{"A1", kText, 0, "Produto 0 "}, {"B1", kText, 0, "Peça 0  ₢"},
          {"A300", kText, 0, "Produto 299 " + std::string(19, 'x')}, {"B599", kText, 0, "Peça 598 " + repeated("ç", 28) + " ₢"},
          {"A600", kText, 0, "Produto 599 " + std::string(39, 'x')}, {"B600", kText, 0, "Peça 599 " + repeated("ç", 29) + " ₢"}},
         std::nullopt, true},
        {"Excel 95, Western code page", "excel95.xls", [] { return excel95(1252, "Pre\xE7o \x80"); }, "A1:B3",
         {{"A1", kText, 0, "Preço €"}, {"B1", kNumber, 3.25}, {"A2", kNumber, 42}, {"B2", kNumber, 84},
          {"A3", kText, 0, "ação"}, {"B3", kBoolean, 1}},
         std::nullopt, true, 2},
        {"Excel 95, DOS code page 850", "dos.xls", [] { return excel95(850, "Pre\x87o"); }, "A1:B3",
         {{"A1", kText, 0, "Preço"}}},
        {"Excel 95, Cyrillic code page", "cirilico.xls", [] { return excel95(1251, "\xD6\xE5\xED\xE0"); }, "A1:B3",
         {{"A1", kText, 0, "Цена"}}},
        {"Excel 95, a code page we do not know", "japones.xls", [] { return excel95(932, "\x89\xBF\x8A\x69"); },
         nullptr, {}, Refusal{Reason::Unsupported, "932"}},
        {"Excel 95, ASCII text under any code page", "ascii.xls", [] { return excel95(932, "Preco", "acao"); }, "A1:B3",
         {{"A1", kText, 0, "Preco"}}},
        {"sparse sheet: one cell in each corner", "cantos.xls", corners, "A1:IV65536",
         {{"A1", kNumber, 1}, {"IV1", kNumber, 2}, {"A65536", kNumber, 3}, {"IV65536", kNumber, 4}, {"B2", kEmpty}},
         std::nullopt, true},
        {"workbook stream named in capitals", "maiusculas.xls",
         [] {
             // Takes the bare workbook stream, so that it can be put in a container under another
             // name than the usual one.
             BiffWriter book;
             book.sheet("a").number(0, 0, 5);
             return test::compoundFile({{"WORKBOOK", book.stream()}});
         },
         "A1:A1", {{"A1", kNumber, 5}}},
        {"a chart sheet first, and a chart drawn inside the worksheet", "graficos.xls",
         [] {
             return biff8([](BiffWriter &book) {
                 // The chart sheet comes first and holds a 99 in A1. Reading it as a worksheet
                 // would give 99 where 1 is expected.
                 book.sheet("Grafico", 2).number(0, 0, 99);
                 book.sheet("Dados").number(0, 0, 1);
                 // An embedded chart is a substream with cell-like records of its own.
                 book.record(0x0809, std::string("\x00\x06\x20\x00", 4) + std::string(12, '\0'));
                 // The length is given because the bytes contain zeros, which would otherwise end
                 // the string.
                 std::string number("\x05\x00\x05\x00\x00\x00", 6);
                 double v = 99;
                 // Adds the double as its eight bytes in memory, which is the order the file uses
                 // on a little-endian host.
                 number.append(reinterpret_cast<const char *>(&v), 8);
                 // The second record ends the embedded chart and not the worksheet. A reader that
                 // stopped here would lose A2, and one that ignored the nesting would take the 99
                 // as a cell.
                 book.record(0x0203, number).record(0x000A, "");
                 // Written after the chart, so A2 shows that reading goes on where the worksheet
                 // resumes.
                 book.number(1, 0, 2);
             });
         },
         "A1:A2", {{"A1", kNumber, 1}, {"A2", kNumber, 2}}},
        {"formula results written by another program", "gerada.xls",
         [] { return biff8([](BiffWriter &book) { book.withoutRecalcId().formula(0, 0, 0).number(0, 1, 1); }); },
         "A1:B1", {{"A1", std::nullopt}, {"B1", kNumber, 1}}},
        {"1900 dates: serials before March 1900, times over a day", "datas1900.xls", [] { return dates(false); },
         "A1:D3",
         {{"A1", kNumber, 45306}, {"B1", kNumber, 45306}, {"C1", kNumber, 45306}, {"A2", kNumber, 10.632},
          {"B2", kNumber, 10.632}, {"C2", kNumber, 10.632}, {"A3", kNumber, 59}, {"B3", kNumber, 1}, {"C3", kNumber, 61}}},
        {"1904 dates: literal and formula dates moved, durations and times not", "datas1904.xls",
         [] { return dates(true); }, "A1:D3",
         {{"A1", kNumber, 45306}, {"B1", kNumber, 45306}, {"C1", kNumber, 45306}, {"D1", kNumber, 43844},
          {"A2", kNumber, 10.632}, {"B2", kNumber, 10.632}, {"C2", kNumber, 10.632}, {"D2", kNumber, 0.75},
          {"A3", kNumber, 59 + 1462}}},
        {"a cell written twice", "duas-vezes.xls",
         [] { return biff8([](BiffWriter &book) { book.number(0, 0, 1).number(2, 1, 1).number(2, 1, 2); }); },
         nullptr, {}, Refusal{Reason::Corrupt, "B3"}},
        {"a shared string the table does not have", "sem-texto.xls",
         [] {
             return biff8([](BiffWriter &book) {
                 // Puts a single string in the table, so index 0 is the only valid one.
                 book.text(0, 0, "a");
                 // A hand-written cell in A2 that asks for shared string 5.
                 book.record(0x00FD, std::string("\x01\x00\x00\x00\x00\x00\x05\x00\x00\x00", 10));
             });
         },
         nullptr, {}, Refusal{Reason::Corrupt, "texto compartilhado"}},
        {"only a chart sheet", "so-grafico.xls",
         [] { return biff8([](BiffWriter &book) { book.sheet("Grafico", 2).number(0, 0, 1); }); }, nullptr, {},
         Refusal{Reason::NotAWorkbook, "nenhuma planilha"}},
        {"a worksheet that starts past the stream's end", "fora.xls",
         [] {
             BiffWriter book;
             book.sheet("a").number(0, 0, 1);
             std::string stream = book.stream();
             // Finds the first record that describes a sheet. Its four-byte header is followed by
             // the position of the sheet in the stream, lowest byte first.
             const std::size_t sheetRecord = stream.find(std::string("\x85\x00", 2));
             // Byte 7 of the record is the highest byte of that position, so the sheet now seems
             // to start more than two thousand million bytes into the stream.
             stream[sheetRecord + 7] = '\x7F';
             return test::compoundFile({{"Workbook", stream}});
         },
         nullptr, {}, Refusal{Reason::Corrupt, "danificad"}},
        // ---- .xlsx packages ----------------------------------------------------
        {"parts outside xl/, found through the relationships", "fora-de-xl.xlsx", partsOutsideXl, "A1:B1",
         {{"A1", kText, 0, "Picanha"}, {"B1", kNumber, 45306}}},
        {"part names written with backslashes", "barras.xlsx", backslashNames, "A1:A1", {{"A1", kNumber, 7}}},
        {"two parts of one name", "duas-partes.xlsx", twoPartsOfOneName, nullptr, {},
         Refusal{Reason::Corrupt, "xl/worksheets/sheet1.xml"}},
        {"1904 dates moved, durations and times kept", "datas1904.xlsx", xlsx1904, "A1:F1",
         {{"A1", kNumber, 10.632}, {"B1", kNumber, 10.632}, {"C1", kNumber, 0.5}, {"D1", kNumber, 45306.5},
          {"E1", kNumber, 0.01}, {"F1", kNumber, 45306}}},
        // ---- values that would be read wrongly without a word -----------------
        {".xlsx cell with two values", "dois-valores.xlsx",
         [] { return test::xlsxPackage(worksheetXml("<row r=\"2\"><c r=\"B2\"><v>1</v><v>2</v></c></row>")); }, nullptr,
         {}, Refusal{Reason::Corrupt, "B2"}},
        {".xlsx cell reference given twice", "repetida.xlsx",
         [] {
             // The cell in row 2 calls itself C1, a place that row 1 has already filled with 5.
             // Neither value can be preferred, so the error has to name C1.
             return test::xlsxPackage(worksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>5</v></c></row>"
                                                   "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"C1\"><v>9</v></c></row>"));
         },
         nullptr, {}, Refusal{Reason::Corrupt, "C1"}},
        {".ods cell repeated a negative number of times", "negativa.ods",
         [] {
             // A negative repeat could move the column backwards and let the next value land on an
             // earlier cell. The message has to name B1, where the repeated cell starts.
             return test::odsPackage("<table:table><table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
                                     "<table:table-cell table:number-columns-repeated=\"-3\" office:value-type=\"float\" office:value=\"2\"/>"
                                     "<table:table-cell office:value-type=\"float\" office:value=\"3\"/></table:table-row></table:table>");
         },
         nullptr, {}, Refusal{Reason::Corrupt, "B1"}},
        {".ods row repeated a negative number of times", "linhas-negativas.ods",
         [] {
             // The same for rows: the error names the row at which the bad repeat stands, as there
             // is no single cell to blame.
             return test::odsPackage("<table:table><table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
                                     "</table:table-row><table:table-row table:number-rows-repeated=\"-2\">"
                                     "<table:table-cell office:value-type=\"float\" office:value=\"2\"/></table:table-row></table:table>");
         },
         nullptr, {}, Refusal{Reason::Corrupt, "linha 2"}},
    };
    return table;
}

// "B3" into 1-based row and column.
std::pair<int, int> parseAddress(std::string_view address)
{
    // The letters are digits in base 26 with A as 1, so "IV" is 9 * 26 + 22 = 256. Nothing is
    // validated: the address must be capital letters followed by digits, as the table writes them.
    int column = 0, row = 0;
    std::size_t i = 0;
    for (; i < address.size() && address[i] >= 'A' && address[i] <= 'Z'; ++i)
        column = column * 26 + (address[i] - 'A' + 1);
    for (; i < address.size(); ++i)
        row = row * 10 + (address[i] - '0');
    return {row, column};
}

// Gives the range in the form the table uses, such as "B2:D13". A sheet without rows has no corner
// to name, so it gives an empty string.
std::string usedRange(const Sheet &sheet)
{
    if (sheet.rowCount() == 0)
        return "";
    return sheet.address(1, 1) + ":" + sheet.address(sheet.rowCount(), sheet.columnCount());
}

// Turns a position on the sheet into one within the used range. With a range that starts at B2, F9
// becomes row 8 and column 5. Positions outside the range are passed on as well, since Sheet
// answers them with an empty cell.
Cell cellAt(const Sheet &sheet, int row, int column)
{
    return sheet.cell(row - sheet.firstRow() + 1, column - sheet.firstColumn() + 1);
}

void expectCell(const Sheet &sheet, const Expected &expected)
{
    SCOPED_TRACE(expected.address);
    const auto [row, column] = parseAddress(expected.address);
    // The file itself has been read by now; the error has to come from asking for this one cell,
    // and its message must name the address.
    if (!expected.kind) {
        try {
            cellAt(sheet, row, column);
            ADD_FAILURE() << "a value the file does not hold was read";
        } catch (const ReadError &e) {
            EXPECT_EQ(e.reason(), Reason::UnknownValue);
            EXPECT_NE(std::string(e.what()).find(expected.address), std::string::npos) << e.what();
        }
        return;
    }
    const Cell cell = cellAt(sheet, row, column);
    EXPECT_EQ(cell.kind, *expected.kind);
    // Errors are compared by their text too, such as "#N/A", because the number field of the table
    // row is not set for them.
    if (cell.kind == CellKind::Text || cell.kind == CellKind::Error) {
        EXPECT_EQ(cell.text, expected.text);
        // A text cell that looks like a number also has to offer that number: "12,5" must give
        // 12.5. For a text that is no number nothing is claimed about the field.
        if (std::optional<double> n = parseNumber(expected.text)) {
            EXPECT_DOUBLE_EQ(cell.number, *n);
        }
    } else {
        // Covers booleans, which count as 1 or 0, and empty cells, which must give 0.
        EXPECT_DOUBLE_EQ(cell.number, expected.number);
    }
}

TEST(ReadingCases, EachFileGivesItsCellsOrItsRefusal)
{
    TempDir dir;
    for (const Case &c : cases()) {
        // Puts the name of the row in every failure message below, since all the files go through
        // the same checks.
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.file, c.bytes());
        // In a row with a refusal the range and the cells are not looked at. The error has to come
        // from reading the file, not from a cell asked for later.
        if (c.refusal) {
            try {
                const Sheet sheet = readFirstSheet(path);
                ADD_FAILURE() << "read " << usedRange(sheet);
            } catch (const ReadError &e) {
                EXPECT_EQ(e.reason(), c.refusal->reason) << e.what();
                // Looks for a part of the message only, so its wording may change as long as it
                // still names the cell, part or code page.
                EXPECT_NE(std::string(e.what()).find(c.refusal->mentions), std::string::npos) << e.what();
            }
            continue;
        }
        // An unexpected error is reported as a failure of this file, and the loop goes on with the
        // next one.
        try {
            const Sheet sheet = readFirstSheet(path);
            EXPECT_EQ(usedRange(sheet), c.usedRange);
            for (const Expected &expected : c.cells)
                expectCell(sheet, expected);
        } catch (const ReadError &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// ---- libfreexl as a second opinion ---------------------------------------------

struct FreexlCell {
    int row, column;  // 1-based on the sheet
    // A text in here points into the deque that readWithFreexl fills, so that deque has to live as
    // long as the cells.
    FreeXL_CellValue value;
};

// Every cell that libfreexl gives a value, or nullopt when it cannot read the file.
std::optional<std::vector<FreexlCell>> readWithFreexl(const std::string &path, std::deque<std::string> &texts)
{
    const void *handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK || freexl_select_active_worksheet(handle, 0) != FREEXL_OK) {
        freexl_close(handle);
        return std::nullopt;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    freexl_worksheet_dimensions(handle, &rows, &columns);
    std::vector<FreexlCell> cells;
    texts.clear();
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            // Formula cells come back without a value and are dropped here, which is why the
            // caller needs to know how many there are.
            if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK || value.type == FREEXL_CELL_NULL)
                continue;
            // Dates and times are handed over as text too, so they need the same copy as real
            // texts.
            if (value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT || value.type == FREEXL_CELL_DATE ||
                value.type == FREEXL_CELL_DATETIME || value.type == FREEXL_CELL_TIME) {
                // The library's text belongs to the open handle, which is closed below, so it has
                // to be copied. A deque keeps its elements in place when it grows; in a vector a
                // short string would move and leave the earlier pointers dangling.
                texts.emplace_back(value.value.text_value ? value.value.text_value : "");
                value.value.text_value = texts.back().c_str();
            }
            // libfreexl counts rows and columns from zero, while the addresses on the sheet count
            // from one.
            cells.push_back({static_cast<int>(r) + 1, c + 1, value});
        }
    }
    freexl_close(handle);
    return cells;
}

// Compares in both directions. The count finds cells that only one of the two readers sees, and
// the loop then checks each value that libfreexl gives against ours.
void expectSameAsFreexl(const std::string &path, int formulaCells)
{
    const Sheet sheet = readFirstSheet(path);
    std::deque<std::string> texts;  // keeps the texts where the cells point
    const std::optional<std::vector<FreexlCell>> theirs = readWithFreexl(path, texts);
    // Has to end the function here, because the lines below dereference the result.
    ASSERT_TRUE(theirs) << "libfreexl does not read it";
    int ours = 0;
    for (int r = 1; r <= sheet.rowCount(); ++r)
        for (int c = 1; c <= sheet.columnCount(); ++c)
            try {
                ours += sheet.cell(r, c).kind != CellKind::Empty;
            } catch (const ReadError &) {
                // A cell whose value is unknown still exists. It is one of the formula cells that
                // the caller counted, so leaving it out would upset the sum.
                ++ours;
            }
    EXPECT_EQ(ours, static_cast<int>(theirs->size()) + formulaCells);
    for (const FreexlCell &their : *theirs) {
        // Names the cell in each failure, as the loop itself only knows numbers.
        SCOPED_TRACE(cellAddress(their.row, their.column));
        const Cell cell = cellAt(sheet, their.row, their.column);
        const FreeXL_CellValue &v = their.value;
        switch (v.type) {
        case FREEXL_CELL_INT:  // booleans and errors too
            // Error cells are skipped because libfreexl gives a bare integer for them, which does
            // not say what our text does. Booleans are compared as 1 or 0.
            if (cell.kind != CellKind::Error) {
                EXPECT_EQ(cell.number, v.value.int_value);
            }
            break;
        case FREEXL_CELL_DOUBLE:
            EXPECT_EQ(cell.kind, CellKind::Number);
            // Exact on purpose: both readers start from the same stored number, so any difference
            // is a mistake in decoding it.
            EXPECT_EQ(cell.number, v.value.double_value);
            break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            EXPECT_EQ(cell.kind, CellKind::Text);
            EXPECT_EQ(cell.text, v.value.text_value);
            break;
        default: {  // dates, given as text
            // A time alone has no date in its text and gives only the part of a day; the other two
            // forms start with a date.
            std::optional<double> serial = v.type == FREEXL_CELL_TIME ? serialFromTime(v.value.text_value)
                                                                        : serialFromIsoDateTime(v.value.text_value);
            ASSERT_TRUE(serial) << v.value.text_value;
            // The text is given in whole seconds, so it may be half a second off, about 0.000006
            // of a day. The tolerance is a little under one second.
            EXPECT_NEAR(cell.number, *serial, 1e-5);
        }
        }
    }
}

TEST(ReadingCases, XlsReadsAsLibfreexlWhereLibfreexlIsRight)
{
    TempDir dir;
    // The folder comes from the build as a macro. These files were saved by other programs, so
    // they do not depend on our own writer being right.
    const std::string fixtures = KORVA_SPREADSHEET_FIXTURES;
    // LibreOffice writes TRUE as a formula as well.
    for (const auto &[fixture, formulas] : {std::pair{"cases_libreoffice.xls", 4}, std::pair{"cases_xlwt.xls", 3}}) {
        SCOPED_TRACE(fixture);
        // The number beside each file is how many formula cells it has. It must be changed
        // together with the file, or the cell count no longer adds up.
        expectSameAsFreexl(fixtures + "/" + fixture, formulas);
    }
    for (const Case &c : cases()) {
        // Rows that expect a refusal leave this false, as there is nothing to compare. The others
        // without it hold something that libfreexl does not give correctly or have not been marked
        // as compared.
        if (!c.libfreexlAgrees)
            continue;
        SCOPED_TRACE(c.name);
        expectSameAsFreexl(dir.write(c.file, c.bytes()), c.formulaCells);
    }
}

}  // namespace
}  // namespace korva::spreadsheet

// Delimited text in the dialects that spreadsheet applications and ERP
// exports write.

#include "spreadsheet/sheet.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace korva::spreadsheet {
namespace {

using test::TempDir;

// Splits each UTF-16 code unit by shifting, low byte first, so the result is the same whatever the
// host's byte order: U+00F3 becomes F3 00. The FF FE mark in front is what tells a reader the
// encoding and the byte order.
std::string utf16le(std::u16string_view text)
{
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

TEST(Csv, ReadsEveryDialectAsTheSameRows)
{
    struct Dialect {
        const char *name;
        std::string bytes;
    };
    // The same three rows: title, a price with decimal comma in text, a code.
    const Dialect dialects[] = {
        {"semicolon, Windows-1252, CRLF", "C\xF3" "digo;Descri\xE7\xE3o;Valor\r\n1001;Picanha;59,90\r\n1002;Alcatra;45\r\n"},
        {"comma, UTF-8 with BOM, quotes", "\xEF\xBB\xBF" "Código,Descrição,Valor\n1001,\"Picanha, \"\"extra\"\"\",\"59,90\"\n1002,Alcatra,45\n"},
        {"tab, UTF-16", utf16le(u"Código\tDescrição\tValor\r\n1001\tPicanha\t59,90\r\n1002\tAlcatra\t45\r\n")},
        {"sep= line", "sep=,\nCódigo,Descrição,Valor\n1001,Picanha,\"59,90\"\n1002,Alcatra,45"},
        {"CR line ends", "Código;Descrição;Valor\r1001;Picanha;59,90\r1002;Alcatra;45\r"},
    };
    TempDir dir;
    for (const Dialect &d : dialects) {
        SCOPED_TRACE(d.name);
        // The file name is the same for every dialect, so only the bytes can tell the reader the
        // encoding, the separator and the line ends.
        const Sheet sheet = readFirstSheet(dir.write("precos.csv", d.bytes));
        ASSERT_EQ(sheet.rowCount(), 3);
        ASSERT_EQ(sheet.columnCount(), 3);
        EXPECT_EQ(sheet.cell(1, 1).text, "Código");
        EXPECT_EQ(sheet.cell(1, 2).text, "Descrição");
        EXPECT_EQ(sheet.number(2, 1), 1001);
        // The field is the text 59,90 in every dialect. The comparison is exact, so it has to
        // become the same double as the literal.
        EXPECT_EQ(sheet.number(2, 3), 59.9);
        EXPECT_EQ(sheet.number(3, 1), 1002);
        EXPECT_EQ(sheet.number(3, 3), 45);
        EXPECT_FALSE(sheet.cell(3, 2).numeric);
    }
    // Only this dialect has a separator and doubled quotes inside a field, so its description is
    // checked apart from the loop.
    const Sheet quoted = readFirstSheet(dir.write("q.csv", dialects[1].bytes));
    EXPECT_EQ(quoted.cell(2, 2).text, "Picanha, \"extra\"");
}

TEST(Csv, KeepsBlankLinesAndEmptyFieldsInTheNumbering)
{
    TempDir dir;
    const Sheet sheet = readFirstSheet(dir.write("gaps.csv", "\n;Código;;Valor\n\n;1001;;7,5\n;;;\n\n"));
    EXPECT_EQ(sheet.address(1, 1), "B2");
    ASSERT_EQ(sheet.rowCount(), 3);
    ASSERT_EQ(sheet.columnCount(), 3);
    EXPECT_EQ(sheet.cell(2, 1).kind, CellKind::Empty);
    EXPECT_EQ(sheet.number(3, 1), 1001);
    EXPECT_EQ(sheet.number(3, 3), 7.5);
}

TEST(Csv, AQuoteThatNeverClosesIsAnError)
{
    TempDir dir;
    // The second text closes its quote after ab, but a third quote follows and stays open.
    for (const char *text : {"a;b\n1;\"abc", "a;b\n1;\"ab\"c\"d"}) {
        SCOPED_TRACE(text);
        try {
            const Sheet sheet = readFirstSheet(dir.write("open.csv", text));
            // ADD_FAILURE does not leave the test, so the other text is still tried.
            ADD_FAILURE() << "read " << sheet.rowCount() << " rows";
        } catch (const ReadError &e) {
            EXPECT_EQ(e.reason(), ReadError::Reason::Corrupt);
        }
    }
}

}  // namespace
}  // namespace korva::spreadsheet

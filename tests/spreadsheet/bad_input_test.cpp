// Files that are no readable workbook: each gives a ReadError that names the
// file and the reason, never a crash, a hang or made-up rows.

#include "spreadsheet/sheet.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace korva::spreadsheet {
namespace {

using test::compoundFile;
using test::odsPackage;
using test::readBinary;
using test::TempDir;
using test::xlsxPackage;
using test::ZipWriter;
using Reason = ReadError::Reason;

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kFixtures = KORVA_SPREADSHEET_FIXTURES;

std::string sheetXml(const std::string &rows)
{
    return "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// Fills A1 to A200 with seven times the row number, so row 100 holds 700, the value the checksum
// case looks for. Two hundred rows also give the cases that damage or misstate the part enough
// data to work on.
std::string someRows()
{
    std::string rows;
    for (int r = 1; r <= 200; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r * 7) + "</v></c></row>";
    return rows;
}

// A package whose sheet part is given as raw zip options.
std::string xlsxWithSheetEntry(const std::string &sheet, ZipWriter::Options options)
{
    // Only the sheet part takes the options; the other three are added the normal way, so the
    // oddity is confined to the sheet.
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    ZipWriter zip;
    zip.add("[Content_Types].xml", "<Types/>")
        .add("xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + rels +
                                "\"><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        .add("xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" + rels + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>")
        .add("xl/worksheets/sheet1.xml", sheet, options);
    return zip.bytes();
}

// A BIFF8 workbook stream that starts like Excel's and is encrypted.
std::string biffWithFilePass()
{
    std::string s;
    // Each record is a two-byte type and a two-byte length, low byte first, then the data: type
    // 0x0809 with 16 bytes of data starts 09 08 10 00. The length field has no room for more than
    // 65535 bytes.
    auto record = [&](std::uint16_t type, std::string data) {
        s += static_cast<char>(type & 0xFF);
        s += static_cast<char>(type >> 8);
        s += static_cast<char>(data.size() & 0xFF);
        s += static_cast<char>(data.size() >> 8);
        s += data;
    };
    // The explicit length is needed because the literal holds a zero byte, at which a plain
    // conversion would stop. Four bytes and twelve zeros give 16.
    record(0x0809, std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0'));
    record(0x002F, std::string("\x01\x00\x01\x00\x01\x00", 6) + std::string(48, '\x5A'));  // RC4
    record(0x000A, "");
    return s;
}

// One bad input: the label shown on failure, the name to save it under, the bytes and the reason
// expected. The bytes come from a function, so the large ones exist only while their own case
// runs.
struct BadFile {
    const char *name;
    const char *file;
    std::function<std::string()> bytes;
    Reason reason;
};

const std::vector<BadFile> &badFiles()
{
    static const std::vector<BadFile> files = {
        {"empty file", "vazio.xlsx", [] { return std::string(); }, Reason::NotAWorkbook},
        {"binary that is no workbook", "foto.xls", [] { return std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16); }, Reason::NotAWorkbook},
        {"PDF", "precos.xlsx", [] { return std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"); }, Reason::NotAWorkbook},
        {"HTML saved as .xls", "export.xls", [] { return std::string("<html><body><table><tr><td>1</td></tr></table></body></html>"); }, Reason::Unsupported},
        {"XML spreadsheet 2003", "export.xls",
         [] { return std::string("<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>"); },
         Reason::Unsupported},
        {"Excel 4.0 workbook", "antiga.xls", [] { return std::string("\x09\x04\x06\x00\x00\x00\x10\x00", 8) + std::string(64, '\0'); }, Reason::Unsupported},
        {"zip of other files", "planilha.xlsx", [] { return ZipWriter().add("leia-me.txt", "oi").bytes(); }, Reason::NotAWorkbook},
        {"word document", "precos.xlsx",
         [] { return ZipWriter().add("[Content_Types].xml", "<Types/>").add("word/document.xml", "<w:document/>").bytes(); },
         Reason::NotAWorkbook},
        {"text document", "precos.ods",
         [] { return ZipWriter().add("mimetype", "application/vnd.oasis.opendocument.text", ZipWriter::stored()).bytes(); },
         Reason::NotAWorkbook},
        {"binary workbook (.xlsb)", "precos.xlsx",
         [] { return ZipWriter().add("[Content_Types].xml", "<Types/>").add("xl/workbook.bin", "\x83\x01").bytes(); },
         Reason::Unsupported},
        {"truncated .xlsx", "cortada.xlsx",
         [] {
             // A zip keeps its directory of parts at the end, so the first half starts like a
             // workbook but has lost the list.
             std::string whole = readBinary(kFixtures + "/cases_libreoffice.xlsx");
             return whole.substr(0, whole.size() / 2);
         },
         Reason::Corrupt},
        {"damaged deflate data", "danificada.xlsx",
         [] {
             std::string bytes = xlsxPackage(sheetXml(someRows()));
             // The part name is 24 characters long, so data is the offset just past it. The 40
             // bytes from 20 further on are XORed with a value other than zero, which changes
             // every one of them.
             std::size_t data = bytes.find("xl/worksheets/sheet1.xml") + 24;
             for (std::size_t i = data + 20; i < data + 60; ++i)
                 bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
             return bytes;
         },
         Reason::Corrupt},
        {"stored part that fails its checksum", "crc.xlsx",
         [] {
             std::string bytes = xlsxWithSheetEntry(sheetXml(someRows()), ZipWriter::stored());
             // Stored, not deflated, the XML can be found and altered in place. Row 100 turns from
             // 700 into 900, still well-formed and of the same length, so only the checksum gives
             // the change away.
             bytes[bytes.find("<v>700</v>") + 3] = '9';
             return bytes;
         },
         Reason::Corrupt},
        {"workbook without sheets", "sem-planilhas.xlsx",
         [] {
             return ZipWriter().add("[Content_Types].xml", "<Types/>")
                 .add("xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\"><sheets/></workbook>").bytes();
         },
         Reason::NotAWorkbook},
        {"sheet part missing", "incompleta.xlsx",
         [] {
             // The new digit keeps the name the same length, so no offset in the zip moves. The
             // search can restart from the same place because the renamed spot no longer matches.
             std::string bytes = xlsxPackage(sheetXml(someRows()));
             // Renames the part in the local header and the central directory.
             for (std::size_t at = bytes.find("sheet1.xml"); at != std::string::npos; at = bytes.find("sheet1.xml", at))
                 bytes[at + 5] = '9';
             return bytes;
         },
         Reason::Corrupt},
        {"malformed sheet XML", "xml.xlsx", [] { return xlsxPackage("<worksheet><sheetData><row><c>"); }, Reason::Corrupt},
        {"invalid cell reference", "ref.xlsx", [] { return xlsxPackage(sheetXml("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")); }, Reason::Corrupt},
        {"entity expansion", "lol.xlsx",
         [] {
             // Each level repeats the one below ten times: a is 10 characters, b 100 and c 1000.
             // That is too little to strain memory, so the error expected is about the entities
             // themselves and not about size.
             return xlsxPackage("<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                                "<worksheet xmlns=\"" + kMain + "\"><sheetData><row><c t=\"inlineStr\"><is><t>&c;</t></is></c></row></sheetData></worksheet>");
         },
         Reason::Corrupt},
        {"part that declares 2 GB", "bomba.xlsx",
         [] { return xlsxWithSheetEntry(sheetXml(someRows()), ZipWriter::declaring(0x80000000u)); }, Reason::TooLarge},
        {"part larger than it declares", "mente.xlsx",
         [] { return xlsxWithSheetEntry(sheetXml(someRows()), ZipWriter::declaring(100)); }, Reason::Corrupt},
        {"tag of megabytes", "tag.xlsx",
         [] { return xlsxPackage(sheetXml("<row r=\"1\"><c r=\"A1\" x=\"" + std::string(20 << 20, 'a') + "\"><v>1</v></c></row>")); },
         Reason::TooLarge},
        {"repeats standing for 17 million cells", "repeticoes.ods",
         [] {
             // 1025 rows of 16384 cells come to 16,793,600, one row more than 2 to the 24th, from
             // a few short tags. The size of the file says nothing here; only the repeat counts
             // do.
             return odsPackage("<table:table><table:table-row table:number-rows-repeated=\"1025\">"
                               "<table:table-cell table:number-columns-repeated=\"16384\" office:value-type=\"float\" office:value=\"1\"/>"
                               "</table:table-row></table:table>");
         },
         Reason::TooLarge},
        {"password-protected .xlsx", "senha.xlsx",
         [] { return compoundFile({{"EncryptionInfo", std::string(200, '\1')}, {"EncryptedPackage", std::string(5000, '\2')}}); },
         Reason::Encrypted},
        {"password-protected .ods saved by LibreOffice", "senha.ods",
         [] { return readBinary(kFixtures + "/protected_libreoffice.ods"); }, Reason::Encrypted},
        {"password-protected .xls saved by LibreOffice", "senha.xls",
         [] { return readBinary(kFixtures + "/protected_libreoffice.xls"); }, Reason::Encrypted},
        {"zip with an encrypted part", "zipcrypto.xlsx",
         [] { return xlsxWithSheetEntry(sheetXml(someRows()), ZipWriter::withEncryptedFlag()); }, Reason::Encrypted},
        {"Office document that is no workbook", "precos.xls", [] { return compoundFile({{"WordDocument", "x"}}); }, Reason::NotAWorkbook},
        {"compound file whose chain loops", "laco.xls",
         [] {
             std::string bytes = compoundFile({{"Workbook", biffWithFilePass()}});
             // The sector table begins after the 512-byte header with four bytes for each sector,
             // so the entry of sector 3 is at 524. Pointing it at itself makes a chain that has no
             // end; the stream inside is an encrypted one, yet the loop has to be what is
             // reported.
             bytes[512 + 4 * 3] = 3;  // sector 3 follows itself
             bytes[512 + 4 * 3 + 1] = bytes[512 + 4 * 3 + 2] = bytes[512 + 4 * 3 + 3] = 0;
             return bytes;
         },
         Reason::Corrupt},
        {"truncated .xls", "cortada.xls",
         [] {
             // Two thirds of the file keeps its header, so it is still known as a workbook and
             // reported as corrupt, not as a foreign file.
             std::string whole = readBinary(kFixtures + "/cases_libreoffice.xls");
             return whole.substr(0, whole.size() * 2 / 3);
         },
         Reason::Corrupt},
    };
    return files;
}

// Passes only if reading throws a ReadError with this reason, the path as given, the path in
// quotes inside the message and a detail that is not empty. Another exception type is not caught
// here and fails the test in GoogleTest.
void expectReadError(const std::string &path, Reason reason)
{
    const auto start = std::chrono::steady_clock::now();
    try {
        const Sheet sheet = readFirstSheet(path);
        ADD_FAILURE() << "read " << sheet.rowCount() << " rows";
    } catch (const ReadError &e) {
        EXPECT_EQ(e.reason(), reason) << e.what();
        EXPECT_EQ(e.path(), path);
        EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
        EXPECT_FALSE(e.detail().empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(BadInput, EachGivesAnErrorNamingTheFileAndTheReason)
{
    TempDir dir;
    for (const BadFile &bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        // Several cases share a file name, such as export.xls, so each is read before the next one
        // is written.
        expectReadError(dir.write(bad.file, bad.bytes()), bad.reason);
    }
}

// Inputs that once crashed a reader (or a library it used), kept where the
// fuzz script replays them; under the sanitizers a memory fault fails here.
TEST(BadInput, FuzzFindingsEndInASheetOrAReadError)
{
    const std::filesystem::path findings = KORVA_FUZZ_FINDINGS;
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(findings)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        // Either outcome is fine here. Cells are read as well because cell can throw by itself,
        // and the inner catch lets one bad cell pass without skipping the rest; stopping at 64
        // rows by 16 columns keeps a huge sheet from taking long.
        try {
            const Sheet sheet = readFirstSheet(entry.path().string());
            for (int r = 1; r <= sheet.rowCount() && r <= 64; ++r)
                for (int c = 1; c <= sheet.columnCount() && c <= 16; ++c)
                    try {
                        (void)sheet.cell(r, c).display();
                    } catch (const ReadError &) {
                    }
        } catch (const ReadError &e) {
            EXPECT_FALSE(e.detail().empty());
        }
    }
    // An empty folder would otherwise pass without testing anything.
    EXPECT_GT(files, 0) << "no findings in " << findings;
}

TEST(BadInput, AMissingFileOrAFolderIsNamedAsSuch)
{
    TempDir dir;
    expectReadError(dir.path("nao-existe.xlsx"), Reason::FileNotFound);
    expectReadError(dir.path(""), Reason::CannotOpen);
}

}  // namespace
}  // namespace korva::spreadsheet

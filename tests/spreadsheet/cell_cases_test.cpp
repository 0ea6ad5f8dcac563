// The same workbook of cell cases as each producer writes it: readers fail on
// some producers' files, not on others'.

#include "spreadsheet/sheet.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace korva::spreadsheet {
namespace {

using test::TempDir;

// The first two are written while the test runs; the other four are files kept among the fixtures.
enum class Producer { Libxlsxwriter, Openpyxl, LibreOfficeXlsx, LibreOfficeOds, LibreOfficeXls, XlwtXls };

// These become the suffixes of the test names, so they must differ from one another and hold only
// letters, digits and underscores, as GoogleTest demands.
std::string producerName(const testing::TestParamInfo<Producer> &info)
{
    switch (info.param) {
    case Producer::Libxlsxwriter: return "libxlsxwriter_xlsx";
    case Producer::Openpyxl: return "openpyxl_xlsx";
    case Producer::LibreOfficeXlsx: return "LibreOffice_xlsx";
    case Producer::LibreOfficeOds: return "LibreOffice_ods";
    case Producer::LibreOfficeXls: return "LibreOffice_xls";
    case Producer::XlwtXls: return "xlwt_xls";
    }
    return "?";
}

// The layout of fixtures/write_cases.py: labels in B, values in C, from row 2.
void writeCasesWithLibxlsxwriter(const std::string &path)
{
    lxw_workbook *book = workbook_new(path.c_str());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Precos");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    const char *labels[] = {"Caso", "número", "código", "texto numérico", "texto", "erro", "vazio",
                            "data", "fórmula", "fórmula de texto", "lógico", "mesclado"};
    // The library counts rows and columns from zero, so label i lands in column B of sheet row i +
    // 2: Caso in B2, número in B3.
    for (int i = 0; i < 12; ++i)
        worksheet_write_string(sheet, static_cast<lxw_row_t>(i + 1), 1, labels[i], nullptr);
    worksheet_write_string(sheet, 1, 2, "Valor", nullptr);
    worksheet_write_number(sheet, 2, 2, 59.9, nullptr);
    worksheet_write_number(sheet, 3, 2, 1001, nullptr);
    worksheet_write_string(sheet, 4, 2, "45,5", nullptr);
    worksheet_write_string(sheet, 5, 2, "Picanha", nullptr);
    worksheet_write_formula(sheet, 6, 2, "=NA()", nullptr);
    // Nothing is written at row index 7, which leaves C8 empty beside vazio. The date is stored as
    // the day number 45306 and only looks like a date through its format.
    lxw_datetime day = {2024, 1, 15, 0, 0, 0};
    worksheet_write_datetime(sheet, 8, 2, &day, date);
    // The results given here are right, but the workbook asks for a full
    // recalculation on opening, as every libxlsxwriter workbook does.
    worksheet_write_formula_num(sheet, 9, 2, "=C4*2", nullptr, 2002);
    worksheet_write_formula_str(sheet, 10, 2, "=\"12\"&\",5\"", nullptr, "12,5");
    worksheet_write_boolean(sheet, 11, 2, 1, nullptr);
    worksheet_merge_range(sheet, 12, 2, 12, 3, "mesclado", nullptr);
    // A second sheet with other content, so that reading anything but the first one shows up.
    worksheet_write_number(workbook_add_worksheet(book, "Outra"), 0, 0, 7, nullptr);
    // The file is written only on closing, so a bad path shows up here.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("libxlsxwriter could not write " + path);
}

// What a cell should give. The fields numeric and number are apart from kind because text can
// still be read as a number: the text 45,5 is expected as Text with numeric true and 45.5. The
// text field is compared only for text and error cells.
struct Expected {
    CellKind kind;
    double number;
    bool numeric;
    std::string_view text;
};

struct Case {
    const char *label;
    int row;  // in the used range
    std::optional<Expected> expected;  // nullopt: a value the file does not hold
};

// What a workbook that holds every value gives.
const std::vector<Case> kCases = {
    {"número", 2, Expected{CellKind::Number, 59.9, true, ""}},
    {"código", 3, Expected{CellKind::Number, 1001, true, ""}},
    {"texto numérico", 4, Expected{CellKind::Text, 45.5, true, "45,5"}},
    {"texto", 5, Expected{CellKind::Text, 0, false, "Picanha"}},
    {"erro", 6, Expected{CellKind::Error, 0, false, "#N/A"}},
    {"vazio", 7, Expected{CellKind::Empty, 0, false, ""}},
    {"data", 8, Expected{CellKind::Number, 45306, true, ""}},
    {"fórmula", 9, Expected{CellKind::Number, 2002, true, ""}},
    {"fórmula de texto", 10, Expected{CellKind::Text, 12.5, true, "12,5"}},
    {"lógico", 11, Expected{CellKind::Boolean, 1, true, ""}},
    {"mesclado", 12, Expected{CellKind::Text, 0, false, "mesclado"}},
};

// Where a producer writes something else.
std::optional<Expected> expectedFor(Producer producer, const Case &c)
{
    // Made a std::string so that == compares the letters; two char pointers would compare
    // addresses.
    const std::string label = c.label;
    const bool formula = label == "fórmula" || label == "fórmula de texto";
    switch (producer) {
    case Producer::Libxlsxwriter:
    case Producer::XlwtXls:
        // Formula results are placeholders: the workbook asks to be recalculated.
        if (formula || label == "erro")
            return std::nullopt;
        break;
    // Here erro is not left out, as it is above, so #N/A is still expected.
    case Producer::Openpyxl:
        if (formula)
            return std::nullopt;  // openpyxl writes no results at all
        break;
    case Producer::LibreOfficeOds:
        if (label == "lógico")
            return Expected{CellKind::Number, 1, true, ""};  // stored as a number formatted TRUE
        break;
    default:
        break;
    }
    return c.expected;
}

class CellCases : public testing::TestWithParam<Producer> {
protected:
    // Returns the path of the workbook for the current producer. A producer that cannot write its
    // file throws, which fails the test with a message instead of skipping it.
    std::string workbook()
    {
        const std::string fixtures = KORVA_SPREADSHEET_FIXTURES;
        switch (GetParam()) {
        case Producer::Libxlsxwriter: {
            std::string path = dir_.path("cases.xlsx");
            writeCasesWithLibxlsxwriter(path);
            return path;
        }
        case Producer::Openpyxl: {
            const std::string python = KORVA_OPENPYXL_PYTHON;
            if (python.empty())
                throw std::runtime_error("no python3 with openpyxl was found at configure time (Debian python3-openpyxl)");
            std::string path = dir_.path("cases.xlsx");
            // The quotes keep a path with spaces as one argument.
            std::string command = python + " '" + fixtures + "/write_cases.py' '" + path + "'";
            if (std::system(command.c_str()) != 0)
                throw std::runtime_error("failed: " + command);
            return path;
        }
        case Producer::LibreOfficeXlsx: return fixtures + "/cases_libreoffice.xlsx";
        case Producer::LibreOfficeOds: return fixtures + "/cases_libreoffice.ods";
        case Producer::LibreOfficeXls: return fixtures + "/cases_libreoffice.xls";
        case Producer::XlwtXls: return fixtures + "/cases_xlwt.xls";
        }
        return {};
    }

    // Belongs to the fixture and not to workbook(), since a generated file has to outlast that
    // call until the sheet is read.
    TempDir dir_;
};

TEST_P(CellCases, EachCellReadsAsThePriceImportNeedsIt)
{
    const Sheet sheet = readFirstSheet(workbook());

    // The used range starts at B2, the title row; merged C13:D13 holds data
    // only in C13 and does not widen it.
    ASSERT_EQ(sheet.rowCount(), 12);
    ASSERT_EQ(sheet.columnCount(), 2);
    EXPECT_EQ(sheet.address(1, 1), "B2");
    EXPECT_EQ(sheet.cell(1, 1).text, "Caso");
    EXPECT_EQ(sheet.cell(1, 2).text, "Valor");

    for (const Case &c : kCases) {
        SCOPED_TRACE(c.label);
        // The label proves that the row lines up with the table before its value is judged.
        EXPECT_EQ(sheet.cell(c.row, 1).text, c.label);
        const std::optional<Expected> expected = expectedFor(GetParam(), c);
        // With no stored result the read must throw, not return zero or a blank. The message has
        // to name the cell both ways: for fórmula, row 9 of the used range, that is C10 and linha
        // 9, coluna 2.
        if (!expected) {
            try {
                sheet.cell(c.row, 2);
                ADD_FAILURE() << "a formula without a stored result was read as a value";
            } catch (const ReadError &e) {
                EXPECT_EQ(e.reason(), ReadError::Reason::UnknownValue);
                const std::string message = e.what();
                EXPECT_NE(message.find(sheet.path()), std::string::npos) << message;
                EXPECT_NE(message.find(sheet.address(c.row, 2)), std::string::npos) << message;
                EXPECT_NE(message.find("linha " + std::to_string(c.row) + ", coluna 2"), std::string::npos) << message;
            }
            continue;
        }
        const Cell cell = sheet.cell(c.row, 2);
        EXPECT_EQ(cell.kind, expected->kind);
        EXPECT_DOUBLE_EQ(cell.number, expected->number);
        EXPECT_EQ(cell.numeric, expected->numeric);
        // For the other kinds the table leaves text blank, and what the reader puts there is not
        // tested.
        if (expected->kind == CellKind::Text || expected->kind == CellKind::Error) {
            EXPECT_EQ(cell.text, expected->text);
        }
    }
}

// Runs the same cases once for each producer, so a failure names the one whose file is misread.
INSTANTIATE_TEST_SUITE_P(Producers, CellCases,
                         testing::Values(Producer::Libxlsxwriter, Producer::Openpyxl, Producer::LibreOfficeXlsx,
                                         Producer::LibreOfficeOds, Producer::LibreOfficeXls, Producer::XlwtXls),
                         producerName);

}  // namespace
}  // namespace korva::spreadsheet

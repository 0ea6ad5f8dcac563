#pragma once
// One reader per workbook format; each fills the builder with the cells of
// the first worksheet and throws FormatError when it cannot.

#include "spreadsheet/input_file.h"
#include "spreadsheet/sheet_builder.h"
#include "spreadsheet/zip_archive.h"

#include <string>

namespace korva::spreadsheet {

// The largest XML part or text file we read. A million rows of a dozen
// columns stay well below it; a deflate bomb does not.
inline constexpr std::uint64_t kMaxPartBytes = 1ull << 30;

void readXlsx(ZipArchive &zip, SheetBuilder &sheet);
void readOds(ZipArchive &zip, SheetBuilder &sheet);
void readCsv(InputFile &file, SheetBuilder &sheet);
void readXls(InputFile &file, SheetBuilder &sheet);

}  // namespace korva::spreadsheet

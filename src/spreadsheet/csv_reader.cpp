// Delimited text (.csv, .txt), parsed by liborcus. Spreadsheet applications
// and ERP exports write it in many dialects: ';' or ',' or tab between
// fields, UTF-8, UTF-16 or Windows-1252, Windows or Unix line ends.

#include "spreadsheet/format_error.h"
#include "spreadsheet/readers.h"
#include "spreadsheet/text_encoding.h"

#include <orcus/csv_parser.hpp>

#include <algorithm>
#include <array>

namespace korva::spreadsheet {

namespace {

class CsvHandler {
public:
    CsvHandler(SheetBuilder &sheet, const char *end) : sheet_(sheet), end_(end) {}

    void begin_parse() {}
    void end_parse() {}
    void begin_row() { column_ = 0; }
    void end_row() { ++row_; }
    void cell(const char *p, std::size_t n, bool transient)
    {
        // orcus reads one byte past the end of a quoted field that is never
        // closed, and hands it over as part of the field.
        if (!transient && n > 0 && p + n > end_)
            corrupt("há um campo entre aspas que não se fecha (linha " + std::to_string(row_ + 1) + ")");
        if (n > 0) {
            if (row_ >= static_cast<std::uint64_t>(kMaxRows))
                tooLarge("o arquivo passa de " + std::to_string(kMaxRows) + " linhas");
            sheet_.addText(static_cast<std::uint32_t>(row_), column_, std::string_view(p, n));
        }
        ++column_;
    }
    std::uint64_t row() const { return row_; }

private:
    SheetBuilder &sheet_;
    const char *end_;
    std::uint64_t row_ = 0;
    std::uint32_t column_ = 0;
};

// The delimiter is the one of ';', ',' and tab that the first line (outside
// quotes) uses most; ';' on a tie, as the Brazilian spreadsheet application
// writes it.
char guessDelimiter(std::string_view text)
{
    std::array<std::size_t, 3> counts{};
    const char candidates[] = {';', '\t', ','};
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\n')
            break;
        else if (!quoted)
            for (int i = 0; i < 3; ++i)
                if (c == candidates[i])
                    ++counts[static_cast<std::size_t>(i)];
    }
    return candidates[std::max_element(counts.begin(), counts.end()) - counts.begin()];
}

}  // namespace

void readCsv(InputFile &file, SheetBuilder &sheet)
{
    if (file.size() > kMaxPartBytes)
        tooLarge("o arquivo de texto passa de " + std::to_string(kMaxPartBytes >> 20) + " MB");
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    file.readExactly(0, text.data(), text.size());

    if (text.size() >= 2 && (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0))
        text = utf16ToUtf8(std::string_view(text).substr(2), text[0] == '\xFE');
    else if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    else if (!isValidUtf8(text))
        text = windows1252ToUtf8(text);

    // Windows line ends; and a file with only CRs ends its lines with them.
    if (text.find('\n') == std::string::npos)
        std::replace(text.begin(), text.end(), '\r', '\n');
    else {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n')
                text[kept++] = text[i];
        text.resize(kept);
    }

    orcus::csv::parser_config config;
    config.text_qualifier = '"';
    config.trim_cell_value = false;
    std::string_view body = text;
    // "sep=;" on the first line names the delimiter and is no row.
    if (body.size() >= 5 && body.compare(0, 4, "sep=") == 0 && (body.size() == 5 || body[5] == '\n')) {
        config.delimiters = std::string(1, body[4]);
        body.remove_prefix(std::min<std::size_t>(6, body.size()));
    } else {
        config.delimiters = std::string(1, guessDelimiter(body));
    }

    CsvHandler handler(sheet, body.data() + body.size());
    try {
        orcus::csv_parser<CsvHandler> parser(body.data(), body.size(), handler, config);
        parser.parse();
    } catch (const orcus::csv::parse_error &) {
        corrupt("o texto não segue o formato CSV (linha " + std::to_string(handler.row() + 1) + ")");
    }
}

}  // namespace korva::spreadsheet

#include "spreadsheet/sheet_builder.h"

#include "spreadsheet/format_error.h"
#include "spreadsheet/number_text.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace korva::spreadsheet {

namespace {

// Cuts at most 3 bytes more so that no UTF-8 sequence is left half.
std::size_t utf8Boundary(std::string_view s, std::size_t at)
{
    if (at >= s.size())
        return s.size();
    std::size_t cut = at;
    while (cut > 0 && at - cut < 3 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

}  // namespace

void appendCapped(std::string &text, std::string_view piece)
{
    // A few bytes over the limit so that storeText can cut on a character.
    const std::size_t room = kMaxCellTextBytes + 4;
    if (text.size() >= room)
        return;
    text.append(piece.substr(0, room - text.size()));
}

bool SheetBuilder::before(const Sheet::Stored &a, const Sheet::Stored &b)
{
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

Sheet::Stored &SheetBuilder::add(std::uint32_t row, std::uint32_t column, CellKind kind)
{
    if (row >= static_cast<std::uint32_t>(kMaxRows))
        tooLarge("a planilha passa de " + std::to_string(kMaxRows) + " linhas");
    if (column >= static_cast<std::uint32_t>(kMaxColumns))
        tooLarge("a planilha passa de " + std::to_string(kMaxColumns) + " colunas");
    auto &cells = sheet_.cells_;
    if (cells.size() >= kMaxCells)
        tooLarge("a planilha tem mais de " + std::to_string(kMaxCells) + " células preenchidas");
    Sheet::Stored cell;
    cell.row = row;
    cell.column = column;
    cell.kind = kind;
    if (sorted_ && !cells.empty() && !before(cells.back(), cell))
        sorted_ = false;
    cells.push_back(cell);
    return cells.back();
}

std::uint32_t SheetBuilder::storeText(std::string_view text)
{
    text = text.substr(0, utf8Boundary(text, kMaxCellTextBytes));
    if (sheet_.textArena_.size() + text.size() > kMaxTotalTextBytes)
        tooLarge("os textos da planilha passam de " + std::to_string(kMaxTotalTextBytes >> 20) + " MB");
    Sheet::TextSpan span;
    span.offset = static_cast<std::uint32_t>(sheet_.textArena_.size());
    span.size = static_cast<std::uint32_t>(text.size());
    sheet_.textArena_.append(text);
    sheet_.texts_.push_back(span);
    return static_cast<std::uint32_t>(sheet_.texts_.size() - 1);
}

void SheetBuilder::addNumber(std::uint32_t row, std::uint32_t column, double value)
{
    Sheet::Stored &cell = add(row, column, CellKind::Number);
    cell.number = value;
    cell.numeric = true;
}

void SheetBuilder::addBoolean(std::uint32_t row, std::uint32_t column, bool value)
{
    Sheet::Stored &cell = add(row, column, CellKind::Boolean);
    cell.number = value ? 1 : 0;
    cell.numeric = true;
}

void SheetBuilder::addText(std::uint32_t row, std::uint32_t column, std::string_view text)
{
    std::uint32_t index = storeText(text);
    Sheet::Stored &cell = add(row, column, CellKind::Text);
    cell.text = index;
    if (std::optional<double> n = parseNumber(text)) {
        cell.number = *n;
        cell.numeric = true;
    }
}

void SheetBuilder::addError(std::uint32_t row, std::uint32_t column, std::string_view text)
{
    std::uint32_t index = storeText(text);
    Sheet::Stored &cell = add(row, column, CellKind::Error);
    cell.text = index;
}

void SheetBuilder::addUnknown(std::uint32_t row, std::uint32_t column, UnknownValue why)
{
    add(row, column, CellKind::Empty).unknown = why;
}

void SheetBuilder::repeatLastCell(std::uint32_t count)
{
    auto &cells = sheet_.cells_;
    if (cells.empty() || count == 0)
        return;
    const Sheet::Stored last = cells.back();
    if (last.column + static_cast<std::uint64_t>(count) >= static_cast<std::uint64_t>(kMaxColumns))
        tooLarge("a planilha passa de " + std::to_string(kMaxColumns) + " colunas");
    if (count > kMaxCells - cells.size())
        tooLarge("a planilha tem mais de " + std::to_string(kMaxCells) + " células preenchidas");
    for (std::uint32_t k = 1; k <= count; ++k) {
        cells.push_back(last);
        cells.back().column = last.column + k;
    }
}

void SheetBuilder::addPending(std::uint32_t row, std::uint32_t column, std::uint32_t key)
{
    Sheet::Stored &cell = add(row, column, CellKind::Text);
    cell.text = key;
    cell.pending = true;
    hasPending_ = true;
}

std::vector<std::uint32_t> SheetBuilder::pendingKeys() const
{
    std::vector<std::uint32_t> keys;
    if (!hasPending_)
        return keys;
    for (const Sheet::Stored &cell : sheet_.cells_)
        if (cell.pending)
            keys.push_back(cell.text);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

void SheetBuilder::resolvePending(const std::vector<std::uint32_t> &keys, const std::vector<std::string> &texts)
{
    // Cells that share a key share one stored copy of its text.
    std::vector<std::uint32_t> index(keys.size());
    std::vector<std::optional<double>> numbers(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        index[i] = storeText(texts.at(i));
        numbers[i] = parseNumber(texts[i]);
    }
    for (Sheet::Stored &cell : sheet_.cells_) {
        if (!cell.pending)
            continue;
        auto it = std::lower_bound(keys.begin(), keys.end(), cell.text);
        if (it == keys.end() || *it != cell.text)
            throw std::logic_error("resolvePending: a key is missing");
        std::size_t i = static_cast<std::size_t>(it - keys.begin());
        cell.text = index[i];
        cell.pending = false;
        if (numbers[i]) {
            cell.number = *numbers[i];
            cell.numeric = true;
        }
    }
    hasPending_ = false;
}

void SheetBuilder::repeatLastRow(std::uint32_t row, std::uint32_t count)
{
    auto &cells = sheet_.cells_;
    std::size_t end = cells.size();
    std::size_t begin = end;
    while (begin > 0 && cells[begin - 1].row == row)
        --begin;
    if (begin == end || count == 0)
        return;
    if (row + static_cast<std::uint64_t>(count) >= static_cast<std::uint64_t>(kMaxRows))
        tooLarge("a planilha passa de " + std::to_string(kMaxRows) + " linhas");
    if ((end - begin) * static_cast<std::uint64_t>(count) > kMaxCells - cells.size())
        tooLarge("a planilha tem mais de " + std::to_string(kMaxCells) + " células preenchidas");
    cells.reserve(cells.size() + (end - begin) * count);
    for (std::uint32_t k = 1; k <= count; ++k) {
        for (std::size_t i = begin; i < end; ++i) {
            Sheet::Stored copy = cells[i];
            copy.row = row + k;
            cells.push_back(copy);
        }
    }
}

Sheet SheetBuilder::finish(std::string path)
{
    Sheet sheet = std::move(sheet_);
    sheet_ = Sheet();
    sheet.path_ = std::move(path);
    auto &cells = sheet.cells_;
    if (!sorted_)
        std::sort(cells.begin(), cells.end(), before);
    const auto twice = std::adjacent_find(cells.begin(), cells.end(), [](const Sheet::Stored &a, const Sheet::Stored &b) {
        return a.row == b.row && a.column == b.column;
    });
    if (twice != cells.end())
        corrupt("a célula " + cellAddress(static_cast<int>(twice->row) + 1, static_cast<int>(twice->column) + 1) +
                " aparece mais de uma vez no arquivo");
    sorted_ = true;
    if (cells.empty())
        return sheet;

    std::uint32_t minColumn = cells.front().column, maxColumn = cells.front().column;
    for (const Sheet::Stored &cell : cells) {
        minColumn = std::min(minColumn, cell.column);
        maxColumn = std::max(maxColumn, cell.column);
        if (sheet.rows_.empty() || sheet.rows_.back().row != cell.row)
            sheet.rows_.push_back({cell.row, static_cast<std::uint32_t>(&cell - cells.data())});
    }
    sheet.firstRow_ = static_cast<int>(cells.front().row) + 1;
    sheet.firstColumn_ = static_cast<int>(minColumn) + 1;
    sheet.rowCount_ = static_cast<int>(cells.back().row - cells.front().row) + 1;
    sheet.columnCount_ = static_cast<int>(maxColumn - minColumn) + 1;
    cells.shrink_to_fit();
    return sheet;
}

}  // namespace korva::spreadsheet

#pragma once
// Collects the cells that a reader finds, in any order, and turns them into a
// Sheet with its used range. Only cells that hold data are kept, so memory
// follows the cells read, whatever the size of the file.

#include "spreadsheet/sheet.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korva::spreadsheet {

class SheetBuilder {
public:
    // Rows and columns are 0-based positions on the sheet. A cell given twice
    // is an error (finish throws, naming it): no producer writes one, and
    // taking either value would be a guess.
    void addNumber(std::uint32_t row, std::uint32_t column, double value);
    void addBoolean(std::uint32_t row, std::uint32_t column, bool value);
    void addText(std::uint32_t row, std::uint32_t column, std::string_view text);
    void addError(std::uint32_t row, std::uint32_t column, std::string_view text);
    // A cell whose value cannot be known: reading it is an error, never a 0.
    void addUnknown(std::uint32_t row, std::uint32_t column, UnknownValue why);

    // Text cells whose text comes later (the shared strings of .xlsx), named
    // by a key. pendingKeys lists the keys in use, sorted; resolvePending then
    // takes texts[i] as the text of keys[i].
    void addPending(std::uint32_t row, std::uint32_t column, std::uint32_t key);
    std::vector<std::uint32_t> pendingKeys() const;
    void resolvePending(const std::vector<std::uint32_t> &keys, const std::vector<std::string> &texts);

    // Copies the last cell added to the `count` columns right of it.
    void repeatLastCell(std::uint32_t count);
    // Copies the cells of `row` (which must be the last row added, complete)
    // to the `count` rows below it: identical rows stored once in the file.
    void repeatLastRow(std::uint32_t row, std::uint32_t count);

    std::size_t cellCount() const { return sheet_.cells_.size(); }

    Sheet finish(std::string path);

private:
    static bool before(const Sheet::Stored &a, const Sheet::Stored &b);
    Sheet::Stored &add(std::uint32_t row, std::uint32_t column, CellKind kind);
    std::uint32_t storeText(std::string_view text);

    Sheet sheet_;
    bool sorted_ = true;
    bool hasPending_ = false;
};

// Appends to a text being gathered from a file, up to the longest text a cell
// may hold; the rest is dropped (see kMaxCellTextBytes).
void appendCapped(std::string &text, std::string_view piece);

}  // namespace korva::spreadsheet

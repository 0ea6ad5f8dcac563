#pragma once
// The import of a period's market reference prices from a price list: the
// whole sheet is read and every row checked before anything is written, and
// the writing is one transaction: the session's staging rows emptied, every
// price staged, and the ERP database's import routine run on them.
//
// The sheet: row 1 holds the titles; from row 2 on, column 1 the product code,
// column 2 its description (not read), column 3 the reference price. Rows and
// columns count within the sheet's used range. A row whose code cell is empty
// (or 0) is skipped without a word; every other doubt about a row is a
// problem, listed with its row number, and an error among them stops the
// import before it writes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "data/connection.h"
#include "spreadsheet/sheet.h"

namespace korva::costing {

enum class ImportMode : char { Atualizar = 'A', Sobrepor = 'S' };

struct ImportProblem {
    int row = 0;       // as the sheet is counted: row 1 is the titles
    std::string cell;  // where on the sheet, "C7"
    bool error = true; // false: a warning, the import may go on
    std::string text;
};

struct PriceChange {
    double product = 0;     // SEQUENCIAL_PRODUTO
    std::int64_t code = 0;  // CODIGO_PRODUTO
    double before = 0;
    double after = 0;
    // The change relative to the price before, in percent; infinite from 0.
    double percent() const;
};

// What the import would write, and what stands in its way.
struct ImportPlan {
    int rowsRead = 0;  // data rows of the sheet, the titles not counted
    // One price per product, in the order the products first appear.
    std::vector<std::pair<double, double>> prices;
    std::vector<ImportProblem> problems;
    int added = 0;      // products the period has no price for yet
    int changed = 0;
    int unchanged = 0;
    int removed = 0;    // prices of the period that "Sobrepor" drops
    std::vector<PriceChange> largestChanges;  // largest change in percent first
    bool cancelled = false;

    bool hasErrors() const;
};

// What the check needs from the database, read once, before the sheet.
struct ImportContext {
    std::unordered_map<std::int64_t, double> products;         // CODIGO_PRODUTO -> SEQUENCIAL_PRODUTO
    std::unordered_map<double, std::optional<double>> current;  // the period's prices now, by product
};

ImportContext readImportContext(data::Connection &db, double period);

// Checks every row of `sheet`. `cancel`, when given, is polled; `rowsDone`,
// when given, counts the rows checked so far.
ImportPlan checkPriceList(const spreadsheet::Sheet &sheet, const ImportContext &context, ImportMode mode,
                          const std::atomic<bool> *cancel = nullptr, std::atomic<int> *rowsDone = nullptr);

// A price list read and checked beside the caller's thread. The sheet is
// read from the moment the check is made, while the caller reads the
// products and prices on the connection's own thread and hands them over
// (`supply`): the two reads take the time of the longer one, not their sum.
// The caller polls `done()` (its window keeps answering meanwhile) and takes
// the plan with `result()`; leaving without it cancels and waits.
class PriceListCheck {
public:
    PriceListCheck(std::string path, ImportMode mode);
    ~PriceListCheck();
    PriceListCheck(const PriceListCheck &) = delete;
    PriceListCheck &operator=(const PriceListCheck &) = delete;

    // What the rows are checked against, handed over once; the check starts
    // as soon as the sheet is read.
    void supply(ImportContext context);
    // Nothing will be supplied (the database could not be read): the check
    // ends as soon as the sheet is read, unchecked.
    void abandon();
    void cancel() { cancel_ = true; }

    bool done() const { return done_; }
    int rowsDone() const { return rowsDone_; }
    int rowsTotal() const { return rowsTotal_; }  // 0 until the sheet is read

    // Waits for the check. Rethrows what stopped the reading; a cancelled or
    // abandoned check gives a plan marked cancelled.
    ImportPlan result();

private:
    void run(const std::string &path, ImportMode mode);

    std::mutex mutex_;
    std::condition_variable supplied_;
    std::optional<ImportContext> context_;
    bool abandoned_ = false;
    std::atomic<bool> cancel_{false}, done_{false};
    std::atomic<int> rowsDone_{0}, rowsTotal_{0};
    ImportPlan plan_;
    std::exception_ptr failure_;
    std::thread worker_;  // last: it starts once everything above is made
};

// Writes the plan into `period`: the session's staging rows emptied, the
// prices staged in a few statements, the import routine run, all in one
// transaction (a savepoint inside an open one). Refuses a plan with errors.
// A failure anywhere leaves the period's prices and the staging rows as they
// were. Returns the number of prices written.
std::int64_t writePriceList(data::Connection &db, const ImportPlan &plan, ImportMode mode, double period);

}  // namespace korva::costing

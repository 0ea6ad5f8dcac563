/*
 * Checks a price sheet against a snapshot of the database and writes the accepted prices through a
 * staging table. readImportContext takes the snapshot, checkPriceList turns sheet and snapshot
 * into a plan without touching the database, and writePriceList carries that plan out in one
 * transaction. PriceListCheck runs the middle step on its own thread, whose worker waits on a
 * condition variable until the caller hands over the snapshot or gives up. Doubts about rows are
 * collected in the plan, while a failure to read the file reaches the caller as an exception from
 * result().
 */
#include "costing/price_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "data/error.h"
#include "data/query.h"
#include "widgets/locale_format.h"

namespace korva::costing {

namespace {

constexpr int kCodeColumn = 1;
constexpr int kPriceColumn = 3;
constexpr std::size_t kLargestChanges = 50;
constexpr std::size_t kRowsPerStatement = 50'000;

std::string money(double v)
{
    return widgets::formatNumber(v, QStringLiteral("#,##0.00####")).toStdString();
}

std::string code(std::int64_t c)
{
    return std::to_string(c);
}

// The cell as the reader gives it, or the reason its value is unknown.
struct Read {
    spreadsheet::Cell cell;
    std::string unknown;
};

// Turns a ReadError into text, so one unreadable cell becomes a problem of its row and the check
// goes on; other exceptions pass through.
Read readCell(const spreadsheet::Sheet &sheet, int row, int column)
{
    try {
        return {sheet.cell(row, column), {}};
    } catch (const spreadsheet::ReadError &e) {
        return {{}, e.detail()};
    }
}

std::string shown(const spreadsheet::Cell &c)
{
    return "\"" + c.display() + "\"";
}

// A product code: a whole number, written as a number or as text ("00123").
std::optional<std::int64_t> wholeNumber(double v)
{
    // The limit lies just under 2^53 (about 9.007e15), up to which a double holds every whole
    // number exactly, so the cast neither rounds nor overflows. 123.0 gives 123; 12.5 and NaN give
    // nothing. Negative whole numbers pass.
    if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

void appendNumber(std::string &out, double v)
{
    // to_chars writes the shortest text that reads back as the same double, at most 24 characters,
    // with a decimal point whatever the locale, as JSON requires.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

double PriceChange::percent() const
{
    // From 0 there is nothing to divide by: 0 to 0 counts as no change, 0 to 5 as infinite.
    // Dividing by the absolute value keeps the sign of the change: 80 to 60 gives -25.
    if (before == 0) return after == 0 ? 0 : std::numeric_limits<double>::infinity();
    return (after - before) / std::fabs(before) * 100;
}

bool ImportPlan::hasErrors() const
{
    return std::any_of(problems.begin(), problems.end(), [](const ImportProblem &p) { return p.error; });
}

ImportContext readImportContext(data::Connection &db, double period)
{
    ImportContext c;
    data::Query products(db);
    products.sql().setText("SELECT CODIGO_PRODUTO, SEQUENCIAL_PRODUTO FROM KORVA_VEN.PRODUTO");
    products.open();
    c.products.reserve(static_cast<std::size_t>(products.recordCount()));
    for (int r = 0; r < products.recordCount(); ++r) {
        const data::Value &k = products.valueAt(r, 0);
        if (k.isNull()) continue;
        // A code that is not whole stays out of the map, as no accepted sheet code could match it.
        // emplace keeps the first row if a code comes twice.
        if (const auto whole = wholeNumber(k.toFloat())) c.products.emplace(*whole, products.valueAt(r, 1).toFloat());
    }
    data::Query prices(db);
    prices.sql().setText("SELECT ID_PRODUTO, PRECO_UNITARIO FROM KORVA_CST.BASE_CUSTO_REFERENCIA "
                         "WHERE ID_BASE_CUSTO = :id_base_custo");
    prices.param("id_base_custo").setFloat(period);
    prices.open();
    c.current.reserve(static_cast<std::size_t>(prices.recordCount()));
    for (int r = 0; r < prices.recordCount(); ++r) {
        const data::Value &p = prices.valueAt(r, 1);
        // A null price is kept as an entry without a value: the period already has a row for the
        // product, so the check counts it as changed, not added.
        c.current[prices.valueAt(r, 0).toFloat()] = p.isNull() ? std::nullopt : std::optional<double>(p.toFloat());
    }
    return c;
}

ImportPlan checkPriceList(const spreadsheet::Sheet &sheet, const ImportContext &context, ImportMode mode,
                          const std::atomic<bool> *cancel, std::atomic<int> *rowsDone)
{
    ImportPlan plan;
    plan.rowsRead = std::max(0, sheet.rowCount() - 1);
    struct Seen {
        int row;
        double price;
    };
    std::unordered_map<double, Seen> seen;
    seen.reserve(static_cast<std::size_t>(plan.rowsRead));
    auto problem = [&](int row, int column, bool error, std::string text) {
        plan.problems.push_back({row, sheet.address(row, column), error, std::move(text)});
    };
    const auto line = [](int row) { return "Linha " + std::to_string(row) + ": "; };

    for (int row = 2; row <= sheet.rowCount(); ++row) {
        // True at rows 1024, 2048 and so on, which keeps the atomics out of most iterations; a
        // sheet of fewer rows is checked without a look at `cancel`.
        if ((row & 1023) == 0) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                plan.cancelled = true;
                return plan;
            }
            if (rowsDone) rowsDone->store(row - 1, std::memory_order_relaxed);
        }
        // The product.
        const Read c = readCell(sheet, row, kCodeColumn);
        if (!c.unknown.empty()) {
            problem(row, kCodeColumn, true, line(row) + "o código do produto não pode ser lido: " + c.unknown);
            continue;
        }
        if (c.cell.kind == spreadsheet::CellKind::Empty || (c.cell.numeric && c.cell.number == 0)) continue;
        if (!c.cell.numeric) {
            // A note or a total under the list is no product: said, and left out.
            const bool text = c.cell.kind == spreadsheet::CellKind::Text;
            problem(row, kCodeColumn, !text,
                    line(row) + "o código do produto não é um número (" + shown(c.cell) + ")" +
                        (text ? "; a linha não será importada." : "."));
            continue;
        }
        const std::optional<std::int64_t> whole = wholeNumber(c.cell.number);
        if (!whole || *whole < 0) {
            problem(row, kCodeColumn, true,
                    line(row) + "o código do produto não é um número inteiro (" + shown(c.cell) + ").");
            continue;
        }
        const auto product = context.products.find(*whole);
        if (product == context.products.end()) {
            problem(row, kCodeColumn, true,
                    "Produto da linha " + std::to_string(row) + " não cadastrado no sistema! Verifique!");
            continue;
        }

        // Its price.
        const Read p = readCell(sheet, row, kPriceColumn);
        if (!p.unknown.empty()) {
            problem(row, kPriceColumn, true, line(row) + "o valor de referência não pode ser lido: " + p.unknown);
            continue;
        }
        // Each `continue` in this switch moves on to the next row of the loop. A Boolean is
        // refused by its kind, even if the cell counts as numeric.
        switch (p.cell.kind) {
        case spreadsheet::CellKind::Empty:
            problem(row, kPriceColumn, true, line(row) + "o valor de referência está vazio.");
            continue;
        case spreadsheet::CellKind::Error:
            problem(row, kPriceColumn, true, line(row) + "o valor de referência é um erro da planilha (" +
                                                 p.cell.display() + ").");
            continue;
        default:
            if (!p.cell.numeric || p.cell.kind == spreadsheet::CellKind::Boolean) {
                problem(row, kPriceColumn, true,
                        line(row) + "o valor de referência não é um número (" + shown(p.cell) + ").");
                continue;
            }
        }
        const double price = p.cell.number;
        if (price < 0) {
            problem(row, kPriceColumn, true, line(row) + "o valor de referência é negativo (" + money(price) + ").");
            continue;
        }

        // emplace leaves an existing entry alone, so a repeat is compared with the first accepted
        // row. With 10.00 on row 5, row 9 at 10.00 is a warning and row 12 at 11.00 an error.
        const auto [first, isNew] = seen.emplace(product->second, Seen{row, price});
        if (!isNew) {
            const bool same = first->second.price == price;
            problem(row, kCodeColumn, !same,
                    line(row) + "o produto " + code(*whole) + " já está na linha " +
                        std::to_string(first->second.row) +
                        (same ? " com o mesmo valor; esta linha não muda nada."
                              : " com outro valor (" + money(first->second.price) + " e " + money(price) + ")."));
            continue;
        }
        plan.prices.emplace_back(product->second, price);

        const auto now = context.current.find(product->second);
        if (now == context.current.end()) {
            ++plan.added;
        } else if (now->second && *now->second == price) {
            ++plan.unchanged;
        } else {
            ++plan.changed;
            // A row whose price was null enters with 0 as `before`, so a positive new price makes
            // its percent infinite and sorts it to the top.
            plan.largestChanges.push_back({product->second, *whole, now->second.value_or(0), price});
        }
    }
    if (rowsDone) rowsDone->store(plan.rowsRead, std::memory_order_relaxed);

    if (mode == ImportMode::Sobrepor) {
        for (const auto &[product, price] : context.current)
            if (!seen.count(product)) ++plan.removed;
    }
    // Ranks by size whatever the direction: a fall of 60% comes before a rise of 40%.
    const auto larger = [](const PriceChange &a, const PriceChange &b) {
        return std::fabs(a.percent()) > std::fabs(b.percent());
    };
    if (plan.largestChanges.size() > kLargestChanges) {
        // Only the entries that are kept need to be in order; the rest is cut off. `changed` was
        // counted apart and still gives the full number.
        std::partial_sort(plan.largestChanges.begin(),
                          plan.largestChanges.begin() + static_cast<std::ptrdiff_t>(kLargestChanges),
                          plan.largestChanges.end(), larger);
        plan.largestChanges.resize(kLargestChanges);
    } else {
        std::sort(plan.largestChanges.begin(), plan.largestChanges.end(), larger);
    }
    return plan;
}

PriceListCheck::PriceListCheck(std::string path, ImportMode mode)
    : worker_([this, path = std::move(path), mode] { run(path, mode); })
{
}

PriceListCheck::~PriceListCheck()
{
    // cancel() stops a check under way and abandon() wakes a worker still waiting for its context;
    // without that wake-up the join would never return. A sheet being read is not interrupted, so
    // destruction can last as long as the read.
    cancel();
    abandon();
    if (worker_.joinable()) worker_.join();
}

void PriceListCheck::supply(ImportContext context)
{
    {
        // Setting the context under the mutex closes the gap between the worker's test of its
        // condition and its falling asleep, where a notification would be lost.
        const std::lock_guard lock(mutex_);
        context_ = std::move(context);
    }
    supplied_.notify_one();
}

void PriceListCheck::abandon()
{
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    supplied_.notify_one();
}

void PriceListCheck::run(const std::string &path, ImportMode mode)
{
    try {
        const spreadsheet::Sheet sheet = spreadsheet::readFirstSheet(path);
        rowsTotal_ = std::max(0, sheet.rowCount() - 1);
        std::unique_lock lock(mutex_);
        // The predicate also covers a context supplied while the sheet was still being read, and
        // wake-ups without a cause.
        supplied_.wait(lock, [this] { return context_ || abandoned_; });
        lock.unlock();
        if (context_ && !cancel_)
            plan_ = checkPriceList(sheet, *context_, mode, &cancel_, &rowsDone_);
        else
            plan_.cancelled = true;
    } catch (...) {
        // An exception leaving the thread's function would end the process, so it is kept for
        // result() to rethrow on the caller's thread.
        failure_ = std::current_exception();
    }
    // Comes last, after success and failure alike: once done() is true, the worker no longer
    // writes plan_ or failure_.
    done_ = true;
}

ImportPlan PriceListCheck::result()
{
    if (worker_.joinable()) worker_.join();
    if (failure_) std::rethrow_exception(failure_);
    // Marks the plan even when the cancel came after the last poll and every row was checked. The
    // plan is then moved out, so it can be taken only once.
    if (cancel_) plan_.cancelled = true;
    return std::move(plan_);
}

std::int64_t writePriceList(data::Connection &db, const ImportPlan &plan, ImportMode mode, double period)
{
    if (plan.hasErrors() || plan.cancelled) throw data::Error("the price list has problems and cannot be imported");
    data::Transaction t(db);
    data::Query empty(db);
    // The routine below is told the mode and the period, not which rows to take, so the staging
    // table must hold this plan's rows alone.
    empty.sql().setText("DELETE FROM KORVA_CST.BASE_CUSTO_REFERENCIA_TMP");
    empty.execute();

    // The prices travel as one JSON text per statement: a few statements for
    // the whole list instead of one per row; in the order of the products,
    // which is the order of the indexes they go into.
    std::vector<std::pair<double, double>> prices = plan.prices;
    std::sort(prices.begin(), prices.end());
    data::Query stage(db);
    stage.sql().setText("INSERT INTO KORVA_CST.BASE_CUSTO_REFERENCIA_TMP (ID_PRODUTO, PRECO_UNITARIO)\n" +
                        db.dialect().numberRowsFromJson(":linhas", 2));
    std::string json;
    // 120,000 prices make three statements, of 50,000, 50,000 and 20,000 rows. An empty list
    // stages nothing, yet the routine still runs.
    for (std::size_t from = 0; from < prices.size(); from += kRowsPerStatement) {
        const std::size_t to = std::min(prices.size(), from + kRowsPerStatement);
        json.clear();
        json.reserve((to - from) * 28 + 2);
        json += '[';
        for (std::size_t i = from; i < to; ++i) {
            // Builds an array of pairs: products 10 and 11 at 2.5 and 3 become [[10,2.5],[11,3]].
            // The comma goes before every pair but the first of each statement.
            json += i == from ? "[" : ",[";
            appendNumber(json, prices[i].first);
            json += ',';
            appendNumber(json, prices[i].second);
            json += ']';
        }
        json += ']';
        stage.param("linhas").setText(json);
        stage.execute();
    }

    data::Query move(db);
    move.sql().setText(db.dialect().callProcedure("KORVA_CST.PKG_BASE_CUSTO_REFERENCIA.IMPORTA_BASE_CUSTO_REFERENCIA",
                                                  ":p_operacao, :p_id_base_custo"));
    // The enum's value is itself the letter, so the routine receives "A" or "S".
    move.param("p_operacao").setText(std::string(1, static_cast<char>(mode)));
    move.param("p_id_base_custo").setFloat(period);
    move.execute();
    t.commit();
    return static_cast<std::int64_t>(plan.prices.size());
}

}  // namespace korva::costing

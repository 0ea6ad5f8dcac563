#pragma once
// What the window benches share: times in milliseconds and their medians, the
// statements a window has open on Data_Base and the same statements run bare
// through the data layer (opened and every value of every row read).

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/connection.h"
#include "data/query.h"

namespace korva::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline data::Connection &dataBase()
{
    return *data::Connection::find("Data_Base");
}

struct Statement {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, data::Value>> params;
    int rowLimit = 0;  // the rows an opening reads (a lookup's first rows)
};

inline Statement statementOf(data::Query *q)
{
    Statement s{q->sql().lines(), {}, q->rowLimit()};
    for (data::Param *p : q->params()) s.params.emplace_back(p->name(), p->value());
    return s;
}

inline std::set<const data::Query *> openQueries()
{
    std::set<const data::Query *> out;
    for (data::Query *q : dataBase().queries())
        if (q->isOpen()) out.insert(q);
    return out;
}

// The statements of the queries open now, but those in `skip`.
inline std::vector<Statement> openStatements(const std::set<const data::Query *> &skip = {})
{
    std::vector<Statement> out;
    for (data::Query *q : dataBase().queries())
        if (q->isOpen() && !skip.count(q)) out.push_back(statementOf(q));
    return out;
}

// The statements run bare: opened and every value of every row read.
inline double bare(const std::vector<Statement> &statements, int &rows)
{
    rows = 0;
    const auto a = Clock::now();
    for (const Statement &s : statements) {
        data::Query q(dataBase());
        for (const std::string &l : s.lines) q.sql().add(l);
        for (const auto &[name, value] : s.params) q.param(name).setValue(value);
        q.setRowLimit(s.rowLimit);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            for (int f = 0; f < q.fieldCount(); ++f) (void)q.field(f).value();
            ++rows;
        }
    }
    return ms(a, Clock::now());
}

// The headless platform says this of every window it shows; nothing to report.
inline void quietPlatform(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (text.contains(QLatin1String("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(text));
}

}  // namespace korva::bench

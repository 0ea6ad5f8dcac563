#pragma once
// How a rate moved: a production line's or a market's figures over the last
// periods of a unit, and how an allocation group spreads over the units.

#include <optional>
#include <string>
#include <vector>

#include "data/query.h"

namespace korva::costing {

struct Trend {
    std::string name;  // the line's or the market's
    // The periods ("MM/YYYY"), oldest first; or the units of a distribution.
    std::vector<std::string> categories;
    struct Series {
        std::string caption;
        std::vector<std::optional<double>> values;  // one per category; empty where the row is missing
    };
    std::vector<Series> series;
};

// At most this many periods, the newest being the one the trend is asked for.
inline constexpr int kTrendPeriods = 24;

// The line's M.O., C.I. and Administrativo in the unit's periods up to
// `period` (its own included).
Trend lineTrend(data::Connection &db, double period, double line, int periods = kTrendPeriods);
// The market's taxes (ICMS, PIS/COFINS, other taxes) and freight.
Trend marketTrend(data::Connection &db, double period, double market, int periods = kTrendPeriods);
// The group's distribution as its window lists it: the sum of each unit's
// lines, units in the order the dataset first shows them. `unitField` names
// the unit (its description), `valueField` the share.
Trend distributionByUnit(data::Query &distribution, const std::string &unitField = "DESCRICAO_EMPRESA",
                         const std::string &valueField = "VALOR_DISTRIBUICAO");

}  // namespace korva::costing

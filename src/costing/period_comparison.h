#pragma once
// Two periods side by side: every figure of one (the current period) beside
// the same figure of the other (usually the unit's previous period), matched
// row by row through what tells a row apart within a period (a line's
// ID_LINHA, a price's product), with the rows that only one of them has.

#include "data/query.h"
#include "data/value.h"

namespace korva::costing {

// Sets `q` to list the comparison, table by table in the windows' order, then
// by row and figure. Fields: GRUPO (the table's caption), ITEM (the row as a
// user names it; empty for the period's own figures), FIGURA, ANTERIOR (the
// figure in `previous`), ATUAL (in `current`), DIFERENCA, PERCENTUAL (of the
// previous value; empty from zero) and SITUACAO: "Incluído" for a row only
// `current` has, "Excluído" for one only `previous` has, "Alterado" for a
// figure that changed, empty otherwise. A figure empty in both is left out;
// with `onlyDifferences` so is every figure that did not change.
void prepareComparison(data::Query &q, double previous, double current, bool onlyDifferences = false);

// The period of the same unit that ended before `period` began (the latest
// one); null for a unit's first period.
data::Value previousPeriod(data::Connection &db, double period);

}  // namespace korva::costing

#pragma once
// Turning filter criteria into the WHERE part of a master statement. Values the
// user typed reach the statement only as checked numeric literals, text
// literals with doubled quotes, or dates rebuilt from their parts.

#include <string>
#include <vector>

#include "data/dialect.h"
#include "data/driver.h"

namespace korva::framework {

inline constexpr const char *kWhereMarker = "/* Clausula WHERE */";
inline constexpr const char *kOrderByMarker = "/* Clausula ORDER BY */";

struct Criterion {
    std::string conector;  // "E" or "OU"; ignored on the first row
    std::string campo;
    std::string operador;
    std::string valor1;
    std::string valor2;
};

struct FilterField {
    std::string name;  // as the database reports it
    data::FieldType type;
};

struct FilterStatement {
    enum Error { None, BadDate, BadCriterion } error = None;
    std::vector<std::string> lines;     // base statement, marker and conditions
    std::vector<std::string> ordering;  // the ordering part, kept as it was
    std::vector<std::string> test;      // the statement tried before it is used
};

// The operators a criterion may name, sorted as the dialog lists them.
const std::vector<std::string> &filterOperators();

FilterStatement buildFilterStatement(const std::vector<std::string> &statement, const std::vector<FilterField> &fields,
                                     const std::vector<Criterion> &criteria, const data::Dialect &dialect);

}  // namespace korva::framework

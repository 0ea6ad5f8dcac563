#pragma once
// The ERP's own rows (DUAL, configuration, error texts) and the demo data of a
// meat processor, written through a RowWriter so that any backend can take them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "erpdb/demo/writer.h"

namespace korva::erpdb {

struct DemoOptions {
    double scale = 1.0;  // multiplies products, periods, prices, exceptions and accounts
};

// Rows every database holds: DUAL, the configuration row, the error texts.
void writeBaseData(RowWriter &writer);

// The same scale gives the same rows. Returns the rows written per table.
std::map<std::string, std::int64_t> writeDemoData(RowWriter &writer, const DemoOptions &options);

std::int64_t demoProductCount(double scale);

// The database logins of the demo's users (KORVA.USUARIO), upper case.
std::vector<std::string> demoLogins();

}  // namespace korva::erpdb

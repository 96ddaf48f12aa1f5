#pragma once

#include <ostream>

#include <nlohmann/json.hpp>

#include "messages/records/KeyedCoding.h"

// GoogleTest finds this by argument-dependent lookup, so failures show records in keyed form.
namespace pelliton {
template <class Record>
requires requires(const Record& record) { writeValue(record); }
void PrintTo(const Record& record, std::ostream* os) { *os << KeyedCoding::write(writeValue(record)); }
}  // namespace pelliton

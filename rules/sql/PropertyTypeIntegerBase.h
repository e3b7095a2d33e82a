#pragma once

#include <cstdint>
#include <string>

#include "rules/conditions/EComparisonOperator.h"

namespace rules
{

struct SQLPropertyAccessStatement;

// The SQL comparison of an integer property over a scalar access: is, less, greater and isempty
// (which tests for NULL). The value is written in decimal; nothing is quoted.
struct PropertyTypeIntegerBase
{
    static std::string toSqlComparator(std::int64_t value, EComparisonOperator op,
                                       const SQLPropertyAccessStatement& access);
    static std::string toSqlComparator(std::uint64_t value, EComparisonOperator op,
                                       const SQLPropertyAccessStatement& access);
};

}  // namespace rules

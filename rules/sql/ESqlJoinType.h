#pragma once

#include <cstdint>

namespace rules
{

// The keyword of a join clause.
enum class ESqlJoinType : std::uint8_t
{
    Left = 0,   // "LEFT JOIN"
    Inner = 1,  // "INNER JOIN"
};

const char* sqlJoinKeyword(ESqlJoinType type) noexcept;

}  // namespace rules

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace events
{

// One agent code and the text with which exports and dumps name it.
struct CodeName
{
    std::int64_t code;
    std::string_view name;
};

// The name of a code in a table; empty for a code the table lacks (such codes are still stored).
inline std::string_view nameOfCode(std::span<const CodeName> table, std::int64_t code)
{
    for (const auto& row : table)
    {
        if (row.code == code)
        {
            return row.name;
        }
    }
    return {};
}

}  // namespace events

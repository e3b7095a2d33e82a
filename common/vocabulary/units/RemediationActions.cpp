/*
 * Maps a remediation action's name to its number by scanning a small constant table.
 */
#include "common/vocabulary/units/RemediationActions.h"

#include <array>
#include <utility>

namespace utils
{

namespace
{

constexpr std::array<std::pair<std::string_view, std::int32_t>, 3> remediationActions{{
    {"scan", 0},
    {"isolate", 1},
    {"shutdown", 2},
}};

}  // namespace

std::optional<std::int32_t> remediationActionKind(std::string_view action)
{
    // The comparison is exact: "isolate" gives 1, while "Isolate" or an empty text gives no value.
    for (const auto& [name, kind] : remediationActions)
        if (name == action)
            return kind;
    return std::nullopt;
}

}  // namespace utils

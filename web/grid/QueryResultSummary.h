#pragma once

#include <cstdint>
#include <optional>

namespace json_generator
{

// What a list answer says about the whole list beside its page of rows.
struct QueryResultSummary
{
    std::uint64_t totalCount = 0;
    bool isTotalCountReal = false;
    std::optional<std::int64_t> maxId;
    bool sessionRefreshed = false;
};

}  // namespace json_generator

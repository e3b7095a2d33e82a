#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "web/grid/JGInputFilters.h"

namespace json_generator
{

// The keys of one grid list in list order, collected once and then paged through. Shared by the
// session cache and the requests that read it; a session in the cache is never changed, a top-up
// fills a copy that replaces it.
struct SessionData
{
    using Keys = std::vector<std::int64_t>;
    // One row per entry when the session table has several columns.
    using Rows = std::deque<std::vector<std::int64_t>>;

    utils::TimePoint createdAt{};
    JGInputFilters inputFilters;
    utils::uuidtags::TypedUuid<utils::uuidtags::UserTag> userId;
    std::variant<Keys, Rows> rows;
    std::uint64_t totalCount = 0;
    std::optional<std::int64_t> maxId;
    // False when the rows were cut at a row limit, so that more rows may match.
    bool isTotalCountReal = false;

    // The number of keys or rows held.
    std::size_t size() const noexcept
    {
        return std::visit([](const auto& held) { return held.size(); }, rows);
    }
};

}  // namespace json_generator

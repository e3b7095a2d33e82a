#pragma once

#include <cstdint>

namespace da
{

// The search results' numbering of a stored event.
inline constexpr std::int32_t kStoredEventSearchResult = 8;

// One object a search found, as the task's stored results keep it; objectType is the search results'
// numbering (8 for a stored event).
struct SearchResultRow
{
    std::int32_t taskId = 0;
    std::int32_t objectType = 0;
    std::int64_t objectId = 0;

    bool operator==(const SearchResultRow&) const = default;
};

}  // namespace da

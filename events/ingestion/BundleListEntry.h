#pragma once

#include <cstdint>
#include <string>

namespace events
{

// One stored entry as a listing reports it.
struct BundleListEntry
{
    std::u16string name;            // relative path within the tag, levels separated by '/'
    std::uint64_t size = 0;         // bytes
    std::int64_t lastModified = 0;  // 100-ns ticks since 1970-01-01 UTC, whole seconds
};

}  // namespace events

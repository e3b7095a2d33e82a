#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events/ingestion/BundleListEntry.h"

namespace events
{

// A tagged store of byte entries; each entry has a name (a relative path) unique within its tag.
// Failures are thrown: filesystem errors, std::ios_base::failure, std::invalid_argument (unknown tag or
// a name that is not a plain relative path).
class IEventsBundleDataStorage
{
public:
    virtual ~IEventsBundleDataStorage() = default;

    virtual std::uint64_t usedSpace(std::string_view tag) = 0;
    // Replaces an existing entry of that name. Once it returns, the entry survives a crash.
    virtual void save(const std::string& data, std::string_view tag, const std::u16string& name) = 0;
    virtual void remove(std::string_view tag, const std::u16string& name) = 0;
    // The entry keeps its name and content; afterwards it exists only under toTag.
    virtual void rename(const std::u16string& name, std::string_view fromTag, std::string_view toTag) = 0;
    virtual std::string load(std::string_view tag, const std::u16string& name) = 0;
    // In no particular order; callers sort.
    virtual std::vector<BundleListEntry> list(std::string_view tag) = 0;
    // maxAge in 100-ns ticks; returns how many items were removed (what an item is depends on the store).
    virtual std::uint32_t removeOlderThan(std::int64_t maxAge, std::string_view tag) = 0;
};

}  // namespace events

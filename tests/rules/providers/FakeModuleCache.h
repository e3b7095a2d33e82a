#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "support/NullModuleInfoCache.h"

namespace componenttest
{

// A module information cache that answers from the records, cloud data, tags and file origins the
// test sets, counting what it was asked. Modules are found as the real cache finds them: by SHA-1,
// or by SHA-256 when the SHA-1 does not decide.
class FakeModuleCache final : public vqtest::NullModuleInfoCache
{
public:
    using vqtest::NullModuleInfoCache::getModuleMetadata;
    using vqtest::NullModuleInfoCache::getModuleRepunet;

    struct Entry
    {
        da::ModuleMetadata record;
        std::optional<cloudutils::CloudData> cloud;
        std::optional<da::ModuleTagSet> tags;
        std::map<std::int32_t, std::int32_t> originByComputer;
    };

    Entry& add(da::ModuleMetadata record)
    {
        entries.push_back(Entry{std::move(record), std::nullopt, std::nullopt, {}});
        return entries.back();
    }

    bool getModuleMetadata(const utils::UniqueModuleIdentifier& identifier, da::ModuleMetadata& out) override
    {
        ++recordLookups;
        const Entry* entry = find(identifier);
        if (entry == nullptr)
            return false;
        out = entry->record;
        return true;
    }
    bool getModuleRepunet(const utils::UniqueModuleIdentifier& identifier, cloudutils::CloudData& out) override
    {
        const Entry* entry = find(identifier);
        if (entry == nullptr || !entry->cloud)
            return false;
        out = *entry->cloud;
        return true;
    }
    std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier& identifier) override
    {
        ++tagLookups;
        const Entry* entry = find(identifier);
        return entry != nullptr ? entry->tags : std::nullopt;
    }
    std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                    std::int32_t computerId) override
    {
        const Entry* entry = find(identifier);
        if (entry == nullptr)
            return std::nullopt;
        const auto origin = entry->originByComputer.find(computerId);
        return origin != entry->originByComputer.end() ? std::optional<std::int32_t>(origin->second) : std::nullopt;
    }

    // The real cache's answer: a module without targets is flagged nowhere.
    bool getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&, std::vector<std::int32_t>&) override
    {
        return true;
    }

    std::deque<Entry> entries;
    int recordLookups = 0;
    int tagLookups = 0;

private:
    const Entry* find(const utils::UniqueModuleIdentifier& identifier) const
    {
        for (const Entry& entry : entries)
        {
            if (entry.record.identifier.matches(identifier))
                return &entry;
        }
        return nullptr;
    }
};

}  // namespace componenttest

#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "cloud/modinfo/IModuleInfoCache.h"

namespace componenttest
{

// A module information cache that answers from the records, cloud data, tags and file origins the
// test sets, counting what it was asked. Modules are found as the real cache finds them: by SHA-1,
// or by SHA-256 when the SHA-1 does not decide.
class FakeModuleCache final : public cloudutils::IModuleInfoCache
{
public:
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

    da::ModuleMetadataPtr getModuleMetadata(const utils::UniqueModuleIdentifier&) override { return nullptr; }
    da::ModuleMetadataPtr updateModuleMetadataUnderLock(const utils::UniqueModuleIdentifier&,
                                                        const MetadataEdit&) override
    {
        return nullptr;
    }
    cloudutils::CloudDataPtr getModuleRepunet(const utils::UniqueModuleIdentifier&, SteadyTime*,
                                              utils::TimePoint*) override
    {
        return nullptr;
    }
    cloudutils::CloudDataPtr updateModuleRepunet(const utils::UniqueModuleIdentifier&, const cloudutils::CloudData&,
                                                 utils::TimePoint, SteadyTime, bool) override
    {
        return nullptr;
    }
    void preloadModules(const std::unordered_set<utils::UniqueModuleIdentifier>&) override {}
    bool isRepunetInfoOutdated(const utils::UniqueModuleIdentifier&, SteadyTime) override { return true; }
    void setModulesSafeFlags(const std::vector<cloudutils::ModuleSafeFlag>&) override {}
    bool reservedQueryA(const utils::UniqueModuleIdentifier&) override { return false; }
    void clearModulesSafeFlags() override {}
    bool getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&, std::vector<std::int32_t>&) override
    {
        return true;
    }
    std::optional<std::uint8_t> getModuleSafeFlag(const utils::UniqueModuleIdentifier&) override
    {
        return std::nullopt;
    }
    void invalidateModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&) override {}
    void reservedHookB(const utils::UniqueModuleIdentifier&) override {}
    bool reservedQueryC(const utils::UniqueModuleIdentifier&) override { return false; }
    std::optional<std::int64_t> getModuleStorageValue(const utils::UniqueModuleIdentifier&) override
    {
        return std::nullopt;
    }
    cloudutils::ModuleInfoCacheStatistics getStatistics() override { return {}; }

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

/*
 * Implements the whole module information cache interface with answers that mean "nothing known":
 * null pointers, empty optionals, false, or an empty result. Each method first reports its own
 * name to one virtual hook and then returns its fixed answer. No state is kept, so updates are
 * dropped and a later read still finds nothing.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "cloud/modinfo/IModuleInfoCache.h"

namespace vqtest
{

// A module information cache that knows no module, for tests that only need one to exist, and the base
// of the tests' caches that answer some questions from their own tables: each overrides what it answers.
// Every question left unanswered goes through unanswered() first, which a test overrides to fail on
// questions the code under test must not ask.
class NullModuleInfoCache : public cloudutils::IModuleInfoCache
{
public:
    // Overloads share one name in the hook, so an override of unanswered() cannot tell this form
    // from the one that fills a reference. A derived class that overrides just one of them hides
    // the other from calls made through the derived type, unless it adds a using declaration.
    da::ModuleMetadataPtr getModuleMetadata(const utils::UniqueModuleIdentifier&) override
    {
        unanswered("getModuleMetadata");
        return nullptr;
    }
    // The edit is never called, so a test that relies on its side effects must override this.
    da::ModuleMetadataPtr updateModuleMetadataUnderLock(const utils::UniqueModuleIdentifier&,
                                                        const MetadataEdit&) override
    {
        unanswered("updateModuleMetadataUnderLock");
        return nullptr;
    }
    // The time pointers are left unwritten; a caller must not read them after a null result.
    cloudutils::CloudDataPtr getModuleRepunet(const utils::UniqueModuleIdentifier&, SteadyTime*,
                                              utils::TimePoint*) override
    {
        unanswered("getModuleRepunet");
        return nullptr;
    }
    cloudutils::CloudDataPtr updateModuleRepunet(const utils::UniqueModuleIdentifier&, const cloudutils::CloudData&,
                                                 utils::TimePoint, SteadyTime, bool) override
    {
        unanswered("updateModuleRepunet");
        return nullptr;
    }
    void preloadModules(const std::unordered_set<utils::UniqueModuleIdentifier>&) override
    {
        unanswered("preloadModules");
    }
    // The one yes-or-no question answered with true: a cache that holds nothing has nothing
    // current to offer.
    bool isRepunetInfoOutdated(const utils::UniqueModuleIdentifier&, SteadyTime) override
    {
        unanswered("isRepunetInfoOutdated");
        return true;
    }
    // On false the caller's metadata object keeps whatever it held before.
    bool getModuleMetadata(const utils::UniqueModuleIdentifier&, da::ModuleMetadata&) override
    {
        unanswered("getModuleMetadata");
        return false;
    }
    std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier&) override
    {
        unanswered("getModuleTags");
        return std::nullopt;
    }
    // The second argument is ignored too, so it never comes back as a fallback value.
    std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier&, std::int32_t) override
    {
        unanswered("getModuleFileOrigin");
        return std::nullopt;
    }
    bool getModuleRepunet(const utils::UniqueModuleIdentifier&, cloudutils::CloudData&) override
    {
        unanswered("getModuleRepunet");
        return false;
    }
    void setModulesSafeFlags(const std::vector<cloudutils::ModuleSafeFlag>&) override
    {
        unanswered("setModulesSafeFlags");
    }
    bool reservedQueryA(const utils::UniqueModuleIdentifier&) override
    {
        unanswered("reservedQueryA");
        return false;
    }
    void clearModulesSafeFlags() override { unanswered("clearModulesSafeFlags"); }
    // The vector is neither filled nor cleared, so earlier contents survive the call.
    bool getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&, std::vector<std::int32_t>&) override
    {
        unanswered("getModuleSafeFlagTargets");
        return false;
    }
    // An empty optional keeps "no flag known" apart from a stored flag of zero.
    std::optional<std::uint8_t> getModuleSafeFlag(const utils::UniqueModuleIdentifier&) override
    {
        unanswered("getModuleSafeFlag");
        return std::nullopt;
    }
    void invalidateModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&) override
    {
        unanswered("invalidateModuleSafeFlagTargets");
    }
    void reservedHookB(const utils::UniqueModuleIdentifier&) override { unanswered("reservedHookB"); }
    bool reservedQueryC(const utils::UniqueModuleIdentifier&) override
    {
        unanswered("reservedQueryC");
        return false;
    }
    std::optional<std::int64_t> getModuleStorageValue(const utils::UniqueModuleIdentifier&) override
    {
        unanswered("getModuleStorageValue");
        return std::nullopt;
    }
    // The braces value-initialise the result.
    cloudutils::ModuleInfoCacheStatistics getStatistics() override
    {
        unanswered("getStatistics");
        return {};
    }

protected:
    // Does nothing by default, so the fixed answer follows. An override that throws keeps the
    // caller from getting that answer; one that returns, for instance after recording the name,
    // lets it through. The argument is a string literal, so the pointer may be kept.
    virtual void unanswered(const char* question) { (void)question; }
};

}  // namespace vqtest

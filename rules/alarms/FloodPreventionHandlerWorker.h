/*
 * Keeps the working state of alarm flood prevention in memory: a set of rule ids, a table from
 * definition hashes to exclusions, and two sharded caches for mute decisions and rule families.
 * The set and the table have a mutex each, so work on one need not wait for the other. Reloads
 * take their data through the data-access interface passed in with the call, not through a stored
 * one.
 */
#pragma once

#include "common/containers/ShardedMap.h"
#include "rules/alarms/FloodPreventionHandler.h"

#include <boost/container_hash/hash.hpp>

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

namespace rules
{

class FloodPreventionHandlerWorker final : public FloodPreventionHandler
{
public:
    FloodPreventionHandlerWorker(IReporting& reporting, FloodPreventionSettings settings, utils::ITimeSource& time);

    const FloodPreventionSettings& settings() const override { return m_settings; }
    bool refresh(const da::DataAreaSupplier<da::IAlarmFloodData>& data, bool reloadExclusionHashes) override;
    std::optional<DefinitionHash> hashExclusionDefinition(const std::string& exclusionXml) const override;
    std::vector<ExclusionFamilies> findExclusionsByHash(const DefinitionHash& hash) const override;
    bool addExclusionHash(const std::optional<DefinitionHash>& hash, ExclusionFamilies exclusion) override;
    bool isRuleForbidden(std::int32_t ruleId) const override;
    std::optional<std::uint8_t> getMuteDecision(std::uint64_t alarmKeyHash) const override;
    bool setMuteDecision(std::uint64_t alarmKeyHash, utils::Ticks lifetime, std::uint8_t decision) override;
    std::int32_t getRuleFamilyId(da::IAlarmFloodData& dataAccess, std::int32_t ruleId) override;

private:
    struct MuteEntry
    {
        utils::TimePoint muteUntil{};
        std::uint8_t decision = 0;
    };

    using HashTable = std::unordered_map<DefinitionHash, std::vector<ExclusionFamilies>, boost::hash<DefinitionHash>>;

    bool reloadExclusionHashes(da::IAlarmFloodData& dataAccess);
    bool reloadForbiddenRules(da::IAlarmFloodData& dataAccess);

    // Held by reference and not owned, as is the time source below, so both must outlive this
    // object.
    IReporting& m_reporting;
    // Const, so the reference that settings() hands out needs no lock.
    const FloodPreventionSettings m_settings;
    utils::ITimeSource& m_time;

    // Mutable so that the const lookup can lock it.
    mutable std::mutex m_forbiddenMutex;
    std::unordered_set<std::int32_t> m_forbidden;

    mutable std::shared_mutex m_hashesMutex;
    HashTable m_hashes;

    containers::ShardedMap<std::uint64_t, MuteEntry> m_muteCache;
    containers::ShardedMap<std::int32_t, std::int32_t> m_familyCache;
};

}  // namespace rules

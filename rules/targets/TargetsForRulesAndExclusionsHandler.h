#pragma once

#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "db/access/DataAreaSupplier.h"
#include "db/access/RulesContentRecords.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"

class IReporting;
namespace da
{
class IObjectTargetsData;
}  // namespace da
namespace groups
{
class IGroupsManager;
}

namespace rules
{

// The in-memory copy of every rule family's and exclusion's targets. Readers (event evaluation, the
// agents' rule distribution) take the lock shared; a reload reads the database outside the lock and only
// swaps the maps under it.
class TargetsForRulesAndExclusionsHandler : public ITargetsForRulesAndExclusionsHandler
{
public:
    // All borrowed; they outlive the cache. Each reload reads through new objects of `targets`.
    TargetsForRulesAndExclusionsHandler(IReporting& reporting, da::DataAreaSupplier<da::IObjectTargetsData> targets,
                                        groups::IGroupsManager& groups);

    bool reload() override;
    std::vector<std::int32_t> getRuleFamilyTargets(std::int32_t ruleFamilyId) override;
    std::vector<std::int32_t> getExclusionTargets(std::int32_t exclusionId) override;
    std::vector<boost::uuids::uuid> getRuleFamilyTargetUuids(std::int32_t ruleFamilyId) override;
    std::vector<boost::uuids::uuid> getExclusionTargetUuids(std::int32_t exclusionId) override;
    std::vector<std::int32_t> toTargetIds(const std::vector<boost::uuids::uuid>& groupUuids,
                                          const std::vector<std::int32_t>& fallback) override;
    void setRuleFamilyTargets(std::int32_t ruleFamilyId, const std::vector<std::int32_t>& targets) override;
    void setExclusionTargets(std::int32_t exclusionId, const std::vector<std::int32_t>& targets) override;

private:
    bool reloadRules();
    bool reloadExclusions();
    std::vector<boost::uuids::uuid> uuidsOf(const std::vector<std::int32_t>& ids);

    da::TargetsByRules m_rules;
    da::TargetsByExclusions m_exclusions;
    std::shared_mutex m_mutex;
    IReporting& m_reporting;
    da::DataAreaSupplier<da::IObjectTargetsData> m_dataAccess;
    groups::IGroupsManager& m_groups;
};

}  // namespace rules

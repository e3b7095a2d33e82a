#pragma once

#include <cstdint>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace rules
{

// The computers and groups each rule family and each exclusion is limited to, kept in memory so that
// evaluation never reads the database. Every getter returns a copy.
class ITargetsForRulesAndExclusionsHandler
{
public:
    virtual ~ITargetsForRulesAndExclusionsHandler() = default;

    // Reloads both target maps from the database; false when that failed.
    virtual bool reload() = 0;
    // Node ids; empty when the family or exclusion has no entry.
    virtual std::vector<std::int32_t> getRuleFamilyTargets(std::int32_t ruleFamilyId) = 0;
    virtual std::vector<std::int32_t> getExclusionTargets(std::int32_t exclusionId) = 0;
    virtual std::vector<boost::uuids::uuid> getRuleFamilyTargetUuids(std::int32_t ruleFamilyId) = 0;
    virtual std::vector<boost::uuids::uuid> getExclusionTargetUuids(std::int32_t exclusionId) = 0;
    // The node ids of the UUIDs that name an existing node, in input order; the fallback when none does.
    virtual std::vector<std::int32_t> toTargetIds(const std::vector<boost::uuids::uuid>& groupUuids,
                                                  const std::vector<std::int32_t>& fallback) = 0;
    virtual void setRuleFamilyTargets(std::int32_t ruleFamilyId, const std::vector<std::int32_t>& targets) = 0;
    virtual void setExclusionTargets(std::int32_t exclusionId, const std::vector<std::int32_t>& targets) = 0;
};

}  // namespace rules

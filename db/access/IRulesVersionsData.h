#pragma once

#include <cstdint>

#include "common/utils/Ticks.h"
#include "db/access/ChangedRuleEngineData.h"

namespace da
{

// The versions of the data the rule evaluation caches: rules, exclusions, module safe flags and tags. The calling
// rules are those of DataAreas.
class IRulesVersionsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IRulesVersionsData() = default;

    // Rules-evaluation data versions.
    virtual std::int32_t getModulesSafeFlagsVersion() = 0;
    virtual std::int32_t getCurrentRulesRevision() = 0;
    // The rule versions changed after the revision; lastVersion reaches the newest revision read (it stays at
    // the given revision without a row).
    virtual ChangedRuleEngineData<ChangedRule> getRulesListChangedSinceVersion(int sinceVersion) = 0;
    virtual std::int32_t getExclusionsVersion() = 0;
    // The process-wide tags-objects revision, read from the database on first use.
    virtual std::int32_t getCurrentTagsObjectsRevision() = 0;
    // The exclusions changed after the version, with the rule families each applies to; lastVersion reaches the
    // newest version read (it stays at the given version without a row).
    virtual ChangedRuleEngineData<ChangedExclusion> getExclusionsInfo(int sinceVersion) = 0;
    // The module safe flags changed after the version with their targets; lastVersion is the newest version read,
    // 0 without a row.
    virtual ChangedRuleEngineData<ChangedModuleSafeFlag> getModulesSafeFlagInfo(int sinceVersion) = 0;
    // The module tags attached or removed after the revision, grouped by module; lastVersion is the current
    // tags-objects revision, or the newest revision read when that is later.
    virtual ChangedRuleEngineData<ChangedModuleTags> getModulesTagsChangedSinceVersion(int sinceVersion) = 0;
};

}  // namespace da

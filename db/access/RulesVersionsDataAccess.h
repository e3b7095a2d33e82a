/*
 * Serves incremental reads of rule data: a caller passes the version it holds and gets the changed
 * entries together with a lastVersion. The plain version getters return a number alone.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IRulesVersionsData.h"

namespace da
{

// IRulesVersionsData on the calling thread's connection of the shared core.
class RulesVersionsDataAccess : public virtual DataAccessArea, public virtual IRulesVersionsData
{
public:
    using time_point = utils::TimePoint;

    explicit RulesVersionsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::int32_t getModulesSafeFlagsVersion() override;
    std::int32_t getCurrentRulesRevision() override;
    ChangedRuleEngineData<ChangedRule> getRulesListChangedSinceVersion(int sinceVersion) override;
    std::int32_t getExclusionsVersion() override;
    // Read from the database once per process, then answered from memory;
    // getModulesTagsChangedSinceVersion calls it before its own query.
    std::int32_t getCurrentTagsObjectsRevision() override;
    ChangedRuleEngineData<ChangedExclusion> getExclusionsInfo(int sinceVersion) override;
    ChangedRuleEngineData<ChangedModuleSafeFlag> getModulesSafeFlagInfo(int sinceVersion) override;
    ChangedRuleEngineData<ChangedModuleTags> getModulesTagsChangedSinceVersion(int sinceVersion) override;
};

}  // namespace da

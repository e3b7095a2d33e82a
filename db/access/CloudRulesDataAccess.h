/*
 * Declares the cloud rule operations for an installation that keeps no cloud-owned copies: each
 * override ignores its argument, leaves the database alone and returns false.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/ICloudRulesData.h"

namespace da
{

// ICloudRulesData on the calling thread's connection of the shared core.
class CloudRulesDataAccess : public virtual DataAccessArea, public virtual ICloudRulesData
{
public:
    using time_point = utils::TimePoint;

    // As a virtual base, DataAccessArea takes its core from the most derived class, not from here.
    explicit CloudRulesDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    bool insertOrUpdateNimbraRule(const da::Rule& rule) override;
    bool insertOrUpdateNimbraExclusion(const da::Exclusion& exclusion) override;
    bool removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>& keptRuleUuids) override;
    bool removeNotPresentNimbraExclusions(const std::vector<boost::uuids::uuid>& keptExclusionUuids) override;
};

}  // namespace da

#pragma once

#include <memory>
#include <utility>

#include "db/access/CloudRulesDataAccess.h"

namespace da
{

// The cloud rule service's rules and exclusions, where that service owns them: ordinary rows found again
// through their cloud UUIDs, filed under the core's cloud object kinds.
class NimbraCloudRulesDataAccess final : public CloudRulesDataAccess
{
public:
    explicit NimbraCloudRulesDataAccess(std::shared_ptr<DataAccessCore> core)
        : DataAccessArea(core), CloudRulesDataAccess(core)
    {
    }

    bool insertOrUpdateNimbraRule(const da::Rule& rule) override;
    bool insertOrUpdateNimbraExclusion(const da::Exclusion& exclusion) override;
    bool removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>& keptRuleUuids) override;
    bool removeNotPresentNimbraExclusions(const std::vector<boost::uuids::uuid>& keptExclusionUuids) override;
};

}  // namespace da

#pragma once

#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/access/Exclusion.h"
#include "db/access/Rule.h"

namespace da
{

// The rules and exclusions owned by the cloud rule service, as the server keeps its local copy of them. The
// calling rules are those of DataAreas. Where rules are not cloud-owned every operation answers false and
// does nothing.
class ICloudRulesData
{
public:
    virtual ~ICloudRulesData() = default;

    // Stores a rule converted from the cloud (its cloudIds set), found again by its rule UUID; false when a
    // write did not take.
    virtual bool insertOrUpdateNimbraRule(const Rule& rule) = 0;
    // Stores an exclusion converted from the cloud (its exclusionUuid set), with its targets and rule links.
    virtual bool insertOrUpdateNimbraExclusion(const Exclusion& exclusion) = 0;
    // Removes every stored cloud rule, respectively exclusion, whose cloud UUID is not listed; all of them for
    // an empty list.
    virtual bool removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>& keptRuleUuids) = 0;
    virtual bool removeNotPresentNimbraExclusions(const std::vector<boost::uuids::uuid>& keptExclusionUuids) = 0;
};

}  // namespace da

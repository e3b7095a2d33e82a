#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/RulesContentRecords.h"

namespace da
{

// The targets of rules, exclusions and the other objects that have some. The calling rules are those of DataAreas.
class IObjectTargetsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IObjectTargetsData() = default;

    // Targets of objects.
    virtual std::vector<int> getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId) = 0;
    // The targets of every rule family and of every exclusion (objects of this data access's own kinds).
    virtual TargetsByRules getTargetsForAllRules() = 0;
    virtual TargetsByExclusions getTargetsForAllExclusions() = 0;
};

}  // namespace da

#pragma once

#include <cstdint>
#include <vector>

namespace rules
{

// Derives an exclusion from a flooding rule's recent alarms and stores it for the given groups (an
// empty list: for every computer). True when an exclusion was created or an existing one widened.
class IAutoExclusionCreator
{
public:
    virtual ~IAutoExclusionCreator() = default;

    virtual bool createExclusionForRule(std::int32_t ruleId, const std::vector<std::int32_t>& groupIds) = 0;
};

}  // namespace rules

#pragma once

#include "rules/targets/TargetsForRulesAndExclusionsHandler.h"

namespace rules
{

// The targets cache of a server whose rule data is owned elsewhere: filled from the database, never
// changed by the setters.
class ReadOnlyTargetsForRulesAndExclusionsHandler : public TargetsForRulesAndExclusionsHandler
{
public:
    using TargetsForRulesAndExclusionsHandler::TargetsForRulesAndExclusionsHandler;

    void setRuleFamilyTargets(std::int32_t ruleFamilyId, const std::vector<std::int32_t>& targets) override;
    void setExclusionTargets(std::int32_t exclusionId, const std::vector<std::int32_t>& targets) override;
};

}  // namespace rules

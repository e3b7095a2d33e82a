/*
 * Overrides both setters with empty bodies, so calls return silently and the cached targets stay
 * as loaded.
 */
#include "rules/targets/ReadOnlyTargetsForRulesAndExclusionsHandler.h"

namespace rules
{

void ReadOnlyTargetsForRulesAndExclusionsHandler::setRuleFamilyTargets(std::int32_t, const std::vector<std::int32_t>&)
{
}

void ReadOnlyTargetsForRulesAndExclusionsHandler::setExclusionTargets(std::int32_t, const std::vector<std::int32_t>&) {}

}  // namespace rules

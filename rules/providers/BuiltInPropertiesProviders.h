#pragma once

#include <vector>

#include "rules/providers/PropertiesProviderSet.h"

namespace cloudutils
{
class IModuleInfoCache;
}  // namespace cloudutils

namespace utils
{
class ITimeSource;
}  // namespace utils

namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace rules
{

// The factories of the rule components this build has, one per component, in the order the rule
// loading creates them. PropertiesProviderSet::fromFactories turns them into an engine's prototypes.
std::vector<PropertiesProviderFactory> builtInPropertiesProviderFactories();

// The factories of "Module" and "ClientModule", which read the module information cache: with
// `withScore` the 31-property variants (upload, rule matching and search engines), otherwise the
// 30-property ones (the rules editor's engine). The cache and the time source must outlive the
// factories and every provider they make.
std::vector<PropertiesProviderFactory> moduleInfoPropertiesProviderFactories(cloudutils::IModuleInfoCache& cache,
                                                                             utils::ITimeSource& timeSource,
                                                                             bool withScore);

// The factories of "Repunet", "ClientRepunet", "Halcyra" and "ClientHalcyra", which read the module
// information cache. With `legacySafeFlags` the safe-flag components also answer the computer
// properties older rules use (upload, rule matching, search and exclusion engines); without, they
// answer "Safe" alone (the rules editor's engine). The cache must outlive every provider they make.
std::vector<PropertiesProviderFactory> moduleReputationPropertiesProviderFactories(cloudutils::IModuleInfoCache& cache,
                                                                                   bool legacySafeFlags);

// The factory of "SystemInfo", which reads the computer's data from the groups manager; the manager
// must outlive every provider it makes.
std::vector<PropertiesProviderFactory> computerPropertiesProviderFactories(groups::IGroupsManager& groupsManager);

}  // namespace rules

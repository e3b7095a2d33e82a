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

}  // namespace rules

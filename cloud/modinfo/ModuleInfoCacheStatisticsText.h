#pragma once

#include <string>

#include "cloud/modinfo/ModuleInfoCacheStatistics.h"

class IReporting;

namespace cloudutils
{

class IModuleInfoCache;

// The line the server logs once a minute about the module information cache.
std::string moduleInfoCacheStatisticsText(const ModuleInfoCacheStatistics& statistics);

// Takes the counters (which restarts them) and logs them when debug lines are written.
void logModuleInfoCacheStatistics(IModuleInfoCache& cache, IReporting& reporting);

}  // namespace cloudutils

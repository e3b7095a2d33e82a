/*
 * Turns the cache's counters into one log line. Taking the counters and formatting them are
 * separate, so the text can be built without a cache.
 */
#include "cloud/modinfo/ModuleInfoCacheStatisticsText.h"

#include <fmt/format.h>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/reporting/IReporting.h"

namespace cloudutils
{

std::string moduleInfoCacheStatisticsText(const ModuleInfoCacheStatistics& s)
{
    using C = ModuleInfoCacheStatistics;
    // Arguments follow the text, not the counter order: counters equal to their own indexes print
    // 0/1, 7/8, 4/3/2, 6/5 and 9.
    return fmt::format("ModulesCache statistics: metadata misses: {}/{}, flags misses: {}/{}, RN {}/{}/{}, RN modules: "
                       "{}/{} trims: {}",
                       s[C::StorageLoads], s[C::MetadataRequests], s[C::SafeFlagTargetLoads],
                       s[C::SafeFlagTargetRequests], s[C::Unused], s[C::LoadsAndOnDemandQueries], s[C::RepunetRequests],
                       s[C::UnrecognisedAnswers], s[C::OnDemandQueries], s[C::EvictionRuns]);
}

void logModuleInfoCacheStatistics(IModuleInfoCache& cache, IReporting& reporting)
{
    // Taken before the level check, so the counters restart even when nothing is logged.
    const ModuleInfoCacheStatistics statistics = cache.getStatistics();
    if (reporting.passes(ReportingLevel::Debug))
        reporting.debug("{}", moduleInfoCacheStatisticsText(statistics));
}

}  // namespace cloudutils

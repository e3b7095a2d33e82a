/*
 * Turns the histogram counts and the score of a strategy into shares of the analysed alarms and
 * logs them. The caller passes the counts separately, so this code needs no knowledge of the
 * histogram's type.
 */
#include "rules/autoexclusion/StrategyAnalysisLog.h"

#include <iterator>
#include <string>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "rules/autoexclusion/AnalysisStrategy.h"
#include "rules/autoexclusion/AutoExclusionStrategies.h"

namespace rules
{

void logStrategyAnalysis(IReporting& reporting, const AnalysisStrategy& strategy,
                         const std::vector<std::uint64_t>& histogramCounts, std::size_t analysedCount)
{
    // Skips the formatting work when Info messages would be dropped.
    if (!reporting.passes(Info))
        return;
    const double total = static_cast<double>(analysedCount);
    double sum = 0;
    std::string shares;
    for (const std::uint64_t count : histogramCounts)
    {
        const double share = static_cast<double>(count) / total;
        sum += share;
        fmt::format_to(std::back_inserter(shares), "{}{:.4f}", shares.empty() ? "" : ",", share);
    }
    reporting.info("strategy: {}", describeStrategy(strategy));
    // The doubled braces print literal ones: counts 3 and 1 of 4 alarms read 2:{1.0000 =
    // 0.7500,0.2500}.
    reporting.info("histogram: {}:{{{}}}", histogramCounts.size(), fmt::format("{:.4f} = {}", sum, shares));
    reporting.info("score: {:.4f}", static_cast<double>(strategy.score().covered) / total);
}

}  // namespace rules

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IReporting;

namespace rules
{

class AnalysisStrategy;

// The three Info lines of an analysis: the strategy, the share of every histogram entry (counts in
// the histogram's order) with their sum, and the covered share.
void logStrategyAnalysis(IReporting& reporting, const AnalysisStrategy& strategy,
                         const std::vector<std::uint64_t>& histogramCounts, std::size_t analysedCount);

}  // namespace rules

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/autoexclusion/AnalysisStrategy.h"
#include "rules/autoexclusion/AutoExclusionStrategySetting.h"

class IReporting;

namespace rules
{

using AnalysisStrategyList = std::vector<std::unique_ptr<AnalysisStrategy>>;

// The strategies of the valid settings, in their order; an invalid setting is logged and skipped.
AnalysisStrategyList createAutoExclusionStrategies(const std::vector<std::string>& settings, IReporting& reporting);

// An invalid text gives the defaults with no property.
AutoExclusionStrategySetting parseAutoExclusionStrategySetting(std::string_view text);

// "(low/high)" with fractions written with a decimal point; valid only when high >= low.
bool parseAutoExclusionThresholds(std::string_view text, std::pair<double, double>& thresholds);

// One property gives a unary strategy, more a multary one; none gives nothing.
std::unique_ptr<AnalysisStrategy> createAutoExclusionStrategy(const AutoExclusionStrategySetting& setting);

// "filename,~commandline (0.2/0.9)"
std::string describeStrategy(const AnalysisStrategy& strategy);

}  // namespace rules

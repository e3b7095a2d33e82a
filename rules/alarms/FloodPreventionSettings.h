#pragma once

#include "common/utils/Ticks.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace utils
{
class ConfigurationManager;
}

namespace rules
{

// The validated settings of alarm flood prevention, read once at start-up. Periods are whole
// seconds; the mute duration keeps full tick resolution.
struct FloodPreventionSettings
{
    bool silentRulesForbidden = true;
    int exclusionBarrierCount = 12;
    std::int64_t exclusionBarrierPeriodSeconds = 3600;
    bool exclusionBarrierEnabled = true;
    int muteBarrierCount = 100;
    std::int64_t muteBarrierPeriodSeconds = 3600;
    bool muteBarrierEnabled = true;
    int globalMuteBarrierCount = 1000;
    std::int64_t globalMuteBarrierPeriodSeconds = 3600;
    bool globalMuteBarrierEnabled = true;
    utils::Ticks muteDuration{utils::kTicksPerDay};
    bool delayedCheck = true;
    int sampleLimit = 1000;
    bool analysisInfo = false;
    // Rules that never receive an automatic exclusion (read only with the exclusion barrier on).
    std::vector<boost::uuids::uuid> autoexclusionForbidden;
    // Automatic exclusion strategy descriptions, unparsed (read only with the exclusion barrier on).
    std::vector<std::string> strategies;
    std::vector<std::string> wmiQueryStrategies;
    std::vector<std::string> openProcessStrategies;
    std::vector<std::string> dllLoadStrategies;
};

// Reads and validates the settings of the sections "AlarmsFloodPrevention" and
// "AutoexclusionStrategiesFP". Throws std::runtime_error for a value out of range or an
// unparsable forbidden-rule entry.
FloodPreventionSettings readFloodPreventionConfig(const utils::ConfigurationManager& configuration);

}  // namespace rules

/*
 * Maps an alarm kind to its export name by using the enum value as an index.
 */
#include "events/model/TriggeredAlarmContext.h"

#include <array>

namespace events
{

std::string_view alarmTypeName(AlarmType type)
{
    // The order must follow the values of AlarmType, and a new kind needs its name at the matching
    // position.
    static constexpr std::array<std::string_view, 9> kNames{
        "UnknownAlarm",      "RuleActivated", "MalwareFoundOnDisk", "MalwareFoundInMemory",  "ExploitDetected",
        "FirewallDetection", "HipsDetection", "BlockedAddress",     "CryptoBlockerDetection"};
    const auto index = static_cast<std::int32_t>(type);
    // An enum can hold values without an enumerator, so both ends are checked: 8 gives
    // "CryptoBlockerDetection", while 9 and -1 give an empty view.
    return index >= 0 && index < static_cast<std::int32_t>(kNames.size()) ? kNames[index] : std::string_view{};
}

}  // namespace events

/*
 * Names account activity codes by their position in a fixed table.
 */
#include "events/model/BaseUserActivityEvent.h"

namespace events
{

std::string_view BaseUserActivityEvent::activityTypeName(std::int32_t type)
{
    static constexpr std::string_view kNames[] = {"UserLogin",    "UserLogout",       "UserActivated",
                                                  "UserDisabled", "UserAddedToGroup", "UserRemovedFromGroup",
                                                  "UserCreated",  "UserRemoved"};
    // Codes start at 1 and indexes at 0: 8 reads kNames[7], while 0 and 9 fail the range check.
    return type >= 1 && type <= static_cast<std::int32_t>(std::size(kNames)) ? kNames[type - 1] : std::string_view{};
}

}  // namespace events

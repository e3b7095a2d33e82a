#pragma once

#include "events/description/EventArgument.h"

namespace utils
{
class ISerializer;
}

namespace events
{

// Text as a JSON string; a process as {"label", "processId"}; a module as {"label", "moduleId",
// "hasUrlOrigin", "hasEmailOrigin", "hasRdpclipOrigin"}.
void writeEventArgument(utils::ISerializer& serializer, const EventArgument& argument);

}  // namespace events

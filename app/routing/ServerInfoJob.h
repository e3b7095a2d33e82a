#pragma once

#include <cstdint>
#include <string>

#include "agents/control/IControlHandler.h"

namespace application
{

// {"serverInfo": {"FilterOutDatabaseEvents": mask, "serverVersionInfo": version}}
std::string makeAgentServerInfoJson(std::uint32_t eventFilterMask);

// The agents' "serverInfo" job: answers a status poll whose agent reports another event-filter mask (as an
// integer) or another server version (as a text) with the current ones; leaves every other poll alone. A
// body that is no JSON raises the parser's error inside the control channel.
control_channel::ControlJob makeServerInfoJob(std::uint32_t eventFilterMask);

}  // namespace application

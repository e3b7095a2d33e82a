#pragma once

#include <boost/uuid/uuid.hpp>

namespace platform
{
class Registry;
}

namespace machine_data
{

// The instance identifier of the organisation's management agent installed on this machine: the value
// "ProductInstanceID" of "SOFTWARE\Korvan\Taliso\Agent\CurrentVersion\Info" in the machine's key/value store,
// in the hyphenated form of 36 characters. The nil UUID when there is none or the text is anything else.
boost::uuids::uuid getAgentProductInstanceId();
boost::uuids::uuid getAgentProductInstanceId(const platform::Registry& registry);

}  // namespace machine_data

#pragma once

#include "common/identifiers/MachineKey.h"
#include "web/http/HttpRequest.h"

namespace control_channel
{

// Reads the calling computer's key from the "MACHINE" parameter of an agent request (route argument or
// header): name, colon, UUID. True when a name or a UUID was found; the key is untouched otherwise.
bool getMachineKey(const web::HttpRequest& request, utils::MachineKey& key);

}  // namespace control_channel

#pragma once

#include <boost/uuid/uuid.hpp>

#include "common/json/JsonValue.h"

namespace api_helper
{

// The UUID a member of a public request body holds as text. A member that is no string throws the JSON
// library's error; a text that is not in the 8-4-4-4-12 form throws ApiError 400 (index 10): either way the
// caller's mistake, never a server error.
boost::uuids::uuid readBodyUuid(const utils::JsonValue& member);

}  // namespace api_helper

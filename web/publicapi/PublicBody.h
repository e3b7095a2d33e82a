#pragma once

#include <string_view>

#include "common/json/JsonValue.h"

namespace api_helper
{

// The JSON document of a public request's body, or an empty pointer for an empty body (the route decides
// what that means). A body that is no JSON document is ApiError 400 (index 14).
utils::JsonValuePtr parseBodyJson(std::string_view body);

}  // namespace api_helper

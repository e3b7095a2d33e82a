#pragma once

#include <optional>
#include <string>

#include "common/json/JsonValue.h"

namespace api_helper
{

// Optional members of a public request body. An absent member (or no object at all) gives nothing; a
// member of a form that cannot be read is the caller's mistake and throws ApiError 400 "Incorrect body
// parameter", never a server error.

// true/false, a non-zero number, or a text of zeros ending in "0" or "1" ("+1", "001", "-0").
std::optional<bool> readBodyBool(const utils::JsonValuePtr& body, const char* name);
// A string member's text.
std::optional<std::string> readBodyString(const utils::JsonValuePtr& body, const char* name);

}  // namespace api_helper

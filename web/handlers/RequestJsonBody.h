#pragma once

#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

#include "common/json/JsonValue.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

// The request body as the JSON object a handler works on: null for an empty or all-white body; the
// member "body" when the root has one that is an object (the console wraps some requests), else the
// root. utils::JsonParserError when the text is no JSON or the root is no object.
utils::JsonValuePtr parseJsonBody(HttpRequestBodyView body);

// The body's own root object, white space around it ignored, never unwrapped: null for an empty or
// all-white body; utils::JsonParserError when the text is no JSON or the root is no object.
utils::JsonValuePtr parseTopLevelJsonBody(HttpRequestBodyView body);

// The member of that name when the value is an object; null when it is not, or has no such member.
utils::JsonValuePtr jsonMember(const utils::JsonValuePtr& value, std::string_view name);

// The string member "sessionContextVariant", empty without a body or such a member.
std::string getSessionContextVariant(const utils::JsonValuePtr& body);

// True when the grid asks only for the number of rows ("sessionContextVariant" is "totalCount").
bool isTotalCountRequest(const utils::JsonValuePtr& body);

// The grid session the request names in "sessionId", else defaultId. A member that is no string, or
// no UUID, throws utils::JsonParserError (a malformed request).
boost::uuids::uuid getSessionId(const utils::JsonValuePtr& body, const boost::uuids::uuid& defaultId);

}  // namespace web

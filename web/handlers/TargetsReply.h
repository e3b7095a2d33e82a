#pragma once

#include <cstdint>
#include <vector>

#include "db/access/Target.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

struct HandlerAccessContext;

// 200 {"targets": [the targets whose group or computer the token's user may see, in list order],
// "inaccessibleCount": how many were left out}.
HttpReply makeTargetsReply(const std::vector<da::Target>& targets, const HandlerAccessContext& access,
                           const jwt::Token& token);

// Appends the integers of the body's "targets" array. False for a body of only white space or one without
// "targets"; utils::JsonParserError when the body is no JSON, "targets" is no array, or an element is no
// integer.
bool parseTargetIds(HttpRequestBodyView body, std::vector<std::int32_t>& ids);

}  // namespace web

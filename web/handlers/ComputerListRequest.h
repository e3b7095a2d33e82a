#pragma once

#include <string>
#include <string_view>

#include "common/json/JsonValue.h"

namespace web
{

// Readers of the members a computers or groups request may carry. A member of the wrong kind where a
// reader insists on one throws utils::JsonParserError, which the connection answers 400.

// The body names its group by a "groupUuid" text that is no UUID (and has no "groupId", which would win).
bool hasUnreadableGroupUuid(const utils::JsonValuePtr& body);

// The body's "accessRight" has the shape of a right but its first element is a text that is no UUID.
bool hasUnreadableAccessRight(const utils::JsonValuePtr& body);

// The body is an object whose member of that name holds the literal true.
bool hasTrueMember(const utils::JsonValuePtr& body, std::string_view name);

// The text as an SQL string literal: in single quotes, each single quote and backslash inside doubled.
std::string sqlStringLiteral(std::string_view text);

}  // namespace web

#pragma once

#include <optional>

#include "common/json/JsonValue.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/groups/INode.h"

namespace groups
{
class IGroupsManager;
}

namespace web
{

// The group a list request is scoped to: "groupId" (an integer, looked up by id), otherwise "groupUuid"
// or "groupName" (strings), otherwise the root group. Without a request, or without any of the three,
// the root group. A named group that does not exist gives an empty node, unless "strictGroup" is true:
// then HttpError 404. A member of the wrong kind throws utils::JsonParserError.
groups::INodePtr parseGroupSelection(const utils::JsonValuePtr& request, groups::IGroupsManager& groups);

// The right of the member "accessRight": an array of exactly a UUID text and an integer access type.
// No value for any other shape or an unreadable UUID; a first element that is not a string throws
// utils::JsonParserError.
std::optional<taliso::AccessRight> parseAccessRight(const utils::JsonValuePtr& body);

}  // namespace web

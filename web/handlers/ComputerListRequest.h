#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json/JsonValue.h"

namespace web
{

// Readers of the members a computers or groups request may carry. A member of the wrong kind where a
// reader insists on one throws utils::JsonParserError, which the connection answers 400.

// "localFilters"."subgroups" when it is a boolean; false without it, without a body, or for another kind.
bool readSubgroupsFlag(const utils::JsonValuePtr& body);

// The condition objects of the column in "localFilters"."filterTree": the column's own condition when
// the tree is a single condition, or those of its "AND" array and of one nested "AND" level.
std::vector<utils::JsonValuePtr> findFilterConditions(const utils::JsonValuePtr& body, std::string_view column);

// The "GE" text of the one condition of "resolved_bytime_timerange" in the filter tree; "0001-01-01"
// without a body or with another number of conditions.
std::string readResolutionDate(const utils::JsonValuePtr& body);

// The body names its group by a "groupUuid" text that is no UUID (and has no "groupId", which would win).
bool hasUnreadableGroupUuid(const utils::JsonValuePtr& body);

// The body's "accessRight" has the shape of a right but its first element is a text that is no UUID.
bool hasUnreadableAccessRight(const utils::JsonValuePtr& body);

// The body is an object whose member of that name holds the literal true.
bool hasTrueMember(const utils::JsonValuePtr& body, std::string_view name);

// The text as an SQL string literal: in single quotes, each single quote and backslash inside doubled.
std::string sqlStringLiteral(std::string_view text);

}  // namespace web

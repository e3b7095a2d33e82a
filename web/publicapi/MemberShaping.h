#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/json/JsonValue.h"
#include "web/api/QueryParameters.h"

namespace api_helper
{

// (from, to) member names: console names and their public counterparts.
using NamePair = std::pair<std::string_view, std::string_view>;

// Leaves in the object only those of the named members that it has. Not an object: nothing happens.
void keepMembers(utils::JsonValuePtr& object, std::span<const std::string_view> names);

// Renames the object's own members by topPairs, and the members of every object element of its arrays by
// elementPairs. A member that is absent is skipped; a new name already taken keeps the old member's value.
void renameMembers(utils::JsonValuePtr& object, std::span<const NamePair> topPairs,
                   std::span<const NamePair> elementPairs);

// "$select" on one object: absent keeps the members of the default list, "*" keeps every member, a list of
// names keeps those it names that are in either list.
void selectMembers(utils::JsonValuePtr& object, const QueryParameters& parameters,
                   std::span<const std::string> defaultFields, std::span<const std::string> extraFields);

// Rewrites a "$select" other than "*" from public names to the console's: each pair is (internal, public).
void mapSelectNames(QueryParameters& parameters, std::span<const NamePair> pairs);

// Copies every member of every entity of a grid reply ({"entities": [...]}) into the object, later values
// replacing earlier ones. A reply that is no JSON is ApiError 400 (index 14).
void mergeFirstEntity(std::string_view gridReply, utils::JsonValuePtr& object);

// The "totalCount" of a grid reply, 0 when absent or when the reply is no JSON object.
std::int64_t readTotalCount(std::string_view gridReply);

}  // namespace api_helper

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/JsonValue.h"
#include "web/api/QueryParameters.h"

namespace api_helper
{

// The public API asks the grid query engine and the console's rule and hash handlers with the very
// JSON a console page would send; these build those texts from a REST call's parameters. Every text
// from the client lands inside a JSON string, escaped, or is refused: a number goes in only when it is
// digits.

// The content between the brackets of "requiredFields" (["<result>"]): the default fields without
// "$select", defaults then extras for "*", else the named fields (split at ',', exact names, client
// order) that are defaults or extras. Empty when none is kept.
std::string buildRequiredFields(const std::optional<std::string>& select, std::span<const std::string> defaultFields,
                                std::span<const std::string> extraFields);

// The grouping field of "$apply=groupby((FIELD))", or nothing for any other form.
std::optional<std::string> parseGroupBy(const QueryParameters& parameters);

// "\"groupUuid\": \"<UUID in capitals>\"," for "$accessGroup", else "\"groupId\": 1,". An empty or
// malformed group throws ApiError 400.
std::string makeGroupMember(const QueryParameters& parameters);

// A list request of the grid query engine. filterTree is the JSON of a filter tree (an empty text
// stands for no filter). Throws ApiError 400 for a bad "$accessGroup" or "$pageSize".
std::string buildGridRequestJson(const QueryParameters& parameters, std::string_view filterTree,
                                 std::span<const std::string> defaultFields, std::span<const std::string> extraFields);

// A request for the one row with the given id, or an empty text when "$select" keeps no field.
std::string buildSingleObjectRequestJson(const QueryParameters& parameters, std::int32_t objectId,
                                         std::span<const std::string> defaultFields,
                                         std::span<const std::string> extraFields);

// The body of a block-hash request (requestTemplate 0) or of a selection of one row (requestTemplate 1,
// objectId in decimal). Empty when there is no template, nothing to act on, or the form lacks what it
// needs. The body's "note" must be a string and "clean" and "resetTargets" booleans (JsonParserError).
std::string buildHashesRequestJson(const QueryParameters& parameters, const utils::JsonValuePtr& body,
                                   const std::set<std::int32_t>& targetGroupIds,
                                   const std::optional<std::array<std::uint8_t, 20>>& sha1,
                                   const std::optional<std::array<std::uint8_t, 32>>& sha256);

// The body of a rule request. escapedAdvancedDefinition is JSON string content (the rule handlers
// escape the definition); a text that is not throws ApiError 400 rather than break the JSON.
std::string buildRuleRequestJson(std::int32_t ruleId, bool autoResolve, std::string_view name, std::string_view comment,
                                 std::string_view escapedAdvancedDefinition,
                                 std::span<const std::int32_t> ruleFamilyIds,
                                 std::span<const std::int32_t> targetGroupIds, bool enabled);

}  // namespace api_helper

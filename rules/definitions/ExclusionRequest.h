#pragma once

#include <optional>
#include <set>

#include "common/json/JsonValue.h"
#include "common/localization/LocalizedString.h"
#include "db/access/Exclusion.h"

namespace rulez
{

// The console's JSON description of an exclusion (or of an event-filtering rule) read into its records.
// Every complaint is appended to errors as message 298 with its English text, and reading stops at the
// first; a member of the wrong JSON type throws utils::JsonParserError.

// The "definition" member; none after a complaint. Names are trimmed. An advanced definition must be
// one well-formed "definition" element and is kept in its printed form; a simple one's signature
// operator must be a condition keyword of the rule language.
std::optional<da::ExclusionDefinition> readExclusionDefinition(const utils::JsonValuePtr& request,
                                                               utils::LocalizedString& errors);
// The "simpleDefinition" object: the groups "0", "1", "2" and the operations of "eventTypes".
da::ExclusionSimpleDefinition readSimpleDefinition(const utils::JsonValuePtr& simple);
da::ExclusionConditionGroup readConditionGroup(const utils::JsonValuePtr& group);
// The trimmed texts of the array member; empty when the member is absent or not an array.
std::vector<std::string> readTextList(const utils::JsonValuePtr& object, const char* key);
// The definition (category "Exclusion"), "id" (-1), "enabled" (true) and "ruleFamilyIds"; true when a
// definition was read and at least one rule family given.
bool readExclusionRequest(const utils::JsonValuePtr& request, da::Exclusion& exclusion, utils::LocalizedString& errors);
// The node ids of "targets" added to the set; false when "targets" is absent or not an array.
bool readTargetIds(const utils::JsonValuePtr& request, std::set<int>& targets);

}  // namespace rulez

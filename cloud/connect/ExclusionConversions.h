#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace korvan::quillet::incident_management::v2
{
class EdrRuleExclusion;
}  // namespace korvan::quillet::incident_management::v2
namespace da
{
class IConsoleExclusionsData;
}  // namespace da

namespace vq::server::connect_integration
{

// Reads the public API's exclusion reply ({"EXCLUSION": {...}}, with "creatorUuid" and "editorUuid" as
// "$select=*" gives them) into the message, the scopes from the exclusion's targets in the database.
// False, with the members read so far set, when the reply is not such an object; never throws.
bool readExclusionReply(da::IConsoleExclusionsData& data, const std::string& reply,
                        korvan::quillet::incident_management::v2::EdrRuleExclusion& exclusion);

// Appends a scope per target of the exclusion that has a UUID: a group scope for a group, a device scope
// for a computer. Nothing when the targets cannot be read.
void addExclusionScopes(da::IConsoleExclusionsData& data, std::int32_t exclusionId,
                        korvan::quillet::incident_management::v2::EdrRuleExclusion& exclusion);

// The name and comment of an exclusion's XML definition ("rule/description/name" and ".../comment"), as
// text: "A &amp; B" in the XML is "A & B". Empty for an element that is absent. utils::xml-style
// std::runtime_error when the definition does not parse, an empty one included.
std::pair<std::string, std::string> readExclusionDescription(const std::string& xml);

// The create and edit body: "autoResolve" false, the definition with its name and note read from it (the
// message's own where the definition has none), the rule UUIDs, the UUIDs of the scopes that hold one, and
// "enabled".
std::string buildExclusionBody(const korvan::quillet::incident_management::v2::EdrRuleExclusion& exclusion);

}  // namespace vq::server::connect_integration

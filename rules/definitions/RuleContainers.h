#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"

namespace rulez
{

// The metadata that wraps a rule in an import or export file: element names in lower case, their
// texts; a key may repeat.
using MetadataMap = std::multimap<std::u16string, std::u16string>;

// The element names of one kind of container file.
struct ContainerNames
{
    std::string metadata;    // "ruleMetadata" or "exclusionMetadata"
    std::string body;        // "rule"
    std::string collection;  // "rules" or "exclusions"
};

ContainerNames ruleContainerNames();
ContainerNames exclusionContainerNames();

// The rules of an import file, each with its metadata and its "rule" element (a node of the
// caller's document, which must outlive the result).
struct RuleTargetsDocument
{
    bool success = false;
    std::uint16_t errorCount = 0;
    std::vector<std::pair<MetadataMap, pugi::xml_node>> items;
    utils::ErrorInfoList errors;
};

RuleTargetsDocument readRuleTargetsDocument(const pugi::xml_document& document);

// Adds the metadata elements below a node (walking into wrappers, skipping "rule") to the map.
void flattenMetadata(const pugi::xml_node& node, MetadataMap& metadata);

// The keys "isinternal", "guid" and "target" of the metadata; bad GUIDs are reported.
void readRuleTargets(const MetadataMap& metadata, bool& isInternal, boost::uuids::uuid& guid,
                     std::vector<boost::uuids::uuid>& targets, utils::ErrorInfoList& errors);
void collectTargetGuids(const MetadataMap& metadata, std::vector<boost::uuids::uuid>& targets,
                        utils::ErrorInfoList& errors);

// A hyphenated GUID, white space around it ignored; the nil UUID and an error naming the element
// otherwise.
boost::uuids::uuid parseGuidOrReport(std::string_view elementName, std::u16string_view text,
                                     utils::ErrorInfoList& errors);

// What is written to an export file for a stored rule body: the body when it is well-formed,
// otherwise the body inside a CDATA section, or in Base64 when it holds "]]>"; nothing when even
// that does not parse.
std::optional<std::string> wrapRuleBodyForExport(std::string_view storedText);

// Appends the metadata element to parent; a key that repeats is grouped in "<key>-collection".
pugi::xml_node buildRuleMetadataNode(pugi::xml_node parent, const MetadataMap& metadata,
                                     const std::string& elementName);

// Counts and errors of one export.
struct ExportState
{
    std::uint32_t exportedCount = 0;
    std::uint32_t errorCount = 0;
    utils::ErrorInfoList errors;
    bool success = false;
};

// The metadata element of one stored rule, built in the scratch document; an empty node when the
// rule is skipped (its body could not be made well-formed) or failed (counted in the state).
pugi::xml_node exportRuleNode(std::int64_t ruleId, std::string_view storedText, const ContainerNames& names,
                              const MetadataMap& metadata, ExportState& state, pugi::xml_document& scratch);

// The export file of the rules, as UTF-8; empty when any rule failed.
std::string exportRules(const std::vector<std::tuple<std::int64_t, std::string, MetadataMap>>& rules,
                        const ContainerNames& names, ExportState& state);

// The 36-character lower-case texts of the UUIDs.
std::set<std::u16string> toGuidStringSet(const std::vector<boost::uuids::uuid>& guids);

}  // namespace rulez

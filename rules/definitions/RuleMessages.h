#pragma once

#include <cstdint>

// Numbers of the built-in message tables that rule and exclusion reading reports.
namespace rulez::msg
{
inline constexpr std::int32_t invalidRuleReference = 135;  // "Invalid rule reference: \"{}\""
inline constexpr std::int32_t noXmlCode = 163;             // "No XML code found"
inline constexpr std::int32_t bothActionForms = 209;
inline constexpr std::int32_t valueNotAllowed = 218;       // a comparison keyword that takes no value was given one
inline constexpr std::int32_t unsupportedCondition = 219;  // a keyword the property's type does not support
inline constexpr std::int32_t bodyNotFound = 212;          // "Error while parsing {0} body for ID {1}. <{0}> not found"
inline constexpr std::int32_t containerMayOnlyContain =
    213;  // "Rule builder error: <{0}> may only contain <{1}> or <{2}> nodes"
inline constexpr std::int32_t fileShouldContain =
    214;  // "Rule builder error: the file should contain the <{0}>, <{1}> or <{2}> element"        // old and new action forms together
inline constexpr std::int32_t onlyAction = 215;              // "Rule can contain only action: \"{}\""
inline constexpr std::int32_t elementNotFound = 221;         // "Error: <{0}> element not found"
inline constexpr std::int32_t emptyTag = 223;                // "Tag {0} can't be empty"
inline constexpr std::int32_t errorItem = 224;               // "  {0}. {1}.\t\n"
inline constexpr std::int32_t oneError = 225;                // "Found error: {0}."
inline constexpr std::int32_t errorCount = 226;              // "Found {0} errors.\n"
inline constexpr std::int32_t invalidArgument = 228;         // "Invalid argument: {0}"
inline constexpr std::int32_t invalidDuration = 229;         // "Invalid duration parameter value: {0}"
inline constexpr std::int32_t invalidLogicalOperator = 230;  // "\"{0}\" is not a valid logical operator"
inline constexpr std::int32_t invalidMarkup = 231;           // "Invalid markup: <{0}> in <{1}>"
inline constexpr std::int32_t messageTooLong = 232;          // "The maximum length of \"message\" is {0} characters"
inline constexpr std::int32_t durationResolution = 235;      // "... the highest supported resolution is 1s: {0}"
inline constexpr std::int32_t invalidSeverity = 236;         // "{0} is not the correct severity. ..."
inline constexpr std::int32_t invalidTag = 239;              // "Invalid tag: <{0}>"
inline constexpr std::int32_t invalidGuid = 240;             // "Invalid {0} syntax. ..."
inline constexpr std::int32_t tagTooLong = 241;    // "The maximum allowed length for the {0} tag is {1} characters"
inline constexpr std::int32_t invalidValue = 242;  // "\"{0}\" is not a valid value for the property {1}"
inline constexpr std::int32_t repeatedDescriptionText =
    244;  // "Multiple occurrences of the <{0}> node within the description node"
inline constexpr std::int32_t missingAttribute = 249;  // "\"{0}\" - a required attribute is missing"
inline constexpr std::int32_t missingTag = 250;        // "Missing tag: {0}"
inline constexpr std::int32_t oldSyntax = 254;
inline constexpr std::int32_t noRuleRefs =
    258;  // "No rule refs are provided for exclusion"              // the old "body" syntax refused
inline constexpr std::int32_t bodyParseError = 256;          // "Error while parsing {0} body for ID {1}"
inline constexpr std::int32_t tagsTogether = 260;            // "Tags {0} and {1} are not available together"
inline constexpr std::int32_t noAttribute = 261;             // "Tag <{0}> can't contain an attribute"
inline constexpr std::int32_t noText = 262;                  // "Tag <{0}> can't contain text"
inline constexpr std::int32_t badAttribute = 268;            // "Tag <{0}> can't contain the attribute \"{1}\""
inline constexpr std::int32_t unknownAction = 271;           // "{0} - unknown action name"
inline constexpr std::int32_t unknownMaliciousTarget = 272;  // "Unknown malicious target: {0}"
inline constexpr std::int32_t unknownTagInside = 274;        // "Unknown tag inside <{0}>, expected <{1}> or <{2}>"
inline constexpr std::int32_t unknownTargetOs = 275;         // "Unknown target OS: {0}"
inline constexpr std::int32_t parseError = 325;              // "Parse error: \"{0}\", position: {1}"
inline constexpr std::int32_t unknownError = 344;            // "Unknown error"
}  // namespace rulez::msg

#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace utils
{

// Fixed patterns the token reader and the rule import and export match outside text with. The
// expressions are compiled once and shared by all threads; each function below bounds the text it
// hands to them and turns a failing match (the regex library gives up on pathological input) into a
// refusal, so no regex error reaches the caller.

// Texts longer than these are refused without matching.
inline constexpr std::size_t maxTokenJsonLength = 64 * 1024;
inline constexpr std::size_t maxRuleTextLength = 16 * 1024 * 1024;

// Members of a token header or claims text that is one flat JSON object (member names of letters,
// digits, '_', '.', ':'; values strings, unsigned numbers, true, false, null, or arrays and objects
// without nested brackets). Each value is kept exactly as written, a string with its quotes and
// escapes. A text that is not such an object, is too long or cannot be matched yields no members.
std::map<std::string, std::string> readFlatJsonMembers(std::string_view text);

// The name of a rule from its XML text: the content of the first name element, without a
// surrounding character-data section and surrounding white space, or "<Invalid Rule Name>".
inline constexpr std::string_view invalidRuleName = "<Invalid Rule Name>";
std::string ruleNameOf(std::string_view ruleXml);

// Whether the text holds an opening tag of a rules element (any letter case, with or without
// attributes). Nothing when the text is too long or cannot be matched: the caller refuses it.
std::optional<bool> findRulesStart(std::string_view text);

// Element names of rule files.
inline constexpr std::u16string_view ruleMetadataElementName = u"ruleMetadata";
inline constexpr std::u16string_view ruleElementName = u"rule";
inline constexpr std::u16string_view rulesElementName = u"rules";

}  // namespace utils

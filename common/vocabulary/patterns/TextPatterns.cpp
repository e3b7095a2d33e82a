/*
 * Reads token members, rule names and the presence of a rules element out of text with regular
 * expressions. Each public function checks the length first, then fetches its pattern and matches
 * inside a try block, so an exception from either step becomes that function's refusal value. The
 * patterns are function statics, compiled at first use.
 */
#include "common/vocabulary/patterns/TextPatterns.h"

#include <boost/regex.hpp>
#include <fmt/format.h>

#include <exception>

namespace utils
{

namespace
{

// Commas are optional between members, but at least one member is required, so "{}" does not
// match. Neither does {"a":-1}, because numbers are digits alone.
const boost::regex& flatJsonObjectPattern()
{
    static const boost::regex pattern(
        R"re(\{(?:\s*"[a-zA-Z0-9_\.:]+"\s*:\s*(?:"(?:\\.|[^"\\])*"|\d+|true|false|null|\[[^\]]*\]|\{[^\}]*\})[,\s]*){1,}\})re",
        boost::regex::perl);
    return pattern;
}

// Group 1 is the name without its quotes, group 2 the value as written. An array or object is
// consumed whole, so pairs inside it are not reported as members.
const boost::regex& flatJsonMemberPattern()
{
    static const boost::regex pattern(
        R"re("([a-zA-Z0-9_\.:]+)"\s*:\s*((?:"(?:\\.|[^"\\])*"|\d+|true|false|null|\[[^\]]*\]|\{[^\}]*\})))re",
        boost::regex::perl);
    return pattern;
}

// The lazy group stops at the first closing tag: "<name> <![CDATA[Foo]]> </name>" gives "Foo".
const boost::regex& ruleNamePattern()
{
    static const boost::regex pattern(R"re(<name>\s*(?:<!\[CDATA\[)?(.*?)(?:\]\]>)?\s*</name>)re",
                                      boost::regex::perl | boost::regex::icase);
    return pattern;
}

const boost::regex& rulesStartPattern()
{
    // The element name is ASCII, so its UTF-8 form is the same characters.
    static const boost::regex pattern(
        fmt::format("<{}((.*)>|>)", std::string(rulesElementName.begin(), rulesElementName.end())),
        boost::regex::perl | boost::regex::icase);
    return pattern;
}

using ViewMatch = boost::match_results<std::string_view::const_iterator>;

}  // namespace

std::map<std::string, std::string> readFlatJsonMembers(std::string_view text)
{
    std::map<std::string, std::string> members;
    if (text.size() > maxTokenJsonLength)
        return members;
    try
    {
        // regex_match must cover the whole text, so even a space before the first brace refuses
        // it. This check has to come first, because the member search below would also find pairs
        // in malformed text.
        if (!boost::regex_match(text.begin(), text.end(), flatJsonObjectPattern()))
            return members;
        boost::regex_iterator<std::string_view::const_iterator> it(text.begin(), text.end(), flatJsonMemberPattern());
        // A repeated name keeps its last value: {"a":1,"a":2} gives "2".
        for (const boost::regex_iterator<std::string_view::const_iterator> end; it != end; ++it)
            members.insert_or_assign((*it)[1].str(), (*it)[2].str());
    }
    catch (const std::exception&)
    {
        // The search can throw after some members were stored; a partial result must not get out.
        members.clear();
    }
    return members;
}

std::string ruleNameOf(std::string_view ruleXml)
{
    if (ruleXml.size() > maxRuleTextLength)
        return std::string(invalidRuleName);
    try
    {
        ViewMatch match;
        // An empty name element matches too and returns an empty string, not invalidRuleName.
        if (boost::regex_search(ruleXml.begin(), ruleXml.end(), match, ruleNamePattern()))
            return match[1].str();
    }
    catch (const std::exception&)
    {
    }
    return std::string(invalidRuleName);
}

std::optional<bool> findRulesStart(std::string_view text)
{
    if (text.size() > maxRuleTextLength)
        return std::nullopt;
    try
    {
        // false means that the text was searched and holds no such tag, which differs from the
        // nullopt of a refusal.
        return boost::regex_search(text.begin(), text.end(), rulesStartPattern());
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

}  // namespace utils

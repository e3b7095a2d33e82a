/*
 * Checks the markup of a rule tree and pulls single parts out of a rule. validateRuleMarkup works
 * down the tree: it tests a node's attributes, then its text, then its children, and the first
 * failure ends the whole walk through the false return. getDefinitionXml needs a parsed document,
 * while extractRuleName works on raw text and so can still name a rule whose XML is broken.
 */
#include "rules/definitions/RuleMarkup.h"

#include <algorithm>
#include <regex>

#include "common/utils/TextConversion.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/RuleVocabulary.h"
#include "rules/definitions/XmlHelpers.h"

namespace rulez
{

namespace
{

// Text, CDATA and comment nodes have an empty name in pugixml, and a null node tests false, so
// these are ruled out.
bool isElement(const pugi::xml_node& node)
{
    return node && *node.name() != '\0' && *node.value() == '\0';
}

bool fail(utils::ErrorInfo& error, utils::ErrorInfo found)
{
    error = std::move(found);
    return false;
}

}  // namespace

bool validateRuleMarkup(const pugi::xml_node& node, utils::ErrorInfo& error)
{
    const std::string name = node.name();
    const ElementBit bit = elementFromName(name);

    if (node.first_attribute())
    {
        const std::vector<int>& allowed = allowedAttributes(bit);
        if (allowed.empty())
            return fail(error, makeErrorInfo(node, msg::noAttribute, name));
        for (const pugi::xml_attribute& attribute : node.attributes())
        {
            const std::u16string attributeName = utils::toWideReplacing(attribute.name());
            const bool known = std::any_of(allowed.begin(), allowed.end(), [&](int number) {
                return utils::xml::equalsIgnoreCase(attributeName,
                                                    utils::toWideReplacing(rulez::attributeName(number)));
            });
            if (!known)
                return fail(error, makeErrorInfo(node, msg::badAttribute, name, std::string(attribute.name())));
        }
    }

    const pugi::xml_node first = node.first_child();
    if (!utils::xml::trimmed(utils::xml::wideText(node)).empty() && (node.first_attribute() || isElement(first)))
        return fail(error, makeErrorInfo(node, msg::noText, name));

    if (!isElement(first))
    {
        if (bit == element::unknownElement)
            return fail(error, makeErrorInfo(node, msg::invalidTag, name));
        return true;
    }

    for (pugi::xml_node child = first; child; child = child.next_sibling())
    {
        if (child.type() == pugi::node_comment)
            continue;
        // The child's name is tested before the recursion, so that the error can name both the
        // child and the element around it.
        if (elementFromName(child.name()) == element::unknownElement)
            return fail(error, makeErrorInfo(node, msg::invalidMarkup, std::string(child.name()), name));
        if (!validateRuleMarkup(child, error))
            return false;
    }
    return true;
}

std::string getDefinitionXml(const pugi::xml_document& document)
{
    const pugi::xml_node rule = utils::xml::findChildIgnoreCase(document, u"rule");
    const pugi::xml_node definition = utils::xml::findChildIgnoreCase(rule, u"definition");
    if (!definition)
        return {};
    // Without escaping, an ampersand in a value is printed as it is, so the result may not parse
    // again as XML.
    return utils::xml::nodeToString(definition, "    ", pugi::format_indent | pugi::format_no_escapes);
}

std::string extractRuleName(std::string_view text)
{
    // The pattern is compiled once and ignores case. The lazy group leaves the blanks before the
    // end tag to the closing part: a name of " Test " gives "Test".
    static const std::regex pattern(R"(<name>\s*(?:<!\[CDATA\[)?(.*?)(?:\]\]>)?\s*</name>)",
                                    std::regex::icase | std::regex::ECMAScript);
    std::match_results<std::string_view::const_iterator> match;
    if (std::regex_search(text.begin(), text.end(), match, pattern))
        return match[1].str();
    return "<Invalid Rule Name>";
}

}  // namespace rulez

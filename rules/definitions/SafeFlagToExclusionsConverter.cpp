/*
 * Works out which safe-module exclusions could stand in for the safe-flag conditions of a rule.
 * For each condition the query finds, convert walks up the tree, collecting the enclosing
 * operators and stopping at the element that decides the section. isNotSafeRequirement then judges
 * the operators together with the value asked for. One unsuitable condition ends the whole
 * conversion as invalid, and without a definition or a match the result keeps its initial status.
 */
#include "rules/definitions/SafeFlagToExclusionsConverter.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/utils/TextConversion.h"
#include "rules/definitions/RuleConversionQueries.h"
#include "rules/definitions/RuleDocument.h"

namespace rulez
{

namespace
{

// Only the first character counts, so "1", "true" and "Yes" all read as set. A missing attribute
// yields an empty string, whose first character is the terminator, and reads as not set.
bool readFlag(const pugi::xml_attribute& attribute)
{
    const char first = attribute.value()[0];
    return first == '1' || first == 'T' || first == 't' || first == 'Y' || first == 'y';
}

bool isNamed(const pugi::xml_node& node, std::string_view name)
{
    return utils::equalsIgnoringAsciiCase(node.name(), name);
}

std::string asciiLowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The enclosing operators, outermost first, must leave the condition asking for a module that is not
// safe, joined to the rest of its section by AND.
bool isNotSafeRequirement(const std::vector<pugi::xml_node>& innermostFirst, bool requiredSafe,
                          bool ignoreOperatorStructure)
{
    bool negated = false;
    // The list was filled while climbing from the condition, so it is read backwards to know, at
    // each operator, how many NOTs lie outside it.
    for (auto it = innermostFirst.rbegin(); it != innermostFirst.rend(); ++it)
    {
        const std::string_view type = it->attribute("type").value();
        // Under an odd number of NOTs the roles of AND and OR swap: not (safe or X) equals not
        // safe and not X, so there OR is accepted and AND is refused.
        if (utils::equalsIgnoringAsciiCase(type, "not"))
            negated = !negated;
        else if (!ignoreOperatorStructure && ((negated && utils::equalsIgnoringAsciiCase(type, "and")) ||
                                              (!negated && utils::equalsIgnoringAsciiCase(type, "or"))))
            return false;
    }
    // A flag required to be safe needs an odd number of NOTs, and one required to be unsafe an
    // even number. With value "1", "is" and a single NOT, both sides are true and the condition
    // qualifies.
    return requiredSafe == negated;
}

}  // namespace

RuleConversionResult SafeFlagToExclusionsConverter::convert(RuleDocument& document)
{
    RuleConversionResult result;
    const pugi::xml_node definition = document.empty() ? pugi::xml_node() : findConvertedDefinition(document.node);
    if (!definition)
        return result;
    const pugi::xpath_node_set found = conversionQueries().safeFlagConditions.evaluate_node_set(definition);
    if (found.empty())
        return result;

    for (const pugi::xpath_node& node : found)
    {
        const pugi::xml_node condition = node.node();
        SafeModuleExclusionKey key;
        key.clientComponent = utils::equalsIgnoringAsciiCase(condition.attribute("component").value(), "ClientHalcyra");
        std::vector<pugi::xml_node> operators;
        for (pugi::xml_node up = condition.parent(); up && up.type() == pugi::node_element; up = up.parent())
        {
            // Reaching the definition without meeting a section leaves the key at its default
            // section, Process.
            if (isNamed(up, "definition"))
                break;
            if (isNamed(up, "process"))
            {
                key.section = SafeModuleSection::Process;
                break;
            }
            if (isNamed(up, "parentprocess"))
            {
                key.section = SafeModuleSection::ParentProcess;
                break;
            }
            if (isNamed(up, "operation"))
            {
                key.section = SafeModuleSection::Operation;
                // Lower-casing makes operation types that differ only in letter case give equal
                // keys.
                key.operationType = asciiLowered(up.attribute("type").value());
                break;
            }
            // An ancestor's module has no exclusion section of its own.
            if (isNamed(up, "ancestor"))
                return invalidConversion(document);
            if (isNamed(up, "operator"))
                operators.push_back(up);
        }
        bool requiredSafe = readFlag(condition.attribute("value"));
        // Any comparison other than "is" is taken as its opposite, so "is not" with value "1"
        // requires an unsafe module.
        if (!utils::equalsIgnoringAsciiCase(condition.attribute("condition").value(), "is"))
            requiredSafe = !requiredSafe;
        if (!isNotSafeRequirement(operators, requiredSafe, m_ignoreOperatorStructure))
            return invalidConversion(document);
        result.exclusionKeys.insert(std::move(key));
    }
    result.status = RuleConversionStatus::Converted;
    return result;
}

}  // namespace rulez

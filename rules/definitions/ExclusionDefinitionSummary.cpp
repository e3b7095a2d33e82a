/*
 * Reads an exclusion's XML into a flat summary: name and explanation from the description, and the
 * conditions of the process, parent process and ancestor scopes from the definition. Problems in
 * the description and missing tags are gathered in the error list, while a bad signature type
 * throws and ends the read. Within a scope, conditions are collected by component and property
 * without regard to the operator that joins them, so the summary tells what is tested but not how
 * the tests combine.
 */
#include "rules/definitions/ExclusionDefinitionSummary.h"

#include <limits>
#include <optional>
#include <string_view>

#include "common/utils/TextConversion.h"
#include "events/model/ModuleSignType.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/XmlHelpers.h"

namespace rulez
{

namespace
{

constexpr std::size_t maxExplanationLength = 2048;
constexpr std::size_t maxExclusionNameLength = 256;

void readConditionsOf(const pugi::xml_node& container, ExclusionConditionGroup& group)
{
    pugi::xml_node condition;
    while (nextChildElement(container, condition, element::condition))
        readExclusionCondition(condition, group);
}

// Reads an optional sign and digits after leading white space and ignores what follows the digits:
// -12abc gives -12. No digits at all, or a number outside 32 bits, gives nothing.
std::optional<std::int32_t> parseSignedDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t firstDigit = i;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        // The bound is one above the maximum so that -2147483648 gets through; 2147483648 without
        // a sign passes here too and is refused by the check after the loop. Stopping early also
        // keeps the 64-bit value from overflowing on long digit runs.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return std::nullopt;
    }
    if (i == firstDigit)
        return std::nullopt;
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

// The result says just whether a definition was found. It can be true with errors added, such as a
// missing name, so the caller has to look at both.
bool readExclusionDefinitionSummary(ExclusionDefinitionSummary& summary, pugi::xml_node rule,
                                    utils::ErrorInfoList& errors)
{
    const pugi::xml_node none;
    while (rule.type() == pugi::node_comment)
        rule = rule.next_sibling();

    pugi::xml_node description;
    if (!findChildElement(rule, element::description, description))
    {
        errors.push_back(makeErrorInfo(none, msg::missingTag, std::string("description")));
    }
    else
    {
        summary.explanation =
            readDescriptionText(description, element::explanation, maxExplanationLength, false, errors);
        summary.name = readDescriptionText(description, element::name, maxExclusionNameLength, true, errors);
    }

    pugi::xml_node definition;
    if (!findChildElement(rule, element::definition, definition))
    {
        errors.push_back(makeErrorInfo(none, msg::missingTag, std::string("definition")));
        return false;
    }
    const std::pair<ElementBit, ExclusionConditionGroup*> scopes[] = {{element::process, &summary.process},
                                                                      {element::parentProcess, &summary.parentProcess},
                                                                      {element::ancestor, &summary.ancestor}};
    for (const auto& [bit, group] : scopes)
    {
        pugi::xml_node scope;
        if (findChildElement(definition, bit, scope))
            readConditionGroup(scope, *group);
    }
    return true;
}

std::u16string readDescriptionText(const pugi::xml_node& description, ElementBit element, std::size_t maxLength,
                                   bool required, utils::ErrorInfoList& errors)
{
    const pugi::xml_node none;
    const std::string name(elementName(element));
    pugi::xml_node node;
    if (!findChildElement(description, element, node))
    {
        if (required)
            errors.push_back(makeErrorInfo(none, msg::missingTag, name));
        return {};
    }
    // Length is counted after trimming, in UTF-16 units: a name of 256 units passes, 257 is
    // reported. Too long a text is still returned whole, and an optional element that is present
    // but empty is an error as well.
    std::u16string text = utils::xml::trimmed(utils::xml::wideText(node));
    if (text.empty())
        errors.push_back(makeErrorInfo(none, msg::emptyTag, name));
    else if (text.size() > maxLength)
        errors.push_back(makeErrorInfoWithNumber(none, msg::tagTooLong, name, maxLength));
    return text;
}

bool readConditionGroup(const pugi::xml_node& scope, ExclusionConditionGroup& group)
{
    pugi::xml_node container;
    // The conditions may sit under one operator element or directly in the scope. In the second
    // case the loop over nested operators finds none.
    if (!findChildElement(scope, element::logicalOperator, container))
        container = scope;
    readConditionsOf(container, group);
    pugi::xml_node nested;
    while (nextChildElement(container, nested, element::logicalOperator))
        readConditionsOf(nested, group);
    return true;
}

bool readExclusionCondition(const pugi::xml_node& condition, ExclusionConditionGroup& group)
{
    std::u16string property = utils::xml::wideAttribute(condition, "property");
    std::u16string component = utils::xml::wideAttribute(condition, "component");
    const std::string value = condition.attribute("value").value();
    if (property == u"SignatureType")
    {
        std::optional<std::int32_t> score;
        // A named state is tried first and a number second, so both spellings end as the same kind
        // of score.
        if (const auto type = utils::parseSignatureType(utils::toWideReplacing(value)))
            score = static_cast<std::int32_t>(*type);
        else
            score = parseSignedDecimal(value);
        // A value that is no state and no number is a fault in the exclusion, reported like the
        // other faults of rule documents.
        if (!score)
            throw utils::xml::ParsingError(
                makeLocalizedMessageList(msg::invalidValue, value, std::string("SignatureType")),
                utils::xml::nodeOffset(condition));
        group.signatureType = *score;
        group.hasSignatureType = true;
        group.signatureComparison = condition.attribute("condition").value();
        return true;
    }
    // Repeated conditions on one component and property add up in a list, whereas a second
    // SignatureType condition replaces the first.
    group.values[{std::move(component), std::move(property)}].push_back(value);
    return true;
}

}  // namespace rulez

/*
 * Turns the action elements of a rule into a bit mask of flags and a table of parameters keyed by
 * those flags. readActions picks the parent to search, takes each action's name from its text or
 * its attribute, and has the parameters read by helpers that throw at the offending action. It
 * turns a ParsingError into the same error-and-false result as the problems it finds itself, so
 * its caller handles both in one way.
 */
#include "rules/definitions/RuleActionsReader.h"

#include <string>

#include "common/utils/TextConversion.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleAttributes.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/RuleVocabulary.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/model/RuleActions.h"

namespace rulez
{

namespace
{

// Looks at the direct children only, so text inside a nested element does not select the older
// form.
bool hasText(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return true;
    return false;
}

utils::Ticks readWindow(const pugi::xml_node& action)
{
    const pugi::xml_attribute attribute = action.attribute("aggregationParameter");
    if (!attribute)
        return rules::RuleParameters::GroupBy::defaultWindow;
    const utils::Ticks window = readDurationAttribute(action, "aggregationParameter");
    // A text such as "0" is a readable duration yet fails here, as one second is the shortest
    // window.
    if (window < utils::Ticks(utils::kTicksPerSecond))
        throw utils::xml::ParsingError(
            utils::makeLocalizedMessageList(msg::durationResolution, std::string(attribute.value())),
            utils::xml::nodeOffset(action));
    return window;
}

}  // namespace

std::optional<rules::ActionParameter> readReportIncidentGrouping(const pugi::xml_node& action)
{
    using GroupBy = rules::RuleParameters::GroupBy;
    const std::string grouping = action.attribute("aggregateOn").value();
    if (grouping.empty())
        return std::nullopt;
    if (grouping == "Computers")
        return rules::ActionParameter(GroupBy::Computers{});
    if (grouping == "Time")
        return rules::ActionParameter(GroupBy::Time{readWindow(action)});
    if (grouping == "TimeAndComputers")
        return rules::ActionParameter(GroupBy::TimeAndComputers{readWindow(action)});
    throw utils::xml::ParsingError(utils::makeLocalizedMessageList(msg::invalidArgument, grouping),
                                   utils::xml::nodeOffset(action));
}

bool readActions(const pugi::xml_node& rule, utils::ErrorInfo& error, std::uint32_t& actions,
                 rules::ActionParameters& parameters)
{
    pugi::xml_node list;
    const bool inList = findChildElement(rule, element::actions, list);
    const pugi::xml_node parent = inList ? list : rule;
    // Only actions is reset; entries already in parameters stay. After a failure both may hold
    // what the earlier actions added.
    actions = 0;
    try
    {
        pugi::xml_node action;
        while (nextChildElement(parent, action, element::action))
        {
            std::u16string name;
            if (hasText(action))
            {
                // With text present, an empty name attribute counts as absent; a filled one is
                // ambiguous and is reported at the rule.
                if (*action.attribute("name").value() != '\0')
                {
                    error = makeErrorInfo(rule, msg::bothActionForms);
                    return false;
                }
                name = utils::xml::wideText(action);
            }
            else if (!readRequiredAttribute(name, action, "name", error))
            {
                return false;
            }

            const std::uint32_t flag = parseActionName(name);
            if (flag == 0)
            {
                error = makeErrorInfo(rule, msg::unknownAction, utils::toUtf8(name));
                return false;
            }
            if (flag == rules::actions::reportIncident)
            {
                // Without a grouping no entry is made, so the flag can be set with no key in
                // parameters.
                if (auto grouping = readReportIncidentGrouping(action))
                    parameters[flag] = *grouping;
            }
            else if (flag == rules::actions::increaseRiskScore || flag == rules::actions::increaseParentRiskScore)
            {
                // A missing or unreadable value throws and ends in the handler below; a 0 reads
                // without error and needs its own check.
                const std::uint32_t increase = readUnsignedAttribute(action, "value");
                if (increase == 0)
                {
                    error = makeErrorInfo(action, msg::invalidValue, std::string("0"), std::string("value"));
                    return false;
                }
                // The alternative is picked by index, so the number cannot be taken for another
                // alternative.
                parameters[flag] = rules::ActionParameter(
                    std::in_place_index<rules::RuleParameters::scoreIncreaseAlternative>, increase);
            }
            actions |= flag;
            // Without a list only the first action standing directly under the rule counts.
            if (!inList)
                break;
        }
    }
    catch (const utils::xml::ParsingError& failure)
    {
        error = utils::ErrorInfo{failure.offset, failure.localizedMessage(), 0};
        return false;
    }
    // Still 0 when there was no action element, even with an empty list present; an unknown name
    // has returned before.
    if (actions == 0)
        actions = rules::actions::triggerDetection;
    return true;
}

}  // namespace rulez

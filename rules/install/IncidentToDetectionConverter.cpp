/*
 * Edits a parsed rule in place so that it triggers a detection where it used to report incidents.
 * Threshold and sequence rules are turned down before anything is touched. The test for a
 * remaining action can run only once the incidents are gone, so a document turned down there has
 * already lost them and must not be stored.
 */
#include "rules/install/IncidentToDetectionConverter.h"

#include <vector>

#include "common/utils/TextConversion.h"

namespace rulez
{
namespace
{

bool isNamedAction(const pugi::xml_node& node, std::string_view name)
{
    return std::string_view(node.name()) == "action" &&
           utils::equalsIgnoringAsciiCase(node.attribute("name").value(), name);
}

}  // namespace

RuleConversionResult IncidentToDetectionConverter::convert(RuleDocument& document)
{
    if (document.empty())
        return RuleConversionResult{};
    pugi::xml_node rule = document.node.child("rule");
    if (!rule)
        return RuleConversionResult{};
    pugi::xml_node container = rule.child("actions");
    if (!container)
        container = rule;

    // Matches are gathered first, because removing a child while the loop stands on it would break
    // the iteration.
    std::vector<pugi::xml_node> incidents;
    for (pugi::xml_node action : container.children("action"))
        if (isNamedAction(action, "reportincident"))
            incidents.push_back(action);
    if (incidents.empty())
        return RuleConversionResult{};

    // Sequences and thresholds build incidents of their own; without the action they would mean something else.
    const pugi::xml_node definition = rule.child("definition");
    if (definition.child("threshold") || definition.child("sequence"))
        return invalidConversion(document);

    for (const pugi::xml_node& action : incidents)
        container.remove_child(action);
    if (m_requireOtherAction && !container.child("action"))
        return invalidConversion(document);

    // An existing detection is kept and not doubled: ReportIncident beside TriggerDetection leaves
    // just the latter.
    bool hasDetection = false;
    for (pugi::xml_node action : container.children("action"))
        hasDetection = hasDetection || isNamedAction(action, "triggerdetection");
    if (!hasDetection)
        container.append_child("action").append_attribute("name").set_value("TriggerDetection");
    RuleConversionResult result;
    result.status = RuleConversionStatus::Converted;
    return result;
}

}  // namespace rulez

/*
 * Checks how a ReportIncident action is replaced by TriggerDetection in a parsed rule, and when
 * convert() leaves the rule alone or reports it as invalid. Each case loads its own document, as
 * the conversion changes it in place, and the action names are then read back from that same
 * document.
 */
#include <gtest/gtest.h>

#include <string>

#include "rules/definitions/XmlHelpers.h"
#include "rules/install/IncidentToDetectionConverter.h"

namespace
{

using ConversionStatus = rulez::RuleConversionStatus;

TEST(IncidentToDetectionConverter, ReplacesReportIncidentWhereTheRuleAllowsIt)
{
    struct Case
    {
        const char* rule;
        // With true, a rule whose only action is ReportIncident is Invalid; with false, the same
        // rule ends up with TriggerDetection alone.
        bool requireOtherAction;
        ConversionStatus expected;
        const char* actionsAfter;  // the "action" names left, in order, for a converted rule
    };
    // The action name matches in any case, and the replacement goes to the end:
    // REPORTINCIDENT,KillProcess becomes KillProcess,TriggerDetection. A TriggerDetection already
    // there is not doubled and counts as the other action. A threshold rule that reports an
    // incident is Invalid even though it has KillProcess as well.
    const Case cases[] = {
        {"<rule><actions><action name='KillProcess'/></actions></rule>", true, ConversionStatus::Unchanged, ""},
        {"<rule><actions><action name='REPORTINCIDENT'/><action name='KillProcess'/></actions></rule>", true,
         ConversionStatus::Converted, "KillProcess,TriggerDetection"},
        {"<rule><actions><action name='ReportIncident'/><action name='TriggerDetection'/></actions></rule>", true,
         ConversionStatus::Converted, "TriggerDetection"},
        {"<rule><actions><action name='ReportIncident'/></actions></rule>", true, ConversionStatus::Invalid, ""},
        {"<rule><actions><action name='ReportIncident'/></actions></rule>", false, ConversionStatus::Converted,
         "TriggerDetection"},
        // Without an "actions" element the rule holds its actions itself.
        {"<rule><action name='ReportIncident'/><action name='StoreEvent'/></rule>", true, ConversionStatus::Converted,
         "StoreEvent,TriggerDetection"},
        {"<rule><definition><threshold/></definition><actions><action name='ReportIncident'/>"
         "<action name='KillProcess'/></actions></rule>",
         false, ConversionStatus::Invalid, ""},
        {"<rule><definition><sequence/></definition><actions><action name='KillProcess'/></actions></rule>", false,
         ConversionStatus::Unchanged, ""},
        {"<exclusions/>", false, ConversionStatus::Unchanged, ""},
    };
    for (const auto& c : cases)
    {
        rulez::RuleDocument document = rulez::loadRuleDocument(c.rule, true);
        EXPECT_EQ(rulez::IncidentToDetectionConverter(c.requireOtherAction).convert(document).status, c.expected)
            << c.rule;
        // The other outcomes give no expected names, so only their status is compared.
        if (c.expected != ConversionStatus::Converted)
            continue;
        pugi::xml_node rule = document.node.child("rule");
        // Looks in the same place as the converter: the "actions" element if there is one,
        // otherwise the rule itself.
        pugi::xml_node container = rule.child("actions") ? rule.child("actions") : rule;
        std::string names;
        // Joining the names checks their order and their number in a single comparison.
        for (pugi::xml_node action : container.children("action"))
            names += (names.empty() ? "" : ",") + std::string(action.attribute("name").value());
        EXPECT_EQ(names, c.actionsAfter) << c.rule;
    }
    // A document without any node must be handled too, and counts as unchanged.
    rulez::RuleDocument empty;
    EXPECT_EQ(rulez::IncidentToDetectionConverter(true).convert(empty).status, ConversionStatus::Unchanged);
}

}  // namespace

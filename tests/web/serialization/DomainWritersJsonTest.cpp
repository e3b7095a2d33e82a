/*
 * Runs the domain writers and has Python's json module read what they produce, which checks the
 * syntax without relying on this program's own parser. everyWriter builds a table of names and
 * callbacks; the test runs each callback twice, with compact and with line-broken output, and
 * passes both texts to pythonOnJson. Only the type of the top-level value is compared, so member
 * names and values are left to other tests. A new writer is covered once it has an entry in the
 * table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/web/serialization/DomainWriterSamples.h"
#include "web/serialization/AgentChangeListWriters.h"
#include "web/serialization/ComputerWriters.h"
#include "web/serialization/DetectionWriters.h"
#include "web/serialization/IncidentWriters.h"
#include "web/serialization/ModuleWriters.h"
#include "web/serialization/RuleWriters.h"
#include "web/serialization/SharedValueWriters.h"
#include "web/serialization/TaskWriters.h"

namespace domain_writers_test
{

using Writer = std::function<void(utils::ISerializer&)>;

// Every writer with a record that carries hostile text, in both the compact and the line-broken form.
std::vector<std::pair<std::string, Writer>> everyWriter()
{
    // Holds what JSON has to escape, namely a quote, a backslash, a line feed, a tab and the
    // control byte 0x01, and also a closing script tag and a non-ASCII letter. The hex escape ends
    // at the "<", which is no hex digit.
    const std::string hostile = "q\"b\\s\n\t\x01</script>\u00e9";
    auto machine = sampleMachine();
    machine.description = hostile;
    auto alarm = sampleAlarm();
    alarm.processCommandLine = hostile;
    da::Rule rule;
    rule.name = hostile;
    da::Exclusion exclusion;
    exclusion.definition.comment = hostile;
    // Two default elements make the writer put a separator between array items. A single element,
    // as in the next line, covers an array without one.
    exclusion.rulesSummary.resize(2);
    exclusion.targetUuids.resize(1);
    da::Incident incident;
    // The hostile text stands in both the name and the localized name, so both have to be escaped.
    incident.tags = {{hostile, hostile}};
    da::ActivitySummary activity;
    // The text goes in at two depths, in the connection itself and in the list nested inside it.
    activity.urlConnections.push_back({hostile, {{{}, 1, {hostile}}}, 3});
    da::ProcessTreeNodeInfo tree;
    tree.children.resize(2);
    tree.alarms.resize(1);
    da::ChangedRuleEngineData<da::ChangedExclusion> exclusions;
    exclusions.changed = {{1, hostile, true, {1}}};
    da::ChangedModuleTags tags;
    tags.changedTags = {{hostile, false, std::nullopt}};
    da::ModuleFilteringRule filtering;
    filtering.targets.resize(2);
    da::ExclusionTemplateForWizard wizard;
    wizard.targets.resize(1);
    da::RemediationInfo remediation;
    // UTF-16 text, unlike the other samples, so this writer cannot copy the bytes as they are. The
    // quote and the accented letter test escaping and conversion together.
    remediation.maliciousProcess = u"a\"\u00e9";
    da::SearchTaskInfo search;
    search.query = hostile;

    // The callbacks run after this function has returned, so those that need a local record
    // capture it by copy. A capture by reference would dangle. Entries that pass {} write a
    // default record, which covers unset optionals and empty lists.
    return {
        {"machine", [=](utils::ISerializer& s) { web::serializeMachine(s, machine); }},
        {"adapter",
         [](utils::ISerializer& s) {
             web::serializeNetworkAdapter(s, {"m", {{"a", "b"}}, {"c"}});
         }},
        {"incident computer", [](utils::ISerializer& s) { web::serializeIncidentComputer(s, {}); }},
        {"target", [](utils::ISerializer& s) { web::serializeTarget(s, {}); }},
        {"user", [](utils::ISerializer& s) { web::serializeUserInfo(s, {}); }},
        {"incident module", [](utils::ISerializer& s) { web::serializeIncidentModule(s, {}); }},
        {"filtering rule", [=](utils::ISerializer& s) { web::serializeModuleFilteringRule(s, filtering); }},
        {"incident process", [](utils::ISerializer& s) { web::serializeIncidentProcess(s, {}); }},
        {"activity", [=](utils::ISerializer& s) { web::serializeActivitySummary(s, activity); }},
        {"tree node", [=](utils::ISerializer& s) { web::serializeProcessTreeNode(s, tree); }},
        {"alarm", [=](utils::ISerializer& s) { web::serializeAlarm(s, alarm); }},
        {"incident alarm", [](utils::ISerializer& s) { web::serializeIncidentAlarm(s, {}); }},
        {"remediation", [=](utils::ISerializer& s) { web::serializeRemediationInfo(s, remediation); }},
        {"rule", [=](utils::ISerializer& s) { web::serializeRule(s, rule); }},
        {"rule summary", [](utils::ISerializer& s) { web::serializeRuleSummary(s, {}); }},
        {"exclusion", [=](utils::ISerializer& s) { web::serializeExclusion(s, exclusion); }},
        {"exclusion template", [=](utils::ISerializer& s) { web::serializeExclusionTemplate(s, wizard); }},
        {"ban hash", [](utils::ISerializer& s) { web::serializeBanHashInfo(s, {}); }},
        {"changed rule", [](utils::ISerializer& s) { web::serializeChangedRule(s, {}); }},
        {"changed exclusions", [=](utils::ISerializer& s) { web::serializeChangedExclusions(s, exclusions); }},
        {"module tags",
         [=](utils::ISerializer& s) {
             // Two elements again, for the separator. This writer puts an array at the top level,
             // which is why the test expects "list" for this name.
             web::serializeChangedModuleTags(s, {tags, tags});
         }},
        {"incident",
         [=](utils::ISerializer& s) {
             // serializeIncident continues an object that its caller has opened, so the brace and
             // the id come first. No endObject follows here: the text is complete only because the
             // writer closes the object itself.
             s.beginObject();
             s.writeName("id");
             s.writeString("8c1e");
             web::serializeIncident(s, incident, true, web::kTagSeparator);
         }},
        {"rule matching task", [](utils::ISerializer& s) { web::serializeRuleMatchingTask(s, {}); }},
        {"search task", [=](utils::ISerializer& s) { web::serializeSearchTask(s, search); }},
        {"resolve task", [](utils::ISerializer& s) { web::serializeResolveExclusionsTask(s, {}); }},
        {"purge", [](utils::ISerializer& s) { web::serializePurgeStats(s, {}); }},
        {"counters", [](utils::ISerializer& s) { web::serializeEventTypeCounters(s, {}); }},
    };
}

TEST(DomainWritersJsonTest, EveryWritersTextIsReadByPythonsJsonModule)
{
    // The name is more than a label for failures, since the expected type below depends on it.
    // Renaming "module tags" in the table means renaming it there too.
    for (const auto& [name, write] : everyWriter())
    {
        // Each form gets a fresh serializer, because takeText hands over the text of one document.
        utils::JsonSerializer compact(true);
        write(compact);
        // With false the output is broken into lines, here indented by two blanks. Separators and
        // line ends take another path than in the compact form, so a misplaced comma could occur
        // in just one of them.
        utils::JsonSerializer broken(false, "  ");
        write(broken);
        // Each text costs one Python process. A text that is no JSON comes back as an "error: ..."
        // line, which equals neither type name, so the failure message shows the parser's reason
        // next to the full text.
        for (const auto& text : {compact.takeText(), broken.takeText()})
            EXPECT_EQ(pythonOnJson(text, "print(type(doc).__name__)"), name == "module tags" ? "list\n" : "dict\n")
                << name << ":\n"
                << text;
    }
}

}  // namespace domain_writers_test

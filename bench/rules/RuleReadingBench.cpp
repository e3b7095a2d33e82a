/*
 * Times three stages of rule reading on one fixed rule text: parsing it into a document, filling a
 * metadata record from the rule element, and validating the markup of its definition. The first
 * benchmark parses inside the timed loop. The other two parse once before it and reuse the nodes,
 * so their times exclude parsing and can be compared with the first.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/RuleDocument.h"
#include "rules/definitions/RuleInfoReader.h"
#include "rules/definitions/RuleMarkup.h"

namespace
{

// A rule of the size the built-in content has: a description, three actions, a threshold and a
// handful of conditions.
const std::string ruleText =
    "<rule>\n"
    "  <description>\n"
    "    <name>Many failed logons from one process</name>\n"
    "    <category>Credential access</category>\n"
    "    <explanation>Someone guesses passwords.</explanation>\n"
    "    <guid>0f8fad5b-d9cb-469f-a165-70867728950e</guid>\n"
    "    <mitreattackid>T1110, T1078</mitreattackid>\n"
    "    <severity>Threat</severity>\n"
    "    <os>Windows</os>\n"
    "  </description>\n"
    "  <actions>\n"
    "    <action name='ReportIncident' aggregateOn='TimeAndComputers' aggregationParameter='10m'/>\n"
    "    <action name='KillProcess'/>\n"
    "    <action name='IncreaseRiskScore' value='15'/>\n"
    "  </actions>\n"
    "  <definition>\n"
    "    <process>\n"
    "      <operator type='or'>\n"
    "        <condition component='Process' property='Path' condition='endswith' value='\\net.exe'/>\n"
    "        <condition component='Process' property='Path' condition='endswith' value='\\net1.exe'/>\n"
    "      </operator>\n"
    "    </process>\n"
    "    <operations operator='or'>\n"
    "      <operation type='UserLogin'><condition component='User' property='LogonType' condition='is' "
    "value='3'/></operation>\n"
    "    </operations>\n"
    "    <threshold count='20' interval='5m'>\n"
    "      <aggregateOn><property name='Computer'/></aggregateOn>\n"
    "      <cardinality><property name='username' value='5'/></cardinality>\n"
    "    </threshold>\n"
    "  </definition>\n"
    "</rule>\n";

void BM_LoadRuleDocument(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rulez::loadRuleDocument(ruleText, true));
}
BENCHMARK(BM_LoadRuleDocument);

void BM_LoadRuleInfo(benchmark::State& state)
{
    // Has to outlive the loop: a pugixml node is only a handle into its document and does not keep
    // it alive.
    const rulez::RuleDocument document = rulez::loadRuleDocument(ruleText, true);
    const pugi::xml_node rule = document.node.first_child();
    for (auto _ : state)
    {
        // The record and the error list start empty in each iteration, so errors cannot pile up
        // from pass to pass; creating both is part of the time.
        rules::RuleMetadata record;
        utils::ErrorInfoList errors;
        benchmark::DoNotOptimize(rules::loadRuleInfo(record, rule, errors));
    }
}
BENCHMARK(BM_LoadRuleInfo);

void BM_ValidateRuleMarkup(benchmark::State& state)
{
    const rulez::RuleDocument document = rulez::loadRuleDocument(ruleText, true);
    // pugixml returns an empty node for a child it does not find. If the element in ruleText were
    // renamed, the loop would time the check of an empty node without any failure here.
    const pugi::xml_node definition = document.node.first_child().child("definition");
    for (auto _ : state)
    {
        // A new error object per pass keeps one validation from seeing the outcome of another.
        utils::ErrorInfo error;
        benchmark::DoNotOptimize(rulez::validateRuleMarkup(definition, error));
    }
}
BENCHMARK(BM_ValidateRuleMarkup);

}  // namespace

/*
 * Checks the rules engine from XML input to emitted events. Some tests only compile definitions
 * and compare the rendered error text. Others add rules to the engine, create an evaluator from
 * it, feed it process or rename events and inspect what was recorded or logged. Rules under
 * observation are added before their evaluator is created. Each test builds its own kit, so rule
 * ids, statistics and recorded events never carry over from one test to another.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <pugixml.hpp>

#include "events/model/FileRenameEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "rules/definitions/RuleInfoReader.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/RulesEngine.h"
#include "rules/model/RuleMetadata.h"

#include "EngineTestKit.h"

namespace
{

using vqtest::nameIs;
using vqtest::ruleXml;

// Compiles a definition alone (with default metadata) and gives the rendered error, empty on success.
std::string validate(vqtest::EngineKit& kit, const std::string& definitionContent)
{
    // The wrapper gives the fragment a single root, so content with several siblings, such as a
    // process followed by a message, reaches the engine as one definition element.
    pugi::xml_document document;
    document.load_string(("<definition>" + definitionContent + "</definition>").c_str());
    utils::ErrorInfo error;
    if (kit.engine->validateDefinitionWithDefaultContext(document.document_element(), error))
        return {};
    return error.messages.render();
}

// Builds a definition with one process condition and the given number of operations, all of one
// type. A count of 2 yields operations on p0.exe and p1.exe; a count of 0 leaves the operations
// element empty.
std::string operations(int count, const std::string& type = "RenameFile")
{
    std::string xml = "<process>" + nameIs("a.exe") + "</process><operations>";
    // The index in the name makes every operation's condition different, so the limit is tested
    // with distinct operations rather than repeats of one.
    for (int i = 0; i < count; ++i)
        xml += "<operation type='" + type + "'>" + nameIs("p" + std::to_string(i) + ".exe") + "</operation>";
    return xml + "</operations>";
}

TEST(RulesEngineCompile, DefinitionsAndTheirMessages)
{
    vqtest::EngineKit kit;
    struct Case
    {
        std::string definition;
        std::string error;  // a fragment of the message; empty: compiles
    };
    // The pairs sit on both sides of a rule. Operators and operation types are accepted in other
    // letter cases ('AND', 'Or', 'renamefile'), while unknown words are quoted back in the
    // message. The last four rows probe the capacity of 63 bits: 63 renames fit and 64 do not; 31
    // writes need 62 bits and fit, while 32 need 64 and are refused.
    const Case cases[] = {
        {"<parentprocess>" + nameIs("a.exe") + "</parentprocess>", ""},
        {"<process>" + nameIs("a.exe") + "</process><message>m</message>", ""},
        {"<message>only</message>", "An empty definition is not allowed. Please define the process or operations"},
        {"<operation type='RenameFile'>" + nameIs("a.exe") + "</operation>",
         "Rule definition doesn't support root element: \"operation\""},
        {"<operations operator='AND'><operation type='RenameFile'>" + nameIs("a.exe") + "</operation></operations>",
         ""},
        {"<operations operator='Or'><operation type='renamefile'>" + nameIs("a.exe") + "</operation></operations>", ""},
        {"<operations operator='xor'><operation type='RenameFile'>" + nameIs("a.exe") + "</operation></operations>",
         "\"xor\" is not a valid logical operator"},
        {"<operations><operation type='Teleport'>" + nameIs("a.exe") + "</operation></operations>",
         "\"Teleport\" - an unknown operation type"},
        {"<operations><operation type='PEDrop'>" + nameIs("a.exe") + "</operation></operations>", ""},
        {"<operations><operation type='RenameFile'/></operations>", "Missing expression"},
        {"<operations><operation>" + nameIs("a.exe") + "</operation></operations>",
         "\"type\" - a required attribute is missing"},
        {"<process><condition component='Nope' property='Name' condition='is' value='x'/></process>", "Nope"},
        {operations(63), ""},
        {operations(64), "Too many operations"},
        // A write takes two bits: 31 writes and one more operation fill all 63.
        {operations(31, "WriteFile") + "", ""},
        {operations(32, "WriteFile"), "Too many operations"},
    };
    for (const auto& c : cases)
    {
        // Names the failing row in the test output; the cut at 160 characters keeps the
        // definitions with dozens of operations from flooding it.
        SCOPED_TRACE(c.definition.substr(0, 160));
        const std::string error = validate(kit, c.definition);
        // Success needs its own branch: searching for an empty fragment finds it at position 0 of
        // any text, so the check below would pass even for a definition that failed to compile.
        if (c.error.empty())
        {
            EXPECT_EQ(error, "");
        }
        else
        {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(RulesEngineCompile, RuleLevelMessages)
{
    vqtest::EngineKit kit;
    pugi::xml_document document;
    document.load_string("<exclusion><description><name>x</name><category>c</category></description>"
                         "<definition><process/></definition></exclusion>");
    rules::RuleMetadata metadata;
    // One error object serves all three calls. The exact comparisons therefore also require that a
    // failing call leaves only its own message, with nothing kept from the call before.
    utils::ErrorInfo error;
    // The same exclusion element goes to both the rule and the exclusion entry point, and each
    // refuses it with its own wording.
    EXPECT_FALSE(kit.engine->addRuleNode(metadata, document.document_element(), rules::RuleId{1}, rules::RuleId{1}, {},
                                         error, true, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(error.messages.render(), "Missing rule definition");
    EXPECT_FALSE(kit.engine->addExclusion(metadata, document.document_element(), rules::RuleId{1}, rules::RuleId{-1},
                                          error, true));
    EXPECT_EQ(error.messages.render(), "Missing definition");

    // Loading again discards the previous tree, so nodes taken from the document earlier must not
    // be used after this. This rule has a description but no definition element at all.
    document.load_string("<rule><description><name>x</name><category>c</category></description></rule>");
    EXPECT_FALSE(kit.engine->validateDefinition(metadata, document.document_element(), error));
    EXPECT_EQ(error.messages.render(), "An empty definition is not allowed. Please define a rule definition");
}

TEST(RulesEngineCompile, IdenticalConditionsAreStoredOnce)
{
    vqtest::EngineKit kit;
    const std::string definition = "<process>" + nameIs("a.exe") + "</process>";
    // An empty optional is the success answer of add, which is why it is compared with nullopt
    // rather than tested as a boolean.
    ASSERT_EQ(kit.add(ruleXml("one", {"TriggerDetection"}, definition), rules::RuleId{1}), std::nullopt);
    const auto afterOne = kit.engine->getStatistics();
    ASSERT_EQ(kit.add(ruleXml("two", {"TriggerDetection"}, definition), rules::RuleId{2}), std::nullopt);
    // The second rule differs in name and id only, so comparing the whole statistics shows that it
    // added nothing to them.
    EXPECT_EQ(kit.engine->getStatistics(), afterOne);
    EXPECT_EQ(afterOne.conditions, 1u);
    EXPECT_EQ(afterOne.comparators, 1u);

    // Of the two operands, a.exe is already stored. The conditions go from 1 to 3 and the
    // comparators from 1 to 2, because the conjunction counts as a condition but brings no
    // comparator.
    ASSERT_EQ(
        kit.add(ruleXml("three", {"TriggerDetection"},
                        "<process><operator type='and'>" + nameIs("a.exe") + nameIs("b.exe") + "</operator></process>"),
                rules::RuleId{3}),
        std::nullopt);
    const auto afterThree = kit.engine->getStatistics();
    EXPECT_EQ(afterThree.conditions, 3u);  // b.exe and the conjunction are new
    EXPECT_EQ(afterThree.comparators, 2u);
}

TEST(RulesEngineCompile, SequenceAndThresholdDetections)
{
    vqtest::EngineKit kit;
    const std::string detections = "<detection><process>" + nameIs("a.exe") + "</process></detection>" +
                                   "<detection><process>" + nameIs("b.exe") + "</process></detection>" +
                                   "<detection><process>" + nameIs("c.exe") + "</process></detection>";
    // The position of a detection in this text decides its step index: a.exe is 0, b.exe is 1 and
    // c.exe is 2.
    const std::string sequence =
        ruleXml("seq", {"ReportIncident"}, "<sequence count='1' maxSpan='5m'>" + detections + "</sequence>");

    // Only whole-rule compilation reads the detections; the definition alone has no process part.
    pugi::xml_document document;
    document.load_string(sequence.c_str());
    rules::RuleMetadata metadata;
    utils::ErrorInfo error;
    EXPECT_FALSE(kit.engine->validateDefinition(metadata, document.document_element(), error));
    EXPECT_NE(error.messages.render().find("Please define the process or operations"), std::string::npos);
    ASSERT_EQ(kit.add(sequence, rules::RuleId{7}), std::nullopt);

    // The three detections were stored as three rules with step indexes 0, 1, 2 of 3: each fires on
    // its own process and reports its step.
    auto evaluator = kit.evaluator();
    // The processes start in a different order from the detections. The reported steps must then
    // be 2, 0, 1, which shows that the index comes from the definition and that a step does not
    // wait for the earlier ones.
    for (const char* name : {"c.exe", "a.exe", "b.exe"})
    {
        // The first letter gives each process its own number: 109 for c.exe, 107 for a.exe and 108
        // for b.exe.
        events::ProcessEvent start(vqtest::makeProcess(10 + name[0], std::u16string(u"C:\\") + utils::toWide(name)),
                                   {});
        start.type = 1;
        evaluator->consume(start);
    }
    const auto steps = kit.out.ofType<events::RuleMatchedSequenceStepEvent>();
    // A fatal check is needed here because the lines below index the vector; with fewer events
    // they would read past its end.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0]->currentStep, 2u);
    EXPECT_EQ(steps[1]->currentStep, 0u);
    EXPECT_EQ(steps[2]->currentStep, 1u);
    for (const auto* step : steps)
    {
        EXPECT_EQ(step->sequenceStepCount, 3u);
        // Although the detections are stored separately, each reports the id under which the whole
        // sequence was added.
        EXPECT_EQ(step->ruleId, 7);
    }
    // A sequence step raises no alarm of its own.
    EXPECT_TRUE(kit.out.ofType<events::RuleActivatedAlarmEvent>().empty());

    // For the threshold form only compilation is checked; no event is consumed after it is added.
    const std::string threshold = ruleXml("thr", {"ReportIncident"},
                                          "<threshold count='2' interval='5m'><detection><process>" + nameIs("a.exe") +
                                              "</process></detection></threshold>");
    EXPECT_EQ(kit.add(threshold, rules::RuleId{8}), std::nullopt);
}

TEST(RulesEngineCompile, AttachingExclusions)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(
        kit.add(ruleXml("r", {"TriggerDetection"}, "<process>" + nameIs("a.exe") + "</process>"), rules::RuleId{1}),
        std::nullopt);
    // The exclusion matches the same process as the rule, so once attached it must suppress every
    // match of that rule.
    ASSERT_TRUE(kit.addExclusion(ruleXml("x", {}, "<process>" + nameIs("a.exe") + "</process>"), rules::RuleId{50}));
    // No rule has id 2, so the call fails even though exclusion 50 exists.
    EXPECT_FALSE(kit.engine->attachExclusions(rules::RuleId{2}, {rules::RuleId{50}}));
    // One unknown id makes the answer false; the known exclusion is attached all the same.
    EXPECT_FALSE(kit.engine->attachExclusions(rules::RuleId{1}, {rules::RuleId{99}, rules::RuleId{50}}));

    auto evaluator = kit.evaluator();
    events::ProcessEvent start(vqtest::makeProcess(1, u"C:\\a.exe"), {});
    start.type = 1;
    evaluator->consume(start);
    EXPECT_TRUE(kit.out.ofType<events::RuleActivatedAlarmEvent>().empty());
    // The suppressed match still leaves a trace: one hit count, carrying the exclusion's id 50
    // instead of the rule's id 1. The size of 1 also shows that the rule reports no hit of its
    // own.
    const auto hits = kit.out.ofType<events::RuleHitCount>();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->ruleId, 50);
    EXPECT_TRUE(hits[0]->isExclusion);
}

TEST(RulesEngineCompile, RulesFromXmlAndProviders)
{
    vqtest::EngineKit kit;
    pugi::xml_document document;
    const std::string two =
        "<rules>" + ruleXml("a", {"TriggerDetection"}, "<process>" + nameIs("a.exe") + "</process>") +
        ruleXml("b", {"TriggerDetection"}, "<process>" + nameIs("b.exe") + "</process>") + "</rules>";
    document.load_string(two.c_str());
    utils::ErrorInfo error;
    ASSERT_TRUE(rules::RulesEngine::addRulesFromXml(*kit.engine, document.document_element(), error));

    auto evaluator = kit.evaluator();
    // Only the second rule matches b.exe, so a single alarm named b proves that loading went past
    // the first rule and kept the two apart.
    events::ProcessEvent start(vqtest::makeProcess(1, u"C:\\b.exe"), {});
    start.type = 1;
    evaluator->consume(start);
    const auto alarms = kit.out.ofType<events::RuleActivatedAlarmEvent>();
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0]->description->name, u"b");

    // A child of the root that is not a rule makes the whole call fail instead of being skipped.
    document.load_string("<rules><other/></rules>");
    EXPECT_FALSE(rules::RulesEngine::addRulesFromXml(*kit.engine, document.document_element(), error));
    EXPECT_EQ(error.messages.render(), "Missing rule definition");

    std::vector<std::u16string> names;
    kit.engine->forEachPropertiesProvider(
        [&](const rules::IPropertiesProvider& provider) { names.emplace_back(provider.componentName()); });
    // Vector equality covers order as well as content, so a provider that is added, removed or
    // visited in another order breaks this check.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"ProcTest", u"Sentivar"}));
}

TEST(RulesEngineCompile, CheckingARuleStoresNothing)
{
    vqtest::EngineKit kit;
    const std::string sequence = ruleXml("seq", {"ReportIncident"},
                                         "<sequence count='1' maxSpan='5m'><detection>" + vqtest::processIs("a.exe") +
                                             "</detection></sequence>");
    pugi::xml_document document;
    document.load_string(sequence.c_str());
    rules::RuleMetadata metadata;
    utils::ErrorInfo error;
    // The metadata is filled from the same element first, since addRule takes it as a separate
    // argument.
    ASSERT_TRUE(rules::loadRuleMetadata(metadata, document.document_element(), error));
    EXPECT_TRUE(kit.engine->addRule(metadata, document.document_element(), error, true, std::nullopt, std::nullopt,
                                    std::nullopt));

    // The evaluator is created after the check, so a rule stored by mistake would be part of it
    // and a.exe would produce a sequence step event.
    auto evaluator = kit.evaluator();
    events::ProcessEvent start(vqtest::makeProcess(1, u"C:\\a.exe"), {});
    start.type = 1;
    evaluator->consume(start);
    // The total size is compared rather than one event type, which rules out steps, alarms and hit
    // counts alike.
    EXPECT_EQ(kit.out.size(), 0u);
}

TEST(RulesEngineCompile, RulesInTheExplainSetExplainTheirMatches)
{
    vqtest::EngineKit kit;
    // The explanations are read back from the log, so its level is set before any event is
    // consumed.
    kit.log.setLevel(Debug);
    const std::string guid = "3d5c9a1e-7b2f-4c8d-9e0a-1f2b3c4d5e6f";
    pugi::xml_document document;
    document.load_string(
        ruleXml("explained", {"TriggerDetection"}, vqtest::processIs("a.exe"), "<guid>" + guid + "</guid>").c_str());
    rules::RuleMetadata metadata;
    utils::ErrorInfo error;
    // The set passed after the two ids holds this rule's own guid, which selects it for
    // explanation.
    ASSERT_TRUE(kit.engine->addRuleNode(metadata, document.document_element(), rules::RuleId{1}, rules::RuleId{1},
                                        {rulez::parseGuidOrNil(utils::toWide(guid))}, error, true, std::nullopt,
                                        std::nullopt, std::nullopt));
    auto evaluator = kit.evaluator();
    // The event that does not match has to come first: once the matching one has written its
    // explanation, the check for absence could no longer succeed.
    events::FileRenameEvent other(vqtest::makeProcess(1, u"C:\\b.exe"), {});
    evaluator->consume(other);
    EXPECT_FALSE(kit.log.contains("Rule[explained]"));  // level 1 explains matches only
    events::FileRenameEvent event(vqtest::makeProcess(2, u"C:\\a.exe"), {});
    evaluator->consume(event);
    // The opening and the result are looked up separately, which leaves the text between the
    // braces free to change.
    EXPECT_TRUE(kit.log.contains("Rule[explained]: {"));
    EXPECT_TRUE(kit.log.contains("} = True"));
}

TEST(RulesEngineEvaluators, OutliveTheEngineAndWorkSideBySide)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection"}, vqtest::processIs("a.exe")), rules::RuleId{1}), std::nullopt);
    // Each evaluator gets its own consumer, so the threads do not write to a shared recording. The
    // consumers are declared before the evaluators that use them and are therefore destroyed after
    // them.
    vqtest::RecordingEventsConsumer first;
    vqtest::RecordingEventsConsumer second;
    auto one = kit.engine->createEvaluator(nullptr, 3, first);
    auto two = kit.engine->createEvaluator(nullptr, 3, second);
    // The engine is released before the first event, so everything below runs on what the
    // evaluators hold themselves.
    kit.engine.reset();

    // Each evaluator owns its conditions and providers, so two threads need no lock between them.
    const auto run = [](rules::IRuleEvaluator& evaluator, std::int64_t firstKey) {
        // Keys alternate between the two names, so of 500 events the 250 with an even key match.
        // The starting keys 0 and 10000 keep the ranges of the two threads apart.
        for (std::int64_t key = firstKey; key < firstKey + 500; ++key)
        {
            events::FileRenameEvent event(vqtest::makeProcess(key, key % 2 == 0 ? u"C:\\a.exe" : u"C:\\b.exe"), {});
            evaluator.consume(event);
        }
    };
    // The thread refers to local variables, so it must be joined before this scope ends. A fatal
    // assertion between here and the join would return early and destroy a joinable thread, which
    // terminates the process.
    std::thread worker([&] { run(*two, 10000); });
    run(*one, 0);
    // The join must precede the counts below, because the worker fills the second recording until
    // it finishes.
    worker.join();
    EXPECT_EQ(first.ofType<events::RuleActivatedAlarmEvent>().size(), 250u);
    EXPECT_EQ(second.ofType<events::RuleActivatedAlarmEvent>().size(), 250u);
}

}  // namespace

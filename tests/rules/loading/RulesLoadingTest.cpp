/*
 * Tests how rules and their exclusions travel from the database into an engine. Rows are inserted
 * with SQL, the loader reads them under a configuration written to an ini file, and a
 * RecordingEngine shows what arrived. The cases cover the filter modes, broken bodies, action
 * overrides, diagnostic tasks, the explain list, loading by explicit ids and the lazy shared
 * engine. Loading adds to the engine it is given, so tests that load repeatedly start each round
 * with a fresh one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>
#include <fmt/format.h>

#include "RecordingEngine.h"
#include "common/config/ConfigurationManager.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "db/access/IStoredRulesData.h"
#include "rules/engine/RuleEngineLazyLoaderWrapper.h"
#include "rules/loading/RuleLoadingFilter.h"
#include "rules/loading/RulesLoading.h"
#include "support/RealTime.h"
#include "support/RulesContentFixture.h"
#include "support/TempDir.h"

namespace
{

using loadingtest::RecordingEngine;

// The first value is also written without dashes in the SQL of the diagnostic task test, so the
// two must change together.
constexpr const char* firstGuid = "5e1f0c2a-8a4b-4c3d-9e8f-0a1b2c3d4e5f";
constexpr const char* secondGuid = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";

// Text that is not a uuid makes the generator throw, which fails the calling test.
boost::uuids::uuid uuidOf(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

// Without a definition the document is still well-formed XML, so it parses and is refused only by
// the engine. Every rule carries the same guid. The attributes use double quotes because addRule()
// puts the text inside a single-quoted SQL literal; a name with an apostrophe would end that
// literal.
std::string ruleXml(const std::string& name, bool withDefinition = true)
{
    return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rule><description><name>{}</name>"
                       "<category>Test</category><guid>{}</guid><severity>70</severity></description>{}"
                       "<actions><action name=\"TriggerDetection\"/></actions></rule>",
                       name, firstGuid,
                       withDefinition ? "<definition><process><condition component=\"FileItem\" property=\"FileName\" "
                                        "condition=\"is\" value=\"cmd.exe\"/></process></definition>"
                                      : "");
}

std::string exclusionXml(const std::string& name)
{
    return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>{}</name></description>"
                       "<definition><process><condition component=\"FileItem\" property=\"Path\" condition=\"is\" "
                       "value=\"x.exe\"/></process></definition></rule>",
                       name);
}

TEST(RuleLoadingFilterTest, DecidesByModeActionsAndEnabledState)
{
    struct Case
    {
        std::int32_t mode;
        bool storeForDisabled;
        std::uint32_t actions;
        bool enabled;
        bool loaded;
    };
    // Among the action bits, 0x1 detects, 0x80 drops events and 0x1000 stores them. In lightweight
    // mode a disabled rule with 0x1001 is loaded only if storing for disabled rules is on, whereas
    // custom mode takes it either way.
    const Case cases[] = {
        // full: rules that only store events are pointless when every event is stored anyway
        {0, true, 0x1, true, true},
        {0, true, 0x1, false, false},
        {0, true, 0x1000, true, false},
        {0, true, 0x1001, true, true},
        {0, true, 0x80, true, true},
        // custom: everything
        {5, true, 0x1000, false, true},
        {5, false, 0x80, false, true},
        // lightweight: rules that only drop events are pointless when nothing is stored
        {0x7FFF, true, 0x80, true, false},
        {0x7FFF, true, 0x81, true, true},
        {0x7FFF, true, 0x1001, false, true},
        {0x7FFF, false, 0x1001, false, false},
        {0x7FFF, true, 0x1, false, false},
        {-1, true, 0x80, true, false},
        {-1, true, 0x1000, false, true},
    };
    // The inputs are printed on failure because the loop would not otherwise tell which row was
    // wrong.
    for (const auto& c : cases)
        EXPECT_EQ(rules::RuleLoadingFilter(c.mode, c.storeForDisabled).shouldLoad(c.actions, c.enabled), c.loaded)
            << c.mode << " " << c.storeForDisabled << " " << c.actions << " " << c.enabled;
}

TEST(RuleLoadingFilterTest, ModeNamesAndRefusedValues)
{
    struct Case
    {
        std::uint32_t value;
        const char* name;  // null: refused
    };
    // The rows probe the edges of the ranges: 0 is full, 1 to 0x7FFE custom, and 0x7FFF
    // lightweight. 0xFFFFFFFF is -1 read as unsigned and also means lightweight, but its neighbour
    // 0xFFFFFFFE is refused, as is 0x8000.
    const Case cases[] = {{0, "full"},
                          {1, "custom"},
                          {0x7FFE, "custom"},
                          {0x7FFF, "lightweight"},
                          {0xFFFFFFFF, "lightweight"},
                          {0x8000, nullptr},
                          {0xFFFFFFFE, nullptr}};
    for (const auto& c : cases)
    {
        if (c.name)
            EXPECT_EQ(rules::RuleLoadingFilter::modeName(c.value), c.name) << c.value;
        else
            EXPECT_THROW(rules::RuleLoadingFilter::modeName(c.value), std::runtime_error) << c.value;
    }
}

class RulesLoadingTest : public vqtest::RulesContentTest
{
protected:
    void SetUp() override
    {
        RulesContentTest::SetUp();
        // A task left over from another test would be picked up by a rule with the same id.
        query("DELETE FROM diagnostic_tasks");
        // Empty settings give the defaults, so a test that does not call configure() itself loads
        // in full mode.
        configure("");
    }

    // Overwrites the ini file and replaces the configuration object. References to the previous
    // object dangle afterwards, so code that runs later has to go through the member again.
    void configure(const std::string& serverSettings)
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n" << serverSettings;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    // The family id is always the rule id plus 1000, so a mix-up of the two shows. A status other
    // than 0 keeps the rule out of the active list. usersActions is pasted in as SQL text, hence
    // the word NULL as its default.
    static void addRule(int id, bool enabled, int actions, const std::string& xml, int status = 0,
                        const std::string& usersActions = "NULL")
    {
        query(fmt::format("INSERT INTO rules (id, family_id, name, xml, enabled, status, actions, users_actions) "
                          "VALUES ({}, {}, 'r{}', '{}', {}, {}, {}, {})",
                          id, id + 1000, id, xml, enabled ? 1 : 0, status, actions, usersActions));
    }

    // Takes rule ids for convenience, but the link table refers to families, so each is shifted by
    // the same 1000 that addRule() uses. A state of 1 marks the exclusion as deleted.
    static void addExclusion(int id, const std::vector<int>& ruleIds, bool enabled = true, int state = 0)
    {
        query(fmt::format("INSERT INTO exclusions (id, name, xml, enabled, state) VALUES ({}, 'x{}', '{}', {}, {})", id,
                          id, exclusionXml("x" + std::to_string(id)), enabled ? 1 : 0, state));
        for (const auto ruleId : ruleIds)
            query(fmt::format("INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES ({}, {})", id,
                              ruleId + 1000));
    }

    // Loads into the fixture's engine without emptying it first and returns the number of rules
    // that were added.
    std::uint64_t loadActive()
    {
        auto access = dataAccess();
        return rules::loadActiveRules(log, *access.area<da::IStoredRulesData>(), *configuration, engine,
                                      vqtest::realTime());
    }

    // Ids only, without their sequence; tests that care about the sequence read engine.order.
    std::set<int> loadedIds() const
    {
        std::set<int> ids;
        for (const auto& [id, rule] : engine.rulesAdded)
            ids.insert(id);
        return ids;
    }

    vqtest::TempDir dir{"vq-rulesloading"};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    RecordingEngine engine;
};

TEST_F(RulesLoadingTest, EachModeLoadsItsRulesAndLogsWhatItLeftOut)
{
    // 1 detects; 2 disabled but stores; 3 only stores; 4 detects and stores; 5 only drops; 6 drops and
    // detects; 7 disabled without storing; 8 a superseded version, never active.
    addRule(1, true, 0x1, ruleXml("one"));
    addRule(2, false, 0x1001, ruleXml("two"));
    addRule(3, true, 0x1000, ruleXml("three"));
    addRule(4, true, 0x1001, ruleXml("four"));
    addRule(5, true, 0x80, ruleXml("five"));
    addRule(6, true, 0x81, ruleXml("six"));
    addRule(7, false, 0x1, ruleXml("seven"));
    addRule(8, true, 0x1, ruleXml("eight"), 1);
    struct Case
    {
        std::string settings;
        std::set<int> loaded;
        std::string debugLine;
    };
    // Rule 8 is not active, hence "of 7" throughout. Full mode drops 2 and 7 as disabled and 3 as
    // store-only, leaving four. The third case keeps disabled rule 2 because storing for disabled
    // rules is on by default; the fourth turns that off and loses it.
    const Case cases[] = {
        {"", {1, 4, 5, 6}, "Loading 4 of 7 active rules in full mode. Filtered out: 2,3,7,"},
        {"filterOutDatabaseEvents=5\n",
         {1, 2, 3, 4, 5, 6, 7},
         "Loading 7 of 7 active rules in custom mode. Filtered out: "},
        {"filterOutDatabaseEvents=32767\n", {1, 2, 3, 4, 6}, "in lightweight mode. Filtered out: 5,7,"},
        {"filterOutDatabaseEvents=-1\nStoreEventsForDisabledRules=false\n", {1, 3, 4, 6}, "Filtered out: 2,5,7,"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        configure(c.settings);
        // Rules or log lines left from the previous case could otherwise satisfy the checks of
        // this one.
        engine = RecordingEngine();
        log.clear();
        EXPECT_EQ(loadActive(), c.loaded.size());
        EXPECT_EQ(loadedIds(), c.loaded);
        EXPECT_TRUE(log.contains(c.debugLine));
        // The statistics {7, 5} come out as 5/7, so the second number is printed first.
        EXPECT_TRUE(log.contains(fmt::format("{} rules (5/7 conditions) loaded in ", c.loaded.size())));
        for (const auto& [id, rule] : engine.rulesAdded)
        {
            // Being loaded and being active are separate: custom mode loads the disabled rules 2
            // and 7, and they must arrive as inactive.
            EXPECT_EQ(rule.active, id != 2 && id != 7) << id;
            EXPECT_EQ(rule.familyId, id + 1000);
        }
    }
}

TEST_F(RulesLoadingTest, AnUnknownFilterValueLoadsNothing)
{
    // This rule would load in any valid mode, so an empty engine at the end is due to the refused
    // setting alone.
    addRule(1, true, 0x1, ruleXml("one"));
    // 32768 is 0x8000, one above the lightweight value and the first that the filter refuses.
    configure("filterOutDatabaseEvents=32768\n");
    try
    {
        loadActive();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "not supported value to initialize event filters!");
    }
    EXPECT_TRUE(engine.rulesAdded.empty());
}

TEST_F(RulesLoadingTest, ExclusionsAreReadOnceAndAttachedToEveryEnabledRuleTheyBelongTo)
{
    addRule(1, true, 0x1, ruleXml("one"));
    addRule(2, true, 0x1, ruleXml("two"));
    addRule(3, false, 0x1001, ruleXml("disabled"));
    addExclusion(10, {1, 2, 3});
    addExclusion(11, {1}, false);    // disabled: still compiled, inactive
    addExclusion(12, {2}, true, 1);  // deleted: never loaded
    // Custom mode is needed to get the disabled rule 3 loaded at all.
    configure("filterOutDatabaseEvents=5\n");
    EXPECT_EQ(loadActive(), 3u);
    // Exclusion 10 belongs to three rules but is compiled once, and the deleted 12 does not
    // appear.
    EXPECT_EQ(engine.exclusionAdds, (std::map<std::int32_t, int>{{10, 1}, {11, 1}}));
    EXPECT_EQ(engine.exclusionsActive, (std::map<std::int32_t, bool>{{10, true}, {11, false}}));
    // The loader passes -1 as the second id of every exclusion.
    EXPECT_EQ(engine.secondIds, std::set<std::int32_t>{-1});
    // The disabled rule that custom mode loads gets none of its exclusions.
    EXPECT_EQ(engine.attached, (std::map<std::int32_t, std::set<std::int32_t>>{{1, {10, 11}}, {2, {10}}}));
    EXPECT_FALSE(log.contains("Failed adding"));
}

TEST_F(RulesLoadingTest, ABadRuleOrExclusionCostsOnlyItself)
{
    for (int id = 1; id <= 10; ++id)
        addRule(id, true, 0x1, ruleXml("rule" + std::to_string(id)));
    // Rule 4 is broken XML and fails in the parser, while rule 7 parses but has no definition and
    // is refused by the engine. Exclusion 21 below is broken XML again.
    query("UPDATE rules SET xml = '<rule><description>' WHERE id = 4");
    query(fmt::format("UPDATE rules SET xml = '{}' WHERE id = 7", ruleXml("refused", false)));
    addExclusion(20, {1});
    addExclusion(21, {1, 2});
    query("UPDATE exclusions SET xml = '<rule' WHERE id = 21");
    // Ten rules less the two bad ones; a failed exclusion does not lower the count.
    EXPECT_EQ(loadActive(), 8u);
    EXPECT_FALSE(engine.rulesAdded.contains(4));
    EXPECT_FALSE(engine.rulesAdded.contains(7));
    EXPECT_EQ(engine.order, (std::vector<std::int32_t>{1, 2, 3, 5, 6, 8, 9, 10}));
    const auto lines = log.lines();
    // Counts error lines instead of testing for presence, so that a failure reported twice is
    // noticed.
    auto errorsWith = [&](const std::string& fragment) {
        int count = 0;
        for (const auto& [level, text] : lines)
            if (level == Error && text.find(fragment) != std::string::npos)
                ++count;
        return count;
    };
    EXPECT_EQ(errorsWith("An error occurred while loading rule 4.. ("), 1);
    // One for rule 4 and one for exclusion 21.
    EXPECT_EQ(errorsWith("- xml error: "), 2);
    EXPECT_EQ(errorsWith("An error occurred while loading rule 7.. error while parsing body on position 42: "
                         "Missing rule definition"),
              1);
    // Two rules use this exclusion, yet its failure is reported a single time.
    EXPECT_EQ(errorsWith("An error occurred while loading exclusion 21. ("), 1);
    // Rule 1 keeps the exclusion that loaded; both rules of the missing one say so.
    EXPECT_EQ(engine.attached[1], std::set<std::int32_t>{20});
    EXPECT_EQ(errorsWith("Failed adding some exclusion to rule 1"), 1);
    EXPECT_EQ(errorsWith("Failed adding some exclusion to rule 2"), 1);
}

TEST_F(RulesLoadingTest, ActionsOverrideDetectOnlyModeAndDiagnosticTasks)
{
    addRule(1, true, 0x1, ruleXml("plain"));
    addRule(2, true, 0x1, ruleXml("overridden"), 0, "5");
    // Task 30 is active and belongs to rule 2; its hex digits are firstGuid without dashes. Task
    // 31 belongs to rule 1 and is inactive.
    query("INSERT INTO diagnostic_tasks (id, analysis_uuid, rule_id, is_active, created, last_update) VALUES "
          "(30, UNHEX('5E1F0C2A8A4B4C3D9E8F0A1B2C3D4E5F'), 2, 1, NOW(), NOW()), (31, NULL, 1, 0, NOW(), NOW())");
    loadActive();
    EXPECT_EQ(engine.rulesAdded[1].actionsOverride, std::nullopt);
    EXPECT_EQ(engine.rulesAdded[2].actionsOverride, 5u);
    // Only an active task goes with its rule.
    EXPECT_EQ(engine.rulesAdded[1].diagnosticTask, std::nullopt);
    EXPECT_EQ(engine.rulesAdded[2].diagnosticTask, (rules::DiagnosticTask{30, uuidOf(firstGuid), true}));

    configure("DetectOnlyMode=true\n");
    engine = RecordingEngine();
    loadActive();
    // Detect-only mode overrides both rules with action 1, including rule 2, which has its own
    // override of 5.
    EXPECT_EQ(engine.rulesAdded[1].actionsOverride, 1u);
    EXPECT_EQ(engine.rulesAdded[2].actionsOverride, 1u);
}

TEST_F(RulesLoadingTest, ExplainListSkipsEmptyEntriesAndStopsAtTheFirstBadOne)
{
    struct Case
    {
        std::string value;
        rules::ExplainRuleIds expected;
        bool error;
    };
    // An entry that cannot be parsed ends the list but keeps what came before, so "nonsense" costs
    // the second guid. In the fourth row the doubled braces are literal, giving "{guid}x", which
    // is refused as a whole.
    const Case cases[] = {
        {fmt::format("{},{}", firstGuid, secondGuid), {uuidOf(firstGuid), uuidOf(secondGuid)}, false},
        {fmt::format("{},nonsense,{}", firstGuid, secondGuid), {uuidOf(firstGuid)}, true},
        // An empty entry names no rule and must not end the list.
        {fmt::format(",{},,{},", firstGuid, secondGuid), {uuidOf(firstGuid), uuidOf(secondGuid)}, false},
        {fmt::format("{{{}}}x", firstGuid), {}, true},
        {"", {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        configure("Explain=" + c.value + "\n");
        log.clear();
        EXPECT_EQ(rules::readExplainRuleIds(log, configuration.get()), c.expected);
        EXPECT_EQ(log.contains("Cannot parse Server.Explain entry"), c.error);
    }
    // A missing configuration is allowed and gives an empty list.
    EXPECT_TRUE(rules::readExplainRuleIds(log, nullptr).empty());

    addRule(1, true, 0x1, ruleXml("explained"));
    configure(fmt::format("Explain={}\n", firstGuid));
    loadActive();
    EXPECT_EQ(engine.rulesAdded[1].explain, rules::ExplainRuleIds{uuidOf(firstGuid)});
}

TEST_F(RulesLoadingTest, ListedRulesLoadWithTheirDocumentsAndWithoutConfiguration)
{
    addRule(1, true, 0x1, ruleXml("one"));
    addRule(2, false, 0x1, ruleXml("two"));
    addRule(3, true, 0x1, ruleXml("gone"), 2);
    addExclusion(10, {2});
    auto access = dataAccess();
    // The result holds only rules that have exclusions, so 1 and the unknown 99 get no entry.
    const auto exclusions = rules::loadRuleExclusions(log, *access.area<da::IStoredRulesData>(), {1, 2, 99});
    EXPECT_EQ(exclusions, (rules::ExclusionsByRule{{2, {10}}}));
    std::vector<std::string> documents;
    // The null pointer is the configuration, so no mode filter applies. The list {1} names the
    // rules to mark as active, which is why rule 2 arrives inactive.
    const auto added =
        rules::loadRules(log, *access.area<da::IStoredRulesData>(), nullptr, engine, vqtest::realTime(), {2, 3, 1, 99},
                         {1}, exclusions, [&](const pugi::xml_document& document) {
                             documents.push_back(document.document_element().child("description").child_value("name"));
                         });
    // The loader takes the ids it is given, whatever their state; an unknown id has no body.
    EXPECT_EQ(added, 3u);
    // The sequence given by the caller is kept, not sorted by id.
    EXPECT_EQ(engine.order, (std::vector<std::int32_t>{2, 3, 1}));
    // The callback also receives the exclusion's document, here after those of the rules.
    EXPECT_EQ(documents, (std::vector<std::string>{"two", "gone", "one", "x10"}));
    EXPECT_FALSE(engine.rulesAdded[2].active);
    EXPECT_TRUE(engine.rulesAdded[1].active);
    EXPECT_TRUE(log.contains("An error occurred while loading rule 99.. Cannot load rule body"));
    // Unlike in loadActiveRules, an inactive rule gets its exclusions here, because the caller
    // passed them in.
    EXPECT_EQ(engine.attached[2], std::set<std::int32_t>{10});
}

TEST_F(RulesLoadingTest, TheSharedEngineLoadsOnFirstUseAndAgainAfterABadSettingIsMended)
{
    addRule(1, true, 0x1, ruleXml("one"));
    configure("filterOutDatabaseEvents=32768\n");
    int built = 0;
    rules::RuleEngineLazyLoaderWrapper shared(
        log, da::supplyDataArea<da::IStoredRulesData>(factory),
        [&] {
            ++built;
            return std::make_unique<RecordingEngine>();
        },
        [this](IReporting& sink, da::IStoredRulesData& access, rules::IEngine& target) {
            rules::loadActiveRules(sink, access, *configuration, target, vqtest::realTime());
        });
    // The cast is valid because the factory lambda above creates nothing but RecordingEngine
    // objects.
    auto heldIds = [&] {
        std::set<int> ids;
        shared.withEngine([&](rules::IEngine& held) {
            for (const auto& [id, rule] : static_cast<RecordingEngine&>(held).rulesAdded)
                ids.insert(id);
        });
        return ids;
    };
    // The failure reaches the caller, yet an empty engine remains in place and can be used.
    EXPECT_THROW(shared.ensureLoaded(), std::runtime_error);
    EXPECT_TRUE(shared.hasEngine());
    EXPECT_TRUE(heldIds().empty());

    configure("");
    // A failed load does not count as loaded, so this call tries again without being marked for
    // reload.
    shared.ensureLoaded();
    EXPECT_EQ(heldIds(), std::set<int>{1});
    addRule(2, true, 0x1, ruleXml("two"));
    // A new row alone does not trigger a reload; the engine keeps its rules until it is marked.
    shared.ensureLoaded();
    EXPECT_EQ(heldIds(), std::set<int>{1});
    // Two marks before the next use lead to a single reload.
    shared.markForReload();
    shared.markForReload();
    shared.ensureLoaded();
    EXPECT_EQ(heldIds(), (std::set<int>{1, 2}));
    // The empty engine, the failed attempt, the first load and one reload.
    EXPECT_EQ(built, 4);
}

// The message comes from a callable, so its cost is paid only when the check fails; the counter
// proves that it did not run for true.
TEST(ThrowOnFalseTest, BuildsTheMessageOnlyOnFailure)
{
    int built = 0;
    auto message = [&] {
        ++built;
        return std::string("failed");
    };
    EXPECT_NO_THROW(rules::throwOnFalse(true, message));
    EXPECT_EQ(built, 0);
    EXPECT_THROW(rules::throwOnFalse(false, message), std::runtime_error);
    EXPECT_EQ(built, 1);
}

}  // namespace

/*
 * Tests what a rule object derives from its constructor arguments and what it keeps of them.
 * Metadata is copied, while the condition table is moved in and its source is left as new; the
 * explain level, silence, flags, condition summary and identity are then read back through
 * accessors. Small helpers build the metadata, table and rule, so that a table-driven case spells
 * out only the inputs it is about. The explain state is the exception: it starts empty and is set
 * later on an existing rule.
 */
#include "rules/model/Rule.h"

#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

namespace
{

using rules::OperationConditionTable;
using rules::Rule;
using rules::RuleMetadata;

// Two different ids, so that a swap of the first and second key would show.
const boost::uuids::uuid firstUuid = boost::uuids::string_generator()("6f1c2a34-1b2d-4e5f-8a9b-0c1d2e3f4a5b");
const boost::uuids::uuid secondUuid = boost::uuids::string_generator()("00112233-4455-6677-8899-aabbccddeeff");

// Fields other than the name keep their defaults; a test then sets just the ones it checks.
RuleMetadata metadataNamed(std::u16string name)
{
    RuleMetadata metadata;
    metadata.name = std::move(name);
    return metadata;
}

// The integer keys 7 and 3 and the empty table are fixed here; tests that depend on keys or
// conditions call the constructor themselves.
Rule makeRule(const RuleMetadata& metadata, std::int32_t explainLevel = 0, bool forceSilent = false)
{
    return Rule(7, 3, metadata, OperationConditionTable{}, explainLevel, forceSilent);
}

TEST(RuleExplainLevel, ComesFromTheCallerOrFromTheMarksInTheName)
{
    struct Case
    {
        std::u16string name;
        std::int32_t levelGiven;
        std::int32_t expected;
    };
    // A given level other than 0 is taken as it is, even -1, and the marks in the name do not
    // change it. With level 0, the result is the number of "(explain)" marks: they are matched in
    // exact lower case with both brackets, so "((explain)" counts 1 and "(explain" counts 0.
    const Case cases[] = {
        {u"Suspicious shell", 0, 0},
        {u"Suspicious shell (explain)", 0, 1},
        {u"(explain) Suspicious shell (explain)", 0, 2},
        {u"(explain)(explain)(explain)", 0, 3},
        {u"((explain)", 0, 1},
        {u"Suspicious shell (Explain)", 0, 0},
        {u"Suspicious shell (EXPLAIN)", 0, 0},
        {u"(explain", 0, 0},
        {u"\U0001F600 \u00e9t\u00e9 (explain)", 0, 1},
        {u"", 0, 0},
        {u"Suspicious shell (explain)", 2, 2},
        {u"Suspicious shell", 2, 2},
        {u"(explain)(explain)", 1, 1},
        {u"Suspicious shell (explain)", -1, -1},
    };
    for (const auto& c : cases)
    {
        const Rule rule = makeRule(metadataNamed(c.name), c.levelGiven);
        EXPECT_EQ(rule.explainLevel(), c.expected)
            << "level " << c.levelGiven << ", name of " << c.name.size() << " units";
    }
}

TEST(RuleSilence, SilentDefinitionsGetTheSilentFlagsAndForcedSilenceKeepsTheirs)
{
    struct Case
    {
        const char* what;
        bool metadataSilent;
        bool forced;
        std::uint32_t actions;
        bool expectedSilent;
        std::uint32_t expectedFlags;
    };
    // Silence in the metadata replaces the actions with 4097, which is 0x1001, whether or not
    // silence is forced as well. Forced silence alone makes the rule silent but leaves its actions
    // as they were, so 0x40401 stays 0x40401 and 0 stays 0.
    const Case cases[] = {
        {"silent as read", true, false, 0x1001, true, 4097},
        {"silent with other actions", true, false, 0x40401, true, 4097},
        {"silent with no actions", true, false, 0, true, 4097},
        {"silent and forced", true, true, 0x400, true, 4097},
        {"forced only", false, true, 0x40401, true, 0x40401},
        {"forced only, no actions", false, true, 0, true, 0},
        {"neither", false, false, 0x40401, false, 0x40401},
        {"neither, all bits", false, false, 0xFFFFFFFF, false, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
    {
        RuleMetadata metadata = metadataNamed(u"Rule");
        // This field is the metadata's own silence, separate from the forced argument passed to
        // the constructor below.
        metadata.flag = c.metadataSilent;
        metadata.actions = c.actions;
        const Rule rule = makeRule(metadata, 0, c.forced);
        EXPECT_EQ(rule.silent(), c.expectedSilent) << c.what;
        EXPECT_EQ(rule.flags(), da::RuleFlags(c.expectedFlags)) << c.what;
    }
}

// Builds a table with just the parts the summary tests vary. The operation lists stay empty, so a
// step mask set here has no entries behind it.
OperationConditionTable tableWith(std::int32_t processCondition, std::vector<std::int32_t> ancestorConditions,
                                  std::uint64_t stepMask)
{
    OperationConditionTable table;
    table.processCondition = processCondition;
    for (std::int32_t condition : ancestorConditions)
        table.ancestorSteps.push_back({condition, false, -1});
    table.stepMask = stepMask;
    return table;
}

TEST(RuleConditionSummary, IsTheProcessPartBitOredWithTheStepMask)
{
    struct Case
    {
        const char* what;
        std::int32_t processCondition;
        std::vector<std::int32_t> ancestorConditions;
        std::uint64_t stepMask;
        std::uint64_t expected;
    };
    // -1 means no condition, while 0 is a valid condition id and counts. Bit 0 is set when the
    // process or at least one ancestor has a condition; the rest comes from the step mask, so
    // condition 3 with 0b1010 gives 0b1011. The last row shows that bit 63 survives.
    const Case cases[] = {
        {"empty table", -1, {}, 0, 0},
        {"process condition 0", 0, {}, 0, 1},
        {"process condition", 12, {}, 0, 1},
        {"ancestor with a condition", -1, {-1, 4}, 0, 1},
        {"ancestors without conditions", -1, {-1, -1}, 0, 0},
        {"operations only", -1, {}, 0b110, 0b110},
        {"process and operations", 3, {}, 0b1010, 0b1011},
        {"highest step bit", -1, {5}, 0x8000000000000000ull, 0x8000000000000001ull},
    };
    for (const auto& c : cases)
    {
        const Rule rule(7, 3, metadataNamed(u"Rule"), tableWith(c.processCondition, c.ancestorConditions, c.stepMask),
                        0, false);
        EXPECT_EQ(rule.conditionSummary(), c.expected) << c.what;
    }
}

TEST(RuleConstruction, TakesTheTableOverAndLeavesTheCallersEmpty)
{
    OperationConditionTable table = tableWith(4, {5}, 0b100);
    // Fills an operation list and turns a flag away from its default, so that the checks after the
    // move can tell the moved table from a fresh one.
    table.operationLists[11].push_back({6, 0b100});
    table.allStepsRequired = false;

    const Rule rule(7, 3, metadataNamed(u"Rule"), std::move(table), 0, false);

    // Moving plain integers and booleans only copies them, so the source has its defaults back
    // only if the move resets it explicitly. Without that, the values 4 and 0b100 would remain
    // beside emptied lists.
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.processCondition, -1);
    EXPECT_EQ(table.stepMask, 0u);
    EXPECT_TRUE(table.allStepsRequired);

    const auto& held = rule.conditions();
    EXPECT_EQ(held.processCondition, 4);
    // ASSERT rather than EXPECT, as the next line indexes the vector.
    ASSERT_EQ(held.ancestorSteps.size(), 1u);
    EXPECT_EQ(held.ancestorSteps[0].condition, 5);
    ASSERT_EQ(held.operationLists[11].size(), 1u);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(held.operationLists[11][0], (OperationConditionTable::OperationEntry{6, 0b100}));
    EXPECT_EQ(held.stepMask, 0b100u);
    EXPECT_FALSE(held.allStepsRequired);
}

TEST(RuleConstruction, CopiesTheMetadataItKeeps)
{
    RuleMetadata metadata = metadataNamed(u"Credential dumping");
    metadata.severity = 85;
    metadata.category = u"Credential access";
    metadata.details = u"Reads the memory of lsass";
    metadata.ruleGuid = firstUuid;
    metadata.list = {u"T1003"};
    metadata.os = 0;
    metadata.actions = 0x4000001;
    // Parameters are keyed by the action's bit. The bit 1u << 18 is not among the actions
    // 0x4000001, and the rule is still expected to keep its entry.
    metadata.actionParameters[0x4000000] = std::uint32_t{15};
    metadata.actionParameters[1u << 18] = rules::RuleParameters::GroupBy::Time{};
    vqr::threshold::ThresholdRuleDefinition threshold;
    threshold.count = 5;
    threshold.aggregateOn = {3};
    threshold.cardinality.set(2, 4);
    // The threshold definition makes this an extended incident rule, which the last check relies
    // on.
    metadata.parameters = threshold;

    const Rule rule(firstUuid, secondUuid, metadata, OperationConditionTable{}, 0, false);

    EXPECT_EQ(rule.key(), rules::RuleId(firstUuid));
    EXPECT_EQ(rule.secondKey(), rules::RuleId(secondUuid));
    EXPECT_EQ(rule.targetOs(), 0);
    EXPECT_EQ(rule.flags(), da::RuleFlags(0x4000001));
    EXPECT_EQ(rule.actionParameters(), metadata.actionParameters);
    EXPECT_EQ(rule.extendedDefinition(), metadata.parameters);
    EXPECT_FALSE(rule.explainState().has_value());

    // The description is held through a pointer, so it is checked before it is dereferenced.
    ASSERT_NE(rule.description(), nullptr);
    const auto& description = *rule.description();
    EXPECT_EQ(description.name, u"Credential dumping");
    EXPECT_EQ(description.severity, 85);
    EXPECT_EQ(description.category, u"Credential access");
    EXPECT_EQ(description.details, u"Reads the memory of lsass");
    EXPECT_EQ(description.ruleGuid, firstUuid);
    EXPECT_EQ(description.list, std::vector<std::u16string>{u"T1003"});

    // The rule keeps copies: the metadata record is reused for the next rule by its reader.
    metadata.name = u"Another rule";
    metadata.actionParameters.clear();
    metadata.parameters = std::monostate{};
    EXPECT_EQ(rule.description()->name, u"Credential dumping");
    EXPECT_EQ(rule.actionParameters().size(), 2u);
    // Still true although the source's definition is now empty, since the answer comes from the
    // rule's own copy.
    EXPECT_TRUE(rule.isExtendedIncidentRule());
}

TEST(RuleConstruction, DefaultMetadataGivesAnyOsAndTheWarningScore)
{
    const Rule rule = makeRule(RuleMetadata{});
    // An unset operating system reads as 3, not as 0, which the test above uses as an ordinary
    // value.
    EXPECT_EQ(rule.targetOs(), 3);
    EXPECT_EQ(rule.description()->severity, 55);
    EXPECT_FALSE(rule.silent());
    EXPECT_EQ(rule.flags(), da::RuleFlags(0));
    EXPECT_FALSE(rule.isExtendedIncidentRule());
}

TEST(RuleKeys, DatabaseIdAndCloudIdentity)
{
    const RuleMetadata metadata = metadataNamed(u"Rule");
    struct Case
    {
        rules::RuleId key;
        rules::RuleId secondKey;
        std::int32_t expectedId;
        bool expectedCloud;
    };
    // A GUID as first key has no database id and gives -1, while the integer 0 is returned as 0.
    // The cloud identity needs a GUID in both places: firstUuid with 40, or 42 with secondUuid,
    // has none.
    const Case cases[] = {
        {42, 40, 42, false},
        {0, 0, 0, false},
        {firstUuid, 40, -1, false},
        {42, secondUuid, 42, false},
        {firstUuid, secondUuid, -1, true},
    };
    for (const auto& c : cases)
    {
        const Rule rule(c.key, c.secondKey, metadata, OperationConditionTable{}, 0, false);
        EXPECT_EQ(rule.databaseId(), c.expectedId);
        const auto cloud = rule.cloudIdentity();
        ASSERT_EQ(cloud.has_value(), c.expectedCloud);
        // Presence has been asserted against the row, so the pair is read only where one is
        // expected.
        if (cloud)
        {
            EXPECT_EQ(cloud->first, firstUuid);
            EXPECT_EQ(cloud->second, secondUuid);
        }
    }
}

TEST(RuleExplainState, IsEmptyUntilTheEngineSetsADiagnosticTask)
{
    // Not const, unlike the other rules here, because the state is set after construction.
    Rule rule = makeRule(metadataNamed(u"Rule"));
    EXPECT_FALSE(rule.explainState().has_value());
    rule.setExplainState(rules::DiagnosticTask{9, firstUuid, true});
    ASSERT_TRUE(rule.explainState().has_value());
    EXPECT_EQ(*rule.explainState(), (rules::DiagnosticTask{9, firstUuid, true}));
}

}  // namespace

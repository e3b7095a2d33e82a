/*
 * Tests how action names become bits of a 32-bit mask and how such masks are adjusted for a rule.
 * The name tests fix the parser's tolerance and the table order; the mask tests then use the
 * parser to rebuild the named sets, so a wrong bit in the parser also shows up there. The last two
 * tests cover configured additions and removals and the order in which silence, an override and a
 * configuration are tried. The tests share no state.
 */
#include "rules/model/RuleActions.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(RuleActionNames, NameBitsFollowTheTableOrder)
{
    struct Case
    {
        std::string_view name;
        std::uint32_t flag;
    };
    // Outer white space and ASCII case are ignored, so "  killprocess\t" gives 0x400, but the rest
    // must match in full: an inner space or an extra "es" gives 0, as does empty or blank text.
    const Case cases[] = {
        {"TriggerDetection", 0x1},
        {"KillProcess", 0x400},
        {"StoreEvent", 0x1000},
        {"ReportIncident", 0x40000},
        {"IncreaseRiskScore", 0x4000000},
        {"IncreaseParentRiskScore", 0x8000000},
        {"DropProcess", 0x40000000},
        {"  killprocess\t", 0x400},
        {"DROPEVENT", 0x80},
        {"\nSubmitModuleToSandvault ", 0x1000000},
        {"Kill Process", 0},
        {"KillProcesses", 0},
        {"", 0},
        {"   ", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(rulez::parseActionName(c.name), c.flag) << c.name;
        // Widening unit by unit gives correct UTF-16 only because these names are ASCII; both
        // overloads must then agree on the bit.
        const std::u16string wide(c.name.begin(), c.name.end());
        EXPECT_EQ(rulez::parseActionName(std::u16string_view(wide)), c.flag) << c.name;
    }
}

TEST(RuleActionNames, EveryNameGivesItsOwnBit)
{
    const auto& names = rules::ruleActionNames();
    std::uint32_t all = 0;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const std::uint32_t flag = rulez::parseActionName(names[i]);
        // An entry's position is its bit number, so the name at index 10 must parse to 0x400.
        // Inserting or reordering names would change the meaning of masks written as numbers.
        EXPECT_EQ(flag, 1u << i) << names[i];
        all |= flag;
    }
    // Bits 0 to 30 are all taken, which means 31 names, and bit 31 has none.
    EXPECT_EQ(all, 0x7FFFFFFFu);
}

TEST(RuleActionNames, ALetterOutsideAsciiNeverMatches)
{
    // U+212A KELVIN SIGN lower-cases to 'k' in some tables; an action name is plain ASCII.
    EXPECT_EQ(rulez::parseActionName(std::u16string_view(u"\u212AillProcess")), 0u);
    // The same character as three UTF-8 bytes must fail in the narrow overload too.
    EXPECT_EQ(rulez::parseActionName(std::string_view("\xE2\x84\xAAillProcess")), 0u);
}

TEST(RuleActionMasks, TheNamedSetsAreTheSumsOfTheirActions)
{
    // An unknown name adds 0 without an error, so a misspelt name shows only as a differing mask
    // in the comparisons below.
    const auto flags = [](std::initializer_list<std::string_view> names) {
        std::uint32_t mask = 0;
        for (auto name : names)
            mask |= rulez::parseActionName(name);
        return mask;
    };
    const std::uint32_t userControlled =
        flags({"BlockProcessExecutable", "CleanAndBlockProcessExecutable", "BlockParentProcessExecutable",
               "CleanAndBlockParentProcessExecutable", "IsolateFromNetwork", "KillProcess", "KillParentProcess",
               "Shutdown", "Reboot", "LogOutUser", "BlockModule", "CleanAndBlockModule",
               "BlockProcessSuspiciousModules", "CleanAndBlockProcessSuspiciousModules"});
    const std::uint32_t sandbox = flags({"SubmitToSandvault", "SubmitParentToSandvault", "SubmitModuleToSandvault"});
    EXPECT_EQ(rules::actions::userControlledResponse, userControlled);
    EXPECT_EQ(rules::actions::expiring, userControlled | sandbox);
    // Being a complement, this mask also keeps bit 31, which no name has.
    EXPECT_EQ(rules::actions::keptWhenResponsesOff,
              ~(userControlled | flags({"IncreaseRiskScore", "IncreaseParentRiskScore"})));
    EXPECT_EQ(rules::actions::silentRule, flags({"TriggerDetection", "StoreEvent"}));
}

TEST(RuleActionMasks, ConfigurationAddsRemovesAndNeverLeavesNothing)
{
    struct Case
    {
        std::uint32_t added, removed, actions, expected;
    };
    // Removal comes after addition: with 0x400 both added and removed, 0x1 becomes 0x401 and then
    // 0x1 again. A result of 0 is replaced by 0x1, even where nothing was configured and the rule
    // had no actions.
    const Case cases[] = {
        {0, 0, 0x401, 0x401},   {0x1000, 0, 0x401, 0x1401},  {0, 0x400, 0x401, 0x1}, {0x400, 0x400, 0x1, 0x1},
        {0, 0x401, 0x401, 0x1}, {0, 0xFFFFFFFF, 0x401, 0x1}, {0, 0, 0, 0x1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rulez::applyActionsConfig(c.added, c.removed, c.actions), c.expected)
            << c.added << " " << c.removed << " " << c.actions;
}

TEST(RuleActionMasks, AdjustmentPrecedence)
{
    constexpr std::uint32_t trigger = 0x1, kill = 0x400, increase = 0x4000000, report = 0x40000, isolate = 0x100;
    struct Case
    {
        const char* what;
        std::uint32_t actions;
        bool silent;
        std::optional<rules::RuleActionTypes> override;
        std::optional<rules::EdrActionsConfig> config;
        std::uint32_t expected;
    };
    // An override that holds 0 still counts as given: the kill bit goes and the configuration's
    // isolate bit is not added. With an override of isolate, trigger | kill | report loses kill,
    // keeps report and gains isolate. The fallback to the trigger bit belongs to the
    // configuration, so kill alone passes unchanged when neither is given.
    const Case cases[] = {
        {"silent wins over everything", kill | report, true, 1u, rules::EdrActionsConfig{kill, 0}, 0x1001},
        {"responses off", trigger | kill | increase, false, 1u, std::nullopt, trigger},
        {"responses off keeps the rest", trigger | report | kill, false, 1u, std::nullopt, trigger | report},
        {"override replaces the responses", trigger | kill | report, false, isolate, std::nullopt,
         trigger | report | isolate},
        {"override of nothing", trigger | kill, false, 0u, rules::EdrActionsConfig{isolate, 0}, trigger},
        {"override ignores what it cannot control", trigger, false, increase | isolate, std::nullopt,
         trigger | isolate},
        {"configuration", trigger | kill, false, std::nullopt, rules::EdrActionsConfig{isolate, kill},
         trigger | isolate},
        {"configuration never leaves nothing", kill, false, std::nullopt, rules::EdrActionsConfig{0, kill}, trigger},
        {"nothing to apply", kill, false, std::nullopt, std::nullopt, kill},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules::adjustRuleActions(c.actions, c.silent, c.override, c.config), c.expected) << c.what;
}

}  // namespace

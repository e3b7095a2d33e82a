#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/access/AlarmExclusionProperties.h"
#include "rules/autoexclusion/AutoExclusionStrategies.h"
#include "support/RecordingReporter.h"

namespace
{

using rules::AlarmProperty;

da::AlarmExclusionProperties alarm(std::int64_t id, std::vector<std::pair<AlarmProperty, std::string>> values)
{
    da::AlarmExclusionProperties record;
    record.alarmId = id;
    for (auto& [property, value] : values)
        record.values[static_cast<std::size_t>(property)] = std::move(value);
    return record;
}

// count alarms with the value of one property, ids continuing from `next`
void add(std::vector<da::AlarmExclusionProperties>& records, int count,
         std::vector<std::pair<AlarmProperty, std::string>> values)
{
    for (int i = 0; i < count; ++i)
        records.push_back(alarm(static_cast<std::int64_t>(records.size()) + 1, values));
}

std::vector<std::string> valuesOf(const rules::AnalysisStrategy& strategy, AlarmProperty property)
{
    std::vector<std::string> out;
    strategy.values(property, out);
    return out;
}

TEST(AutoExclusionStrategySetting, ParsesPropertiesOptionalMarksAndThresholds)
{
    const auto setting = rules::parseAutoExclusionStrategySetting(" processname, ~commandline , (0.3/0.8)");
    EXPECT_EQ(setting.properties, (std::vector{AlarmProperty::fileName, AlarmProperty::commandLine}));
    EXPECT_EQ(setting.optionalProperties, std::vector{AlarmProperty::commandLine});
    EXPECT_DOUBLE_EQ(setting.low, 0.3);
    EXPECT_DOUBLE_EQ(setting.high, 0.8);

    const auto upper = rules::parseAutoExclusionStrategySetting("FILENAME");
    EXPECT_EQ(upper.properties, std::vector{AlarmProperty::fileName});
    EXPECT_DOUBLE_EQ(upper.low, 0.2);
    EXPECT_DOUBLE_EQ(upper.high, 0.9);

    for (const char* invalid : {"filename,(0.9/0.2)", "filename,nosuchthing", "(0.2/0.9)", "filename,,signername", ""})
        EXPECT_TRUE(rules::parseAutoExclusionStrategySetting(invalid).properties.empty()) << invalid;
}

TEST(AutoExclusionStrategySetting, ThresholdPairsNeedFractionsInOrder)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    for (const Case& c : {Case{"(0.2 / 0.9)", true}, Case{"(.5/.5)", true}, Case{"(1/1)", false}, Case{"(0.5)", false},
                          Case{"(0.9 / 0.2)", false}, Case{" (0.2/0.9)", false}})
    {
        std::pair<double, double> pair{-1, -1};
        EXPECT_EQ(rules::parseAutoExclusionThresholds(c.text, pair), c.valid) << c.text;
    }
}

TEST(AutoExclusionStrategySetting, InvalidSettingsAreLoggedAndSkipped)
{
    vqtest::RecordingReporter log;
    const auto strategies = rules::createAutoExclusionStrategies(
        {"filename,(0.9/0.2)", "filename", "processname,~commandline,(0.3/0.8)"}, log);
    ASSERT_EQ(strategies.size(), 2u);
    EXPECT_EQ(rules::describeStrategy(*strategies[0]), "filename (0.2/0.9)");
    EXPECT_EQ(rules::describeStrategy(*strategies[1]), "filename,~commandline (0.3/0.8)");
    EXPECT_TRUE(log.contains(
        "Invalid configuration for auto-exclusion strategy. Unable to parse: 'filename,(0.9/0.2)'. Settings ignored"));
}

TEST(AutoExclusionNormalisation, CommandLinesAndWmiQueriesFallTogether)
{
    struct Case
    {
        AlarmProperty property;
        std::string value;
        std::string expected;
    };
    const std::vector<Case> cases{
        {AlarmProperty::commandLine, "C:\\TOOL.EXE  -Run\t\t/x ", "c:\\tool.exe -run\t/x "},
        {AlarmProperty::parentCommandLine, "A  B", "a b"},
        {AlarmProperty::fileName, "A  B", "A  B"},
        {AlarmProperty::wmiQuery, "SELECT * FROM Win32_Process WHERE processid = 4242",
         "SELECT * FROM Win32_Process WHERE processid"},
        {AlarmProperty::wmiQuery, "SELECT * FROM Win32_Process WHERE processid='4242' ",
         "SELECT * FROM Win32_Process WHERE processid"},
        {AlarmProperty::wmiQuery, "SELECT * FROM Win32_Process WHERE ProcessId = 4242",
         "SELECT * FROM Win32_Process WHERE ProcessId = 4242"},
        {AlarmProperty::wmiQuery, "SELECT * FROM Win32_Service", "SELECT * FROM Win32_Service"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::normalizePropertyValue(c.property, c.value), c.expected) << c.value;
}

TEST(UnaryPropertyStrategy, SelectsTheValuesThatCrossTheUpperThreshold)
{
    auto strategy = rules::createAutoExclusionStrategy(rules::parseAutoExclusionStrategySetting("filename"));
    std::vector<da::AlarmExclusionProperties> records;
    add(records, 6, {{AlarmProperty::fileName, "a"}});
    add(records, 3, {{AlarmProperty::fileName, "b"}});
    add(records, 1, {{AlarmProperty::fileName, "c"}});
    EXPECT_FALSE(strategy->analyze(records));  // 0.9 is not above 0.9

    records.clear();
    add(records, 6, {{AlarmProperty::fileName, "a"}});
    add(records, 4, {{AlarmProperty::fileName, "b"}});
    ASSERT_TRUE(strategy->analyze(records));
    EXPECT_EQ(strategy->score().covered, 10u);
    EXPECT_EQ(strategy->score().valueCount, 2u);
    EXPECT_EQ(strategy->score().latestAlarmId, 10);
    EXPECT_EQ(valuesOf(*strategy, AlarmProperty::fileName), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(valuesOf(*strategy, AlarmProperty::signerName).empty());

    // Alarms without the value count in the total only.
    records.clear();
    add(records, 8, {{AlarmProperty::fileName, "a"}});
    add(records, 2, {});
    EXPECT_FALSE(strategy->analyze(records));
    auto optional = rules::createAutoExclusionStrategy(rules::parseAutoExclusionStrategySetting("~filename"));
    ASSERT_TRUE(optional->analyze(records));
    EXPECT_EQ(valuesOf(*optional, AlarmProperty::fileName), (std::vector<std::string>{"", "a"}));
}

TEST(MultaryPropertiesStrategy, RelaxesOnePropertyAroundTheTopCombination)
{
    auto strategy =
        rules::createAutoExclusionStrategy(rules::parseAutoExclusionStrategySetting("processname,commandline"));
    std::vector<da::AlarmExclusionProperties> records;
    add(records, 5, {{AlarmProperty::fileName, "p"}, {AlarmProperty::commandLine, "x"}});
    add(records, 3, {{AlarmProperty::fileName, "p"}, {AlarmProperty::commandLine, "y"}});
    add(records, 2, {{AlarmProperty::fileName, "p"}, {AlarmProperty::commandLine, "z"}});
    ASSERT_TRUE(strategy->analyze(records));
    EXPECT_EQ(strategy->score().covered, 10u);
    EXPECT_EQ(strategy->score().valueCount, 4u);
    EXPECT_EQ(strategy->score().propertyCount, 2u);
    EXPECT_EQ(valuesOf(*strategy, AlarmProperty::fileName), std::vector<std::string>{"p"});
    EXPECT_EQ(valuesOf(*strategy, AlarmProperty::commandLine), (std::vector<std::string>{"x", "y", "z"}));

    // A single combination above the upper threshold wins alone; differing in both properties never groups.
    records.clear();
    add(records, 10, {{AlarmProperty::fileName, "p"}, {AlarmProperty::commandLine, "X  Y"}});
    ASSERT_TRUE(strategy->analyze(records));
    EXPECT_EQ(strategy->score().valueCount, 2u);
    EXPECT_EQ(valuesOf(*strategy, AlarmProperty::commandLine), std::vector<std::string>{"x y"});
    records.clear();
    add(records, 5, {{AlarmProperty::fileName, "p"}, {AlarmProperty::commandLine, "x"}});
    add(records, 5, {{AlarmProperty::fileName, "q"}, {AlarmProperty::commandLine, "y"}});
    EXPECT_FALSE(strategy->analyze(records));
}

TEST(AutoExclusionStrategyLog, WritesStrategyHistogramAndScore)
{
    vqtest::RecordingReporter log;
    auto strategy = rules::createAutoExclusionStrategy(rules::parseAutoExclusionStrategySetting("filename,(0.2/0.5)"));
    std::vector<da::AlarmExclusionProperties> records;
    add(records, 6, {{AlarmProperty::fileName, "a"}});
    add(records, 4, {{AlarmProperty::fileName, "b"}});
    ASSERT_TRUE(strategy->analyze(records));
    strategy->logAnalysis(log, records.size());
    EXPECT_TRUE(log.contains("strategy: filename (0.2/0.5)"));
    EXPECT_TRUE(log.contains("histogram: 2:{1.0000 = ")) << log.lines().at(1).second;
    EXPECT_TRUE(log.contains("score: 0.6000"));
}

}  // namespace

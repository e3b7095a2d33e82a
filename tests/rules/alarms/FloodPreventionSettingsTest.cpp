/*
 * Checks how the flood prevention settings come out of an INI file: defaults, accepted ranges, the
 * list of forbidden rules, numbered strategy lists and the effect of the server's cloud flags.
 * Each test hands its text to readSettings, which writes a real file, loads it as a server
 * configuration and runs the reader on it. A rejected configuration comes back as an empty
 * optional, with the exception's message if the caller wants it. Tests therefore assert that the
 * optional has a value before they look inside.
 */
#include "rules/alarms/FloodPreventionSettings.h"

#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace
{

using rules::FloodPreventionSettings;

// Settings read from an INI file holding `text`.
std::optional<FloodPreventionSettings> readSettings(const std::string& text, std::string* error = nullptr)
{
    // Each call gets a directory of its own, so no setting carries over from one call to the next
    // within a test.
    vqtest::TempDir dir("vq-floodprevention");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // configuration opens the file.
    std::ofstream(dir.path() / "VqServer.ini") << text;
    vqtest::RecordingReporter log;
    // Built outside the try block, so a runtime_error from loading the file fails the test instead
    // of passing for a rejected value.
    const utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                                    utils::ConfigurationManager::Role::Server);
    try
    {
        return rules::readFloodPreventionConfig(configuration);
    }
    catch (const std::runtime_error& e)
    {
        // Written on rejection alone; after a successful read the caller's string keeps what it
        // held.
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

TEST(FloodPreventionSettingsTest, DefaultsWithoutAnySetting)
{
    const auto settings = readSettings("");
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->silentRulesForbidden);
    EXPECT_EQ(settings->exclusionBarrierCount, 12);
    EXPECT_EQ(settings->exclusionBarrierPeriodSeconds, 3600);
    EXPECT_TRUE(settings->exclusionBarrierEnabled);
    EXPECT_EQ(settings->muteBarrierCount, 100);
    EXPECT_EQ(settings->globalMuteBarrierCount, 1000);
    EXPECT_EQ(settings->globalMuteBarrierPeriodSeconds, 3600);
    EXPECT_EQ(settings->muteDuration, utils::Ticks{utils::kTicksPerDay});
    EXPECT_TRUE(settings->delayedCheck);
    EXPECT_EQ(settings->sampleLimit, 1000);
    EXPECT_FALSE(settings->analysisInfo);
    EXPECT_TRUE(settings->autoexclusionForbidden.empty());
    EXPECT_TRUE(settings->strategies.empty());
}

TEST(FloodPreventionSettingsTest, LimitsOfTheValidatedValues)
{
    struct Case
    {
        std::string setting;
        bool accepted;
    };
    // Pairs sit on either side of a limit where possible: 31 days are 2678400 seconds, so 2678401s
    // is one too many, and 100 samples pass where 99 fail. Periods are held in whole seconds,
    // which is why 500ms counts as zero and is refused.
    const Case cases[] = {
        {"MuteDuration=1s", true},          {"MuteDuration=31d", true},
        {"MuteDuration=2678401s", false},  // 31 days and one second
        {"MuteDuration=999ms", false},      {"SampleLimit=100", true},
        {"SampleLimit=99", false},          {"ExclusionBarrierPeriod=500ms", false},  // truncates to 0 s
        {"MuteBarrierPeriod=1s", true},     {"GlobalMuteBarrierPeriod=0", false},
        {"ExclusionBarrierCount=0", false}, {"MuteBarrierCount=-1", false},
        {"GlobalMuteBarrierCount=1", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        std::string error;
        const auto settings = readSettings("[AlarmsFloodPrevention]\n" + c.setting + "\n", &error);
        EXPECT_EQ(settings.has_value(), c.accepted);
        if (!c.accepted)
        {
            // The message is the same for each refused value, so the trace above is what tells
            // which setting failed.
            EXPECT_EQ(error, "Invalid configuration for alarms flood prevention");
        }
    }
}

TEST(FloodPreventionSettingsTest, ForbiddenRulesAreReadOnlyWithTheExclusionBarrier)
{
    const std::string a = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string b = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
    // One UUID is in lower case and one in upper case; both must parse, and the entries keep the
    // order of the list.
    auto settings = readSettings("[AlarmsFloodPrevention]\nAutoexclusionForbidden=" + a + "," + b + "\n");
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->autoexclusionForbidden.size(), 2u);
    EXPECT_EQ(settings->autoexclusionForbidden[0], utils::parseUuid(a));
    EXPECT_EQ(settings->autoexclusionForbidden[1], utils::parseUuid(b));

    // In turn: an empty entry after the last comma, a space before the second entry, braces around
    // the UUID, and a UUID without hyphens. One bad entry rejects the whole configuration, even
    // beside a good one.
    for (const std::string& bad :
         {a + ",", a + ", " + b, "{" + a + "}", std::string("0f8fad5bd9cb469fa16570867728950e")})
    {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(readSettings("[AlarmsFloodPrevention]\nAutoexclusionForbidden=" + bad + "\n", &error));
        EXPECT_EQ(error, "Invalid configuration for AutoexclusionForbidden entry");
        // With the barrier off the list is not parsed, so the very text that was refused above is
        // accepted.
        EXPECT_TRUE(readSettings(
            "[AlarmsFloodPrevention]\nExclusionBarrierEnabled=false\nAutoexclusionForbidden=" + bad + "\n"));
    }
}

TEST(FloodPreventionSettingsTest, StrategyListsStopAtTheFirstMissingNumber)
{
    // Numbering starts at 1 and a gap ends the list: with 3 missing, 4=fourth is not reached, and
    // dllload_2 without dllload_1 gives an empty list. Each prefix is counted separately.
    const auto settings = readSettings("[AutoexclusionStrategiesFP]\nAnalysisInfo=true\n1=first\n2=second\n4=fourth\n"
                                       "wmiquery_1=wmi\nopenprocess_1=open1\nopenprocess_2=open2\ndllload_2=never\n");
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->analysisInfo);
    EXPECT_EQ(settings->strategies, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(settings->wmiQueryStrategies, (std::vector<std::string>{"wmi"}));
    EXPECT_EQ(settings->openProcessStrategies, (std::vector<std::string>{"open1", "open2"}));
    EXPECT_TRUE(settings->dllLoadStrategies.empty());
}

TEST(FloodPreventionSettingsTest, MigratedCloudServerTurnsTheExclusionBarrierOff)
{
    const std::string strategies = "[AutoexclusionStrategiesFP]\n1=first\n";
    // The junk entry would be refused if the barrier were on, so getting settings at all already
    // shows that the list was skipped.
    auto settings = readSettings("[Server]\nCloud=true\nEdrDataMigrated=true\n" + strategies +
                                 "[AlarmsFloodPrevention]\nAutoexclusionForbidden=junk\n");
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->exclusionBarrierEnabled);
    EXPECT_TRUE(settings->strategies.empty());

    // Cloud alone is not enough: without EdrDataMigrated the barrier keeps its default and the
    // strategy is read.
    settings = readSettings("[Server]\nCloud=true\n" + strategies);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->exclusionBarrierEnabled);
    EXPECT_EQ(settings->strategies.size(), 1u);

    // The two flags change only the default; an explicit ExclusionBarrierEnabled=true wins over
    // them.
    settings = readSettings(
        "[Server]\nCloud=true\nEdrDataMigrated=true\n[AlarmsFloodPrevention]\nExclusionBarrierEnabled=true\n");
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->exclusionBarrierEnabled);
}

}  // namespace

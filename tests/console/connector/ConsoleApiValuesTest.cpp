// The values the console cloud API's messages derive from detections, statistics and sandbox analyses.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "console/connector/ConsoleApiValues.h"

namespace
{

namespace tovra = Taliso::Common::Microservices::TovraApi;
namespace det = Taliso::Common::Microservices::Detections;
using State = tovra::GetDyvaultAnalysesResponse::GetDyvaultAnalysesState;

TEST(ConsoleApiValues, AlertLevelFollowsTheScore)
{
    const struct
    {
        std::int64_t score;
        tovra::LogSeverity expected;
    } cases[] = {
        {1, tovra::LOG_INFORMATION},
        {39, tovra::LOG_INFORMATION},
        {40, tovra::LOG_WARNING},
        {69, tovra::LOG_WARNING},
        {70, tovra::LOG_CRITICAL},
        {100, tovra::LOG_CRITICAL},
        {0, tovra::LOG_INFORMATION},
        {101, tovra::LOG_INFORMATION},
        {-50, tovra::LOG_INFORMATION},
        {std::numeric_limits<std::int64_t>::max(), tovra::LOG_INFORMATION},
        {std::numeric_limits<std::int64_t>::min(), tovra::LOG_INFORMATION},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console::alertSeverity(c.score), c.expected) << c.score;
}

TEST(ConsoleApiValues, AlertHashPrefersTheSha1InUpperCase)
{
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    utils::UniqueModuleIdentifier::Sha256Digest sha256{};
    for (std::size_t i = 0; i < sha1.size(); ++i)
        sha1[i] = static_cast<std::uint8_t>(0xA0 + i);
    for (std::size_t i = 0; i < sha256.size(); ++i)
        sha256[i] = static_cast<std::uint8_t>(i * 7);
    const std::string sha1Text = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3";
    const std::string sha256Text = "00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9";

    const struct
    {
        std::optional<utils::UniqueModuleIdentifier::Sha1Digest> sha1;
        std::optional<utils::UniqueModuleIdentifier::Sha256Digest> sha256;
        std::string expected;
    } cases[] = {
        {sha1, sha256, sha1Text},
        {std::nullopt, sha256, sha256Text},
        {sha1, std::nullopt, sha1Text},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases)
    {
        const std::string text = console::alertHashText(utils::UniqueModuleIdentifier(c.sha1, c.sha256));
        EXPECT_EQ(text, c.expected);
        tovra::PublishAlertsRequest::Alert alert;
        alert.set_hash(text);
        // Field 10 only when there is a digest.
        EXPECT_EQ(alert.ByteSizeLong(), c.expected.empty() ? 0u : 2 + c.expected.size());
    }
}

TEST(ConsoleApiValues, LinkToConsoleIsTheAddressSlashTheNumber)
{
    EXPECT_EQ(console::linkToConsole("https://vq.example:8443/detections", 5), "https://vq.example:8443/detections/5");
    EXPECT_EQ(console::linkToConsole("https://vq/d", 9007199254740993), "https://vq/d/9007199254740993");
    EXPECT_EQ(console::linkToConsole("", 0), "/0");
}

TEST(ConsoleApiValues, ActionMaskBecomesAscendingActionList)
{
    const struct
    {
        std::uint64_t mask;
        std::vector<int> expected;
    } cases[] = {
        {0, {}},
        {1 | 262144, {1, 262144}},
        {1 | 2 | 262144, {1, 262144}},  // bit 1 stands for no action
        {3, {1}},
        {2 | 4 | 128 | 512 | 4096, {}},  // only bits without an action
        {33554432 | 8 | 1, {1, 8, 33554432}},
        {std::uint64_t{1} << 26 | std::uint64_t{1} << 40, {}},  // above the highest action
        {0x3FFFFFF, {1,     8,      16,     32,     64,      256,     1024,    2048,    8192,     16384,   32768,
                     65536, 131072, 262144, 524288, 1048576, 2097152, 4194304, 8388608, 16777216, 33554432}},
        {~std::uint64_t{0},
         {1,     8,      16,     32,     64,      256,     1024,    2048,    8192,     16384,   32768,
          65536, 131072, 262144, 524288, 1048576, 2097152, 4194304, 8388608, 16777216, 33554432}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        det::RuleDetection detection;
        console::appendExecutedActions(c.mask, detection);
        const std::vector<int> got(detection.executed_actions().begin(), detection.executed_actions().end());
        EXPECT_EQ(got, c.expected);
    }

    // The two actions travel in one packed record of field 7.
    det::RuleDetection detection;
    console::appendExecutedActions(1 | 2 | 262144, detection);
    EXPECT_EQ(detection.SerializeAsString(), std::string("\x3A\x04\x01\x80\x80\x10", 6));
}

TEST(ConsoleApiValues, DayNumberIsWholeDaysSinceTheEpoch)
{
    constexpr std::int64_t day = utils::kTicksPerDay;
    const struct
    {
        std::int64_t ticks;
        std::int64_t expected;
    } cases[] = {
        {0, 0},
        {day - 1, 0},
        {day, 1},                                      // 1970-01-02T00:00:00
        {1709251199 * utils::kTicksPerSecond, 19782},  // 2024-02-29T23:59:59
        {1709251200 * utils::kTicksPerSecond, 19783},
        {-1, 0},  // truncated toward zero
        {-day, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console::dayNumber(utils::TimePoint(utils::Ticks(c.ticks))), c.expected) << c.ticks;
}

TEST(ConsoleApiValues, SeverityCountSumsTheSixCounters)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const struct
    {
        taliso::DetectionCounters counters;
        std::int64_t expected;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, 0},
        {{1, 2, 3, 4, 5, 6}, 21},
        {{0, 0, 0, 0, 0, 7}, 7},
        {{max, 1, 0, 0, 0, 0}, max},  // stops at the largest count instead of wrapping
        {{max, max, max, max, max, max}, max},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console::severityCount(c.counters), c.expected);

    tovra::PublishSentivarOverviewRequest::SentivarOverview overview;
    console::setDetectionCounters({1, 2, 3, 4, 5, 6}, overview);
    EXPECT_EQ(overview.errors_resolved(), 1);
    EXPECT_EQ(overview.errors_unresolved(), 2);
    EXPECT_EQ(overview.warnings_resolved(), 3);
    EXPECT_EQ(overview.warnings_unresolved(), 4);
    EXPECT_EQ(overview.information_resolved(), 5);
    EXPECT_EQ(overview.information_unresolved(), 6);
    EXPECT_EQ(overview.severity_count(), 21);

    // All zero: none of the fields 5 to 11 is written.
    tovra::PublishSentivarOverviewTotalsRequest::SentivarOverviewTotals totals;
    console::setDetectionCounters({}, totals);
    EXPECT_EQ(totals.ByteSizeLong(), 0u);
    console::setDetectionCounters({0, 0, 0, 0, 0, 9}, totals);
    EXPECT_EQ(totals.SerializeAsString(), std::string("\x50\x09\x58\x09", 4));
}

void setStamp(tovra::UTCTime& stamp, int year, int month, int day)
{
    stamp.set_year(year);
    stamp.set_month(month);
    stamp.set_day(day);
}

State analysisState(std::int64_t csn, std::int64_t code, const std::string& hash)
{
    State state;
    state.set_csn(csn);
    state.set_analysis_state(code);
    state.set_hash(hash);
    setStamp(*state.mutable_occurred(), 2024, 5, 6);
    setStamp(*state.mutable_analysis_timestamp(), 2024, 5, 7);
    state.set_score(87);
    state.set_analysis_key(123456789012);
    state.set_destination(0x2a02000a);
    return state;
}

TEST(ConsoleApiValues, DyvaultStatesReadOnlyWhatTheirCodeCarries)
{
    using S = taliso::DyvaultAnalysisState;
    const std::string sha1(40, 'a');
    const std::string sha256 = std::string(63, '0') + "F";
    const struct
    {
        std::int64_t code;
        std::string hash;
        S state;
        std::string keptHash;
    } cases[] = {
        {0x0710000000000765, sha1, S::Undetermined, sha1},
        {0x0710000000000766, sha256, S::Analysing, sha256},
        {0x0710000000000767, sha1, S::Finished, sha1},
        {0x0710000000000768, sha1, S::Failed, sha1},
        {0x071000000000077C, sha1, S::Reanalysing, sha1},
        {0x0710000000000769, sha1, S::Undetermined, sha1},  // a code the server does not know
        {0, sha1, S::Undetermined, sha1},
        {0x0710000000000767, std::string(39, 'a'), S::Finished, ""},  // neither a SHA-1 nor a SHA-256
        {0x0710000000000767, std::string(65, 'a'), S::Finished, ""},
        {0x0710000000000767, std::string(39, 'a') + "g", S::Finished, ""},  // right length, not hexadecimal
        {0x0710000000000767, "", S::Finished, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << ' ' << c.hash);
        const std::optional<taliso::DyvaultInfo> info = console::toDyvaultInfo(analysisState(11, c.code, c.hash));
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->state, c.state);
        EXPECT_EQ(info->fileHash, c.keptHash);
        EXPECT_EQ(info->changeSequenceNumber, 11);
        EXPECT_EQ(info->occurred.time_since_epoch().count(), 1714953600 * utils::kTicksPerSecond);  // 2024-05-06
        if (c.state == S::Finished)
        {
            ASSERT_TRUE(info->analysisTime.has_value());
            EXPECT_EQ(info->analysisTime->time_since_epoch().count(), 1715040000 * utils::kTicksPerSecond);
            EXPECT_EQ(info->score, 87);
            EXPECT_EQ(info->analysisKey, "123456789012");
        }
        else
        {
            EXPECT_FALSE(info->analysisTime.has_value());
            EXPECT_FALSE(info->score.has_value());
            EXPECT_FALSE(info->analysisKey.has_value());
        }
    }
}

TEST(ConsoleApiValues, DyvaultStatesWithoutUsableTimesFail)
{
    State noOccurred = analysisState(1, 0x0710000000000766, "");
    noOccurred.clear_occurred();
    EXPECT_FALSE(console::toDyvaultInfo(noOccurred).has_value());

    // The analysis time matters only to a finished analysis.
    State finished = analysisState(1, 0x0710000000000767, "");
    finished.clear_analysis_timestamp();
    EXPECT_FALSE(console::toDyvaultInfo(finished).has_value());
    State analysing = analysisState(1, 0x0710000000000766, "");
    analysing.clear_analysis_timestamp();
    EXPECT_TRUE(console::toDyvaultInfo(analysing).has_value());

    State bigScore = analysisState(1, 0x0710000000000767, "");
    bigScore.set_score(std::int64_t{1} << 40);
    EXPECT_EQ(console::toDyvaultInfo(bigScore)->score, std::numeric_limits<std::int32_t>::max());
}

TEST(ConsoleApiValues, DyvaultReplyKeepsOnlyStatesNewerThanTheRequest)
{
    tovra::GetDyvaultAnalysesResponse reply;
    for (const std::int64_t csn : {7, 5, 9, 6, 8})
        *reply.add_analyses_states() = analysisState(csn, 0x0710000000000766, "");

    const struct
    {
        std::int64_t lastCsn;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {0, {7, 5, 9, 6, 8}},
        {6, {7, 9, 8}},
        {9, {}},
    };
    for (const auto& c : cases)
    {
        const auto infos = console::toDyvaultInfos(reply, c.lastCsn);
        ASSERT_TRUE(infos.has_value());
        std::vector<std::int64_t> csns;
        for (const auto& info : *infos)
            csns.push_back(info.changeSequenceNumber);
        EXPECT_EQ(csns, c.expected) << c.lastCsn;
    }

    EXPECT_TRUE(console::toDyvaultInfos(tovra::GetDyvaultAnalysesResponse(), 0)->empty());

    // One state that cannot be converted fails the whole reply, unless it is one the server already holds.
    reply.mutable_analyses_states(1)->clear_occurred();
    EXPECT_FALSE(console::toDyvaultInfos(reply, 0).has_value());
    EXPECT_TRUE(console::toDyvaultInfos(reply, 5).has_value());
}

}  // namespace

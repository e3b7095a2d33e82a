/*
 * Checks the text lines written for alarms and audit entries, and the batching of alarms.
 * AlarmReporter and AuditReporter format an entry and pass it to a RecordingReporter, whose lines
 * are compared with the expected text. CollectingAlarmReporter instead holds alarms back and hands
 * them to another alarm reporter when it is destroyed. The fixture fixes the time zone and
 * supplies sample entries, which keeps the expected lines the same on each machine.
 */
#include "events/reporters/AlarmReporter.h"
#include "events/reporters/AuditReporter.h"
#include "events/reporters/CollectingAlarmReporter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "common/utils/UuidText.h"
#include "support/RecordingReporter.h"
#include "support/ScopedTimeZone.h"

using events::AlarmReporter;
using events::AuditReporter;
using events::CollectingAlarmReporter;
using events::IAlarmReporter;

namespace
{

class ReportersTest : public ::testing::Test
{
protected:
    // A complete alarm without module hashes. The time is in ticks of 100 nanoseconds, and the
    // extra 1234 ticks are less than a second, so they do not appear in the line.
    static da::AlarmReportingInfo alarm()
    {
        da::AlarmReportingInfo info;
        info.severityScore = 85;
        info.time = 1'700'000'000LL * 10'000'000 + 1234;
        info.ruleName = "Suspicious script";
        info.alarmUuid = utils::parseUuid("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
        info.alarmId = 4242;
        info.computerUuid = utils::parseUuid("00112233-4455-6677-8899-aabbccddeeff");
        info.imagePath = "C:\\Windows\\System32\\cmd.exe";
        info.userName = "CORP\\alice";
        return info;
    }

    static audit_log::AuditInfo audit(std::int32_t action, std::int32_t result,
                                      std::vector<std::pair<std::string, std::string>> parameters)
    {
        audit_log::AuditInfo entry;
        entry.action = action;
        entry.result = result;
        entry.parameters = std::move(parameters);
        // The fields follow struct tm: years count from 1900 and months from 0, so 124, 2 and 5
        // stand for 2024-03-05.
        entry.time.tm_year = 124;
        entry.time.tm_mon = 2;
        entry.time.tm_mday = 5;
        entry.time.tm_hour = 14;
        entry.time.tm_min = 7;
        entry.time.tm_sec = 9;
        entry.userUuid = utils::parseUuid("00000000-0000-0000-0000-00000000abcd");
        return entry;
    }

private:
    // Held for the length of a test, because alarm times are printed in local time. 1'700'000'000
    // is 2023-11-14 22:13:20 UTC, and with the offset of +5:30 the line reads 2023-11-15 03:43:20.
    // Audit times are already split into fields and are printed unshifted.
    vqtest::ScopedTimeZone m_zone{"Asia/Kolkata"};
};

TEST_F(ReportersTest, AlarmLineWithEachHashChoice)
{
    const std::string prefix = "2023-11-15 03:43:20 - alarm(85 00112233-4455-6677-8899-aabbccddeeff Suspicious script "
                               "(4242) CORP\\alice C:\\Windows\\System32\\cmd.exe ";
    const std::string suffix = " 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0)";

    // Setting just the first and last byte shows the byte order and the leading zeros: 0xAB and
    // 0x01 must appear at the two ends of the 40 digits, in lower case.
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1[0] = 0xAB;
    sha1[19] = 0x01;
    utils::UniqueModuleIdentifier::Sha256Digest sha256{};
    sha256[31] = 0xFF;
    // SHA-1 is preferred, SHA-256 is the second choice, and without either the field is empty. In
    // that last case two spaces follow each other in the line, as the separators remain.
    const struct
    {
        std::optional<utils::UniqueModuleIdentifier::Sha1Digest> sha1;
        std::optional<utils::UniqueModuleIdentifier::Sha256Digest> sha256;
        std::string hash;
    } cases[] = {
        {sha1, sha256, "ab00000000000000000000000000000000000001"},
        {std::nullopt, sha256, std::string(62, '0') + "ff"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases)
    {
        vqtest::RecordingReporter sink(Info);
        AlarmReporter reporter(sink);
        auto info = alarm();
        info.moduleIdentifier.sha1 = c.sha1;
        info.moduleIdentifier.sha256 = c.sha256;
        reporter.report(info);
        ASSERT_EQ(sink.lines().size(), 1u);
        EXPECT_EQ(sink.lines()[0].first, Info);
        EXPECT_EQ(sink.lines()[0].second, prefix + c.hash + suffix);
    }

    // The sink takes errors only, and alarm lines have the level Info, so nothing may be recorded.
    vqtest::RecordingReporter quiet(Error);
    AlarmReporter(quiet).report(alarm());
    EXPECT_TRUE(quiet.lines().empty());
}

// A process path or user name from an agent cannot start a line of its own.
TEST_F(ReportersTest, AgentTextCannotBreakTheAlarmLine)
{
    vqtest::RecordingReporter sink;
    auto info = alarm();
    info.imagePath = "C:\\a.exe\n2023-11-15 03:43:20 - alarm(100 forged)";
    info.userName = "bob\r";
    AlarmReporter(sink).report(info);
    const auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0].second;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    // A line break is replaced by a backslash and a letter, so the text stays readable but on one
    // line. The user name stands before the image path.
    EXPECT_NE(line.find("bob\\r C:\\a.exe\\n2023-11-15"), std::string::npos) << line;
}

// Records what reaches the target of a batch: the number of reportAll calls and the ids in order
// of arrival.
class RecordingAlarmReporter : public IAlarmReporter
{
public:
    void report(const da::AlarmReportingInfo& alarm) override { ids.push_back(alarm.alarmId); }
    void reportAll(const std::vector<da::AlarmReportingInfo>& alarms) override
    {
        ++calls;
        // The base class passes each alarm on to report, which is how the ids get filled.
        IAlarmReporter::reportAll(alarms);
    }
    int calls = 0;
    std::vector<std::int64_t> ids;
};

TEST_F(ReportersTest, CollectingReporterHandsOverOnceWhenItEnds)
{
    RecordingAlarmReporter target;
    {
        CollectingAlarmReporter batch(target);
        auto info = alarm();
        // The ids are out of order on purpose: the batch must keep the order of arrival and not
        // sort. The same info object is changed and reported again, so the collector has to store
        // copies.
        for (std::int64_t id : {3, 1, 2})
        {
            info.alarmId = id;
            batch.report(info);
        }
        EXPECT_EQ(target.calls, 0);
    }
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(target.ids, (std::vector<std::int64_t>{3, 1, 2}));

    {
        // A batch that received nothing must not call its target, so the count stays at 1.
        CollectingAlarmReporter empty(target);
    }
    EXPECT_EQ(target.calls, 1);
}

TEST_F(ReportersTest, AuditLines)
{
    vqtest::RecordingReporter sink;
    AuditReporter reporter(sink);
    // Four entries give three lines, because reportAll skips action 0. The results 0, 1 and 2 are
    // printed as Success, Forbidden and Failure, and parameters follow as name=value in brackets.
    reporter.reportAll({
        audit(3, 0, {{"rule", "Office macro"}, {"id", "17"}}),
        audit(0, 0, {{"skipped", "yes"}}),
        audit(1, 1, {}),
        audit(63, 2, {}),
    });
    const auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].second, "2024-03-05 14:07:09 - audit(00000000-0000-0000-0000-00000000abcd Rule created Success "
                               "[rule=Office macro][id=17])");
    EXPECT_EQ(lines[1].second,
              "2024-03-05 14:07:09 - audit(00000000-0000-0000-0000-00000000abcd Login attempt Forbidden)");
    EXPECT_EQ(lines[2].second,
              "2024-03-05 14:07:09 - audit(00000000-0000-0000-0000-00000000abcd Incident severity changed Failure)");
    EXPECT_EQ(lines[0].first, Info);

    // report itself prints whatever it is given, the "Unknown" action included.
    sink.clear();
    reporter.report(audit(0, 0, {}));
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_NE(sink.lines()[0].second.find(" Unknown Success)"), std::string::npos);

    vqtest::RecordingReporter quiet(Error);
    AuditReporter(quiet).report(audit(3, 0, {}));
    EXPECT_TRUE(quiet.lines().empty());
}

TEST_F(ReportersTest, AuditLinesNeverCarrySecrets)
{
    vqtest::RecordingReporter sink;
    AuditReporter reporter(sink);
    // Here the parameter's own name marks its value as secret, so the value is replaced by three
    // asterisks.
    reporter.report(audit(34, 0, {{"Server.SmtpPassword", "hunter2"}}));
    // In this form the setting's name is itself a value, and it decides whether oldValue and
    // newValue are masked. The next entry has the same form with a harmless name and keeps its
    // numbers.
    reporter.report(audit(34, 0, {{"name", "Server.CloudApiToken"}, {"oldValue", "abc"}, {"newValue", "def"}}));
    reporter.report(audit(34, 0, {{"name", "Server.RetentionDays"}, {"oldValue", "30"}, {"newValue", "60"}}));
    reporter.report(audit(1, 0, {{"user", "eve\nforged line"}, {"Credential", "x"}}));
    // A secret that itself looks like a setting name is still a value.
    reporter.report(audit(34, 0, {{"newValue", "tokenish-secret"}, {"setting", "Server.SmtpPassword"}}));
    const auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].second.ends_with("Setting changed Success [Server.SmtpPassword=***])")) << lines[0].second;
    EXPECT_TRUE(lines[1].second.ends_with("[name=Server.CloudApiToken][oldValue=***][newValue=***])"))
        << lines[1].second;
    EXPECT_TRUE(lines[2].second.ends_with("[name=Server.RetentionDays][oldValue=30][newValue=60])")) << lines[2].second;
    EXPECT_TRUE(lines[3].second.ends_with("[user=eve\\nforged line][Credential=***])")) << lines[3].second;
    // The new value comes before the setting name, so masking cannot be decided parameter by
    // parameter from left to right. The setting name stays visible even though it contains a
    // secret-like word.
    EXPECT_TRUE(lines[4].second.ends_with("[newValue=***][setting=Server.SmtpPassword])")) << lines[4].second;
    // A sweep over all lines for the secret values themselves, in case one turns up outside the
    // endings compared above.
    for (const auto& [level, text] : lines)
    {
        EXPECT_EQ(text.find("hunter2"), std::string::npos);
        EXPECT_EQ(text.find("def"), std::string::npos);
        EXPECT_EQ(text.find("tokenish"), std::string::npos);
    }
}

TEST(AuditReporterNamesTest, SecretLikeNames)
{
    // Matching ignores case and accepts a word inside a longer name: both "smtp.passwd" and "PWD"
    // count.
    for (const char* name : {"Password", "smtp.passwd", "ClientSecret", "ApiKey", "AccessToken", "Credentials", "PWD"})
        EXPECT_TRUE(AuditReporter::isSecretLikeName(name)) << name;
    for (const char* name : {"RetentionDays", "rule", "Server.Port", "user"})
        EXPECT_FALSE(AuditReporter::isSecretLikeName(name)) << name;
}

}  // namespace

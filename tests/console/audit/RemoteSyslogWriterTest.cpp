#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "SyslogPeer.h"
#include "common/utils/UuidText.h"
#include "console/audit/RemoteSyslogConnectionFactory.h"
#include "console/audit/RemoteSyslogError.h"
#include "support/RecordingReporter.h"

using namespace remote_syslog;
using syslogtest::LineServer;

namespace
{

const boost::uuids::uuid kIdentity = utils::parseUuid("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
const boost::uuids::uuid kUser = utils::parseUuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");

// Expected lines written with Python's standard library from the record fields (uuid, datetime).
const std::string kRuleCreatedLine =
    "<14>1 2024-03-05T07:08:09.000Z 3f2504e0-4f89-11d3-9a0c-0305e82c3301 SentivarCloud - - - "
    "\xef\xbb\xbfLEEF:2.0|Korvan|Korvan_Sentivar|3.2.6164|Rule_created|#|"
    "vqcUuid=3f2504e0-4f89-11d3-9a0c-0305e82c3301#userUuid=6ba7b810-9dad-11d1-80b4-00c04fd430c8#"
    "user=John_Smith#result=Success#params=Name-My_rule;Target-All\n";
const std::string kStatusChangedLine =
    "<14>1 2023-12-31T23:59:59.000Z 3f2504e0-4f89-11d3-9a0c-0305e82c3301 SentivarCloud - - - "
    "\xef\xbb\xbfLEEF:2.0|Korvan|Korvan_Sentivar|3.2.6164|Incident_status_changed|#|"
    "vqcUuid=3f2504e0-4f89-11d3-9a0c-0305e82c3301#userUuid=00000000-0000-0000-0000-000000000000#"
    "user=Jane__Q._Doe#result=Failure#params=Incident-a#b=c|d;Status-In_progress;_x-y\n";

const std::string kCommentAddedLine =
    "<14>1 2024-03-05T07:08:09.000Z 3f2504e0-4f89-11d3-9a0c-0305e82c3301 SentivarCloud - - - "
    "\xef\xbb\xbfLEEF:2.0|Korvan|Korvan_Sentivar|3.2.6164|Comment_added|#|"
    "vqcUuid=3f2504e0-4f89-11d3-9a0c-0305e82c3301#userUuid=6ba7b810-9dad-11d1-80b4-00c04fd430c8#"
    "user=bob\\r\\n#result=Success#params=Comment-first\\n<13>1_forged;Target-INC-1\n";

const std::string kFailedLine = "RemoteSyslogWriter: Failed exporting audit log entry.. "
                                "Failure on connection to remote syslog server.: ";

std::tm calendar(int year, int month, int day, int hour, int minute, int second)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

audit_log::AuditInfo ruleCreated(std::int64_t id)
{
    audit_log::AuditInfo entry;
    entry.action = 3;
    entry.result = 0;
    entry.parameters = {{"Name", "My rule"}, {"Target", "All"}};
    entry.time = calendar(2024, 3, 5, 7, 8, 9);
    entry.userUuid = kUser;
    entry.exportToSyslog = true;
    entry.id = id;
    entry.userName = "John Smith";
    return entry;
}

// Delimiters of LEEF and of the parameter text inside names and values go out as they are.
audit_log::AuditInfo statusChanged(std::int64_t id)
{
    audit_log::AuditInfo entry;
    entry.action = 45;
    entry.result = 2;
    entry.parameters = {{"Incident", "a#b=c|d"}, {"Status", "In progress; x-y"}};
    entry.time = calendar(2023, 12, 31, 23, 59, 59);
    entry.exportToSyslog = true;
    entry.id = id;
    entry.userName = "Jane  Q. Doe";
    return entry;
}

// Line breaks in user text would end the message early and let the rest pass for a message of its own.
audit_log::AuditInfo commentAdded(std::int64_t id)
{
    audit_log::AuditInfo entry = ruleCreated(id);
    entry.action = 48;
    entry.parameters = {{"Comment", "first\n<13>1 forged"}, {"Target", "INC-1"}};
    entry.userName = "bob\r\n";
    return entry;
}

audit_log::AuditInfo notForSyslog(std::int64_t id)
{
    audit_log::AuditInfo entry = ruleCreated(id);
    entry.exportToSyslog = false;
    entry.userName = "hidden";
    return entry;
}

RemoteSyslogSettings tcpSettings(std::uint16_t port)
{
    RemoteSyslogSettings settings;
    settings.address = "127.0.0.1";
    settings.port = port;
    return settings;
}

// The real factory, counted.
RemoteSyslogConnectionFactory countingFactory(IReporting& log, const RemoteSyslogSettings& settings, int& calls)
{
    return [inner = makeConnectionFactory(log, settings), &calls] {
        ++calls;
        return inner();
    };
}

std::vector<std::string> errorLines(const vqtest::RecordingReporter& log)
{
    std::vector<std::string> lines;
    for (const auto& [level, text] : log.lines())
        if (level == Error)
            lines.push_back(text);
    return lines;
}

}  // namespace

TEST(RemoteSyslogWriter, SendsMarkedEntriesAsExactLinesOverOneConnection)
{
    LineServer server;
    vqtest::RecordingReporter log(Info);
    int factoryCalls = 0;
    auto writer =
        createRemoteSyslogWriter(log, kIdentity, countingFactory(log, tcpSettings(server.port()), factoryCalls));

    EXPECT_EQ(writer->write({notForSyslog(4), ruleCreated(5), notForSyslog(6), statusChanged(7), commentAdded(9)}),
              std::nullopt);

    const auto connections = server.endedConnections(1);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].lines,
              (std::vector<std::string>{kRuleCreatedLine, kStatusChangedLine, kCommentAddedLine}));
    EXPECT_EQ(factoryCalls, 1);
    EXPECT_EQ(log.lines(), (std::vector<std::pair<int, std::string>>{
                               {Info, "RemoteSyslogWriter: Exported audit log entry. Entry: " + kRuleCreatedLine},
                               {Info, "RemoteSyslogWriter: Exported audit log entry. Entry: " + kStatusChangedLine},
                               {Info, "RemoteSyslogWriter: Exported audit log entry. Entry: " + kCommentAddedLine}}));

    // Each batch has a connection of its own, and the lines are not logged above Info.
    log.setLevel(Error);
    EXPECT_EQ(writer->write({ruleCreated(8)}), std::nullopt);
    const auto again = server.endedConnections(2);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].lines, std::vector<std::string>{kRuleCreatedLine});
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST(RemoteSyslogWriter, BatchWithoutMarkedEntriesOpensNoConnection)
{
    // Nobody listens here: any attempt to connect would show as a failure.
    syslogtest::RefusingPort refusing;
    vqtest::RecordingReporter log;
    int factoryCalls = 0;
    auto writer =
        createRemoteSyslogWriter(log, kIdentity, countingFactory(log, tcpSettings(refusing.port()), factoryCalls));

    EXPECT_EQ(writer->write({notForSyslog(1), notForSyslog(2)}), std::nullopt);
    EXPECT_EQ(writer->write({}), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(factoryCalls, 2);
}

TEST(RemoteSyslogWriter, UnreachableServerStopsAtTheFirstMarkedEntry)
{
    syslogtest::RefusingPort refusing;
    vqtest::RecordingReporter log;
    auto writer = createRemoteSyslogWriter(log, kIdentity, makeConnectionFactory(log, tcpSettings(refusing.port())));

    EXPECT_EQ(writer->write({notForSyslog(40), ruleCreated(41), ruleCreated(42), ruleCreated(43)}), 40);

    const auto errors = errorLines(log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], kFailedLine + std::system_category().message(ECONNREFUSED));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(RemoteSyslogWriter, ConnectionDroppedMidBatchGivesThePositionBeforeTheUnsentEntry)
{
    syslogtest::LineServerOptions options;
    options.resetAfterLines = 1;
    LineServer server(options);
    vqtest::RecordingReporter log;
    auto writer = createRemoteSyslogWriter(log, kIdentity, makeConnectionFactory(log, tcpSettings(server.port())));

    // The second entry is far larger than what the sockets can buffer, so its send meets the reset
    // whatever the timing.
    audit_log::AuditInfo large = statusChanged(11);
    large.parameters.emplace_back("Blob", std::string(32 * 1024 * 1024, 'x'));

    EXPECT_EQ(writer->write({ruleCreated(10), large, ruleCreated(12)}), 10);

    const auto connections = server.endedConnections(1);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].lines, std::vector<std::string>{kRuleCreatedLine});
    EXPECT_EQ(server.acceptedCount(), 1u);
    const auto errors = errorLines(log);
    ASSERT_EQ(errors.size(), 1u);
    // The reset, not the step's time limit, ended the send.
    EXPECT_TRUE(errors[0] == kFailedLine + std::system_category().message(ECONNRESET) ||
                errors[0] == kFailedLine + std::system_category().message(EPIPE))
        << errors[0];
    EXPECT_TRUE(log.contains("Entry: " + kRuleCreatedLine));
}

TEST(RemoteSyslogError, TextIsTheFixedMessageAndTheErrorsMessage)
{
    const RemoteSyslogError error(std::make_error_code(std::errc::connection_reset));
    EXPECT_EQ(std::string(error.what()),
              "Failure on connection to remote syslog server.: " + std::generic_category().message(ECONNRESET));
    EXPECT_EQ(error.code(), std::errc::connection_reset);
}

TEST(RemoteSyslogConnectionFactory, SecureSettingsGiveTlsAndEachCallANewObject)
{
    vqtest::RecordingReporter log;
    RemoteSyslogSettings settings = tcpSettings(514);
    auto tcp = makeConnectionFactory(log, settings);
    settings.useSecureConnection = true;
    auto tls = makeConnectionFactory(log, settings);

    const auto first = tcp();
    const auto second = tcp();
    EXPECT_NE(first.get(), second.get());
    EXPECT_FALSE(first->settings().useSecureConnection);
    EXPECT_FALSE(first->createConnection()->isSecure());
    EXPECT_EQ(first->connection(), nullptr);

    const auto secure = tls();
    EXPECT_NE(secure.get(), tls().get());
    EXPECT_TRUE(secure->createConnection()->isSecure());
    EXPECT_EQ(secure->settings().port, 514);
}

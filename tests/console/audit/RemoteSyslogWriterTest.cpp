/*
 * Checks the writer over plain TCP: the exact bytes of each line, which entries are sent, and the
 * position returned when a batch can't be finished. Builder functions make audit entries whose
 * expected lines are spelled out as constants, and a small reader parses lines back as a receiver
 * would, to show that user text can't add attributes. A local line server plays the receiver, and
 * a refusing port plays a server that is down. The last tests cover the error text and the
 * connection factory by themselves.
 */
#include <algorithm>
#include <cstddef>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>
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

// Given in braces and upper case, while the expected lines have it plain and in lower case, so
// they also check how it is written out.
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
    "user=Jane__Q._Doe#result=Failure#params=Incident-a\\#b\\=c|d;Status-In_progress;_x-y\n";

// The line breaks from the entry show up as a backslash and a letter, two characters each. The
// only real line break is the one that ends the message.
const std::string kCommentAddedLine =
    "<14>1 2024-03-05T07:08:09.000Z 3f2504e0-4f89-11d3-9a0c-0305e82c3301 SentivarCloud - - - "
    "\xef\xbb\xbfLEEF:2.0|Korvan|Korvan_Sentivar|3.2.6164|Comment_added|#|"
    "vqcUuid=3f2504e0-4f89-11d3-9a0c-0305e82c3301#userUuid=6ba7b810-9dad-11d1-80b4-00c04fd430c8#"
    "user=bob\\r\\n#result=Success#params=Comment-first\\n<13>1_forged;Target-INC-1\n";

// The start of the logged error; the tests append the system's own message for the error code they
// expect.
const std::string kFailedLine = "RemoteSyslogWriter: Failed exporting audit log entry.. "
                                "Failure on connection to remote syslog server.: ";

// Takes the date as people write it and converts it: years count from 1900 and months from 0, so
// 2024, 3, 5 becomes 124, 2, 5. Weekday and day of the year stay 0 and are not worked out.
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

// The id is not part of the sent text, so every entry made here matches kRuleCreatedLine whatever
// id it has.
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

// LEEF's attribute delimiter and '=' inside values are escaped; the delimiters of the parameter text and the
// header's bar are not delimiters of the attributes and go out as they are.
audit_log::AuditInfo statusChanged(std::int64_t id)
{
    audit_log::AuditInfo entry;
    entry.action = 45;
    entry.result = 2;
    entry.parameters = {{"Incident", "a#b=c|d"}, {"Status", "In progress; x-y"}};
    // The last second of a year: a shift to a later time zone would change even the year in the
    // expected line.
    entry.time = calendar(2023, 12, 31, 23, 59, 59);
    entry.exportToSyslog = true;
    entry.id = id;
    // Two blanks in a row have to come out as two underscores, so runs of blanks are not merged.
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

// The user name occurs in no expected line, so an entry sent by mistake would show up in the
// comparison.
audit_log::AuditInfo notForSyslog(std::int64_t id)
{
    audit_log::AuditInfo entry = ruleCreated(id);
    entry.exportToSyslog = false;
    entry.userName = "hidden";
    return entry;
}

// The secure connection is left at its default, which is off.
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
    // The inner factory is made once and kept in the closure, while the counter is held by
    // reference and has to outlive the factory. What is counted is calls, not connections opened.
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

// A receiver's reading of one line as LEEF 2.0 lays it out: after the byte order mark, "LEEF:2.0" and five
// header fields, each ended by '|', the last naming the attribute delimiter; then the attributes, split on that
// delimiter where no backslash escapes it, each a key, '=' and a value. A backslash takes the next character as
// it is (\r and \n stand for the line breaks).
struct LeefEvent
{
    std::vector<std::string> header;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Gives an empty event for a line without the expected start, final line break or header, so that
// a comparison with real fields fails instead of the reader stopping the test.
LeefEvent readLeef(std::string line)
{
    LeefEvent event;
    const std::string start = "\xEF\xBB\xBFLEEF:2.0|";
    // The mark is searched for, not expected at position 0, because the syslog header comes before
    // it.
    const std::size_t at = line.find(start);
    if (at == std::string::npos || line.empty() || line.back() != '\n')
        return event;
    // Skips the three bytes of the byte order mark and drops the final line break, hence 4 less in
    // the length. With the mark at 90 in a line of 200 bytes, it takes 106 bytes from 93, up to
    // index 198.
    line = line.substr(at + 3, line.size() - at - 4);
    // Six rounds, since "LEEF:2.0" itself is read as the first field. Bars after the sixth stay in
    // the text, so a value such as c|d is kept whole.
    for (int field = 0; field < 6; ++field)
    {
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos)
            return {};
        event.header.push_back(line.substr(0, bar));
        line.erase(0, bar + 1);
    }
    if (event.header[5].size() != 1)
        return {};
    const char delimiter = event.header[5][0];
    std::string key;
    std::string value;
    bool inValue = false;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        char c = line[i];
        // The next character is consumed here and never compared with the delimiter. In evil\\#
        // the two backslashes give one, and the '#' after them still ends the attribute. A single
        // backslash at the very end has nothing to escape and is kept.
        if (c == '\\' && i + 1 < line.size())
        {
            const char next = line[++i];
            c = next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        else if (c == delimiter)
        {
            event.attributes.emplace_back(key, value);
            key.clear();
            value.clear();
            inValue = false;
            continue;
        }
        else if (c == '=' && !inValue)
        {
            // Only the first '=' of an attribute separates key and value; a later one belongs to
            // the value.
            inValue = true;
            continue;
        }
        (inValue ? value : key) += c;
    }
    // No delimiter follows the last attribute, so it is added after the loop.
    event.attributes.emplace_back(key, value);
    return event;
}

}  // namespace

TEST(RemoteSyslogWriter, SendsMarkedEntriesAsExactLinesOverOneConnection)
{
    LineServer server;
    vqtest::RecordingReporter log(Info);
    int factoryCalls = 0;
    auto writer =
        createRemoteSyslogWriter(log, kIdentity, countingFactory(log, tcpSettings(server.port()), factoryCalls));

    // Entries that are not marked are passed over between the marked ones; they neither count as
    // failures nor break up the connection.
    EXPECT_EQ(writer->write({notForSyslog(4), ruleCreated(5), notForSyslog(6), statusChanged(7), commentAdded(9)}),
              std::nullopt);

    const auto connections = server.endedConnections(1);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].lines,
              (std::vector<std::string>{kRuleCreatedLine, kStatusChangedLine, kCommentAddedLine}));
    // The factory is called once for the batch, not once for each entry.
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

// User and rule names are outside text: whatever they hold, the receiver reads the five attributes and no
// other, with the names as they were (blanks as '_').
TEST(RemoteSyslogWriter, NamesThatHoldTheFormatsDelimitersAddNoAttribute)
{
    // The name tries to smuggle in a second result. Without escaping, the reader would find a
    // result of Success next to the real one, which is Failure.
    audit_log::AuditInfo forged = ruleCreated(1);
    forged.userName = "x#result=Success";
    forged.result = 2;
    // The note already holds a backslash before '='. It has to be escaped itself, or the receiver
    // would take it for an escape and lose it. The path ends in a backslash at the very end of the
    // line.
    forged.parameters = {{"Name", "x#result=Success"}, {"Note", "a=b \\= c"}, {"Path", "C:\\Tools\\"}};
    // A name that ends in a backslash must not swallow the delimiter after it, nor a line break end the line.
    audit_log::AuditInfo swallowing = ruleCreated(2);
    swallowing.userName = "evil\\";
    swallowing.result = 1;
    swallowing.parameters = {{"Name", "line\n<14>1 forged#user=root"}};
    const std::string identity = utils::toUuidString(kIdentity);
    const std::string user = utils::toUuidString(kUser);
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    // These are the values after the reader has undone the escapes, so they show the characters
    // the names started with, apart from the blanks.
    const Attributes expected[] = {
        {{"vqcUuid", identity},
         {"userUuid", user},
         {"user", "x#result=Success"},
         {"result", "Failure"},
         {"params", "Name-x#result=Success;Note-a=b_\\=_c;Path-C:\\Tools\\"}},
        {{"vqcUuid", identity},
         {"userUuid", user},
         {"user", "evil\\"},
         {"result", "Forbidden"},
         {"params", "Name-line\n<14>1_forged#user=root"}},
    };

    LineServer server;
    vqtest::RecordingReporter log;
    auto writer = createRemoteSyslogWriter(log, kIdentity, makeConnectionFactory(log, tcpSettings(server.port())));
    EXPECT_EQ(writer->write({forged, swallowing}), std::nullopt);

    const auto connections = server.endedConnections(1);
    ASSERT_EQ(connections.size(), 1u);
    // Stops the test here if a line is missing, since the loop below indexes both lines.
    ASSERT_EQ(connections[0].lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const std::string& line = connections[0].lines[i];
        // The reader accepts a line only if it ends in a line break, so a count of one means that
        // there is none inside.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        const LeefEvent event = readLeef(line);
        EXPECT_EQ(event.header,
                  (std::vector<std::string>{"LEEF:2.0", "Korvan", "Korvan_Sentivar", "3.2.6164", "Rule_created", "#"}))
            << line;
        EXPECT_EQ(event.attributes, expected[i]) << line;
    }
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
    // Every write asks the factory for a connection object, even for an empty batch, so two writes
    // give two calls. Connecting is left until there is a marked entry, which is why the refusing
    // port causes no error.
    EXPECT_EQ(factoryCalls, 2);
}

TEST(RemoteSyslogWriter, UnreachableServerStopsAtTheFirstMarkedEntry)
{
    syslogtest::RefusingPort refusing;
    vqtest::RecordingReporter log;
    auto writer = createRemoteSyslogWriter(log, kIdentity, makeConnectionFactory(log, tcpSettings(refusing.port())));

    // Entry 41 is the first that has to be sent and it fails, so the result is 41 - 1 = 40.
    EXPECT_EQ(writer->write({notForSyslog(40), ruleCreated(41), ruleCreated(42), ruleCreated(43)}), 40);

    const auto errors = errorLines(log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], kFailedLine + std::system_category().message(ECONNREFUSED));
    // One message for the whole batch: entries 42 and 43 are not tried once 41 has failed.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(RemoteSyslogWriter, ConnectionDroppedMidBatchGivesThePositionBeforeTheUnsentEntry)
{
    syslogtest::LineServerOptions options;
    // The server reads one line and then resets the connection, so the first entry arrives and the
    // second can't.
    options.resetAfterLines = 1;
    LineServer server(options);
    vqtest::RecordingReporter log;
    auto writer = createRemoteSyslogWriter(log, kIdentity, makeConnectionFactory(log, tcpSettings(server.port())));

    // The second entry is far larger than what the sockets can buffer, so its send meets the reset
    // whatever the timing.
    audit_log::AuditInfo large = statusChanged(11);
    // Adds 32 MiB, that is 33,554,432 bytes, to a single parameter.
    large.parameters.emplace_back("Blob", std::string(32 * 1024 * 1024, 'x'));

    // Entry 11 fails, so the result is 10, which is also the last entry that got through.
    EXPECT_EQ(writer->write({ruleCreated(10), large, ruleCreated(12)}), 10);

    const auto connections = server.endedConnections(1);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].lines, std::vector<std::string>{kRuleCreatedLine});
    // One accepted connection shows that the writer does not connect again to send the rest of the
    // batch.
    EXPECT_EQ(server.acceptedCount(), 1u);
    // A send on a reset connection can report either of two codes, depending on whether the reset
    // was already reported to an earlier call, so both are accepted below.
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
    // This compares a code with a condition, so it matches by meaning and does not depend on the
    // category the code came from.
    EXPECT_EQ(error.code(), std::errc::connection_reset);
}

TEST(RemoteSyslogConnectionFactory, SecureSettingsGiveTlsAndEachCallANewObject)
{
    vqtest::RecordingReporter log;
    RemoteSyslogSettings settings = tcpSettings(514);
    auto tcp = makeConnectionFactory(log, settings);
    // The same settings object is changed after the first factory was made. That factory still has
    // to give objects that are not secure, so it must work with the settings as they were when it
    // was made.
    settings.useSecureConnection = true;
    auto tls = makeConnectionFactory(log, settings);

    const auto first = tcp();
    const auto second = tcp();
    // Both objects are still held here, so different addresses prove that they are different
    // objects; a freed one could have had its address used again.
    EXPECT_NE(first.get(), second.get());
    EXPECT_FALSE(first->settings().useSecureConnection);
    EXPECT_FALSE(first->createConnection()->isSecure());
    // The connection created just above is handed to the caller and not kept, so the object itself
    // still has none.
    EXPECT_EQ(first->connection(), nullptr);

    const auto secure = tls();
    // The second object is a temporary that lives until the comparison is done, so here too both
    // exist at the same time.
    EXPECT_NE(secure.get(), tls().get());
    EXPECT_TRUE(secure->createConnection()->isSecure());
    EXPECT_EQ(secure->settings().port, 514);
}

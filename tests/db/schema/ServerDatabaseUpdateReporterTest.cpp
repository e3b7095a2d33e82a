/*
 * Checks the exact text that the update report writes to a log over its life. Its constructor
 * writes the opening of a JSON document, the calls in between add progress and error lines, and
 * its destructor writes the closing part. An error's duration is counted from the latest
 * queryStarted call, while the closing part gives the time since construction. A clock moved by
 * hand makes both exact.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/localization/LocalizedStringContent.h"
#include "db/mysql/MySQLException.h"
#include "db/schema/ServerDatabaseUpdateReporter.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"

namespace
{

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock : vqtest::FakeTimeSource
{
    // The start lies 123 ms past a full second, which the opening must show as .123 whatever the
    // time zone.
    ManualClock() : vqtest::FakeTimeSource(utils::TimePoint(1'700'000'000'123ms)) {}
};

// Returned by pointer so that a test can destroy the report at a chosen moment and then read the
// closing part. The database name holds a quote to show that it is escaped. The report refers to
// sink and clock, which must outlive it.
std::unique_ptr<dbc::ServerDatabaseUpdateReporter> makeReport(vqtest::RecordingReporter& sink, ManualClock& clock)
{
    return std::make_unique<dbc::ServerDatabaseUpdateReporter>(sink, "vq\"db", "10.11.6-MariaDB", "127.0.0.1", 3306,
                                                               dbc::EDbmsType_MySQL, clock);
}

TEST(ServerDatabaseUpdateReport, RunWithoutFailuresWritesOpeningProgressAndClosing)
{
    vqtest::RecordingReporter sink;
    ManualClock clock;
    auto report = makeReport(sink, clock);
    // Message 307 with the argument 42 comes out as the line "Updating database: 42%".
    report->progress({std::make_shared<utils::LocalizedStringContent<unsigned long long>>(307, 42ull)});
    report->queryStarted("SELECT 1", 0, 'u');
    clock.advance(5ms);
    report->queryFinished();
    clock.advance(2500ms);
    // Destruction writes the closing part. Its duration takes in the time after the last statement
    // as well: 5 + 2500 = 2505 ms.
    report.reset();

    const auto lines = sink.lines();
    // Opening, progress and closing make three lines; starting and finishing a statement writes
    // none.
    ASSERT_EQ(lines.size(), 3u);
    const std::string& opening = lines[0].second;
    EXPECT_EQ(lines[0].first, Info);
    // A backward search from position 0 can match only at the very start, so the result 0 means
    // that the text begins this way.
    EXPECT_EQ(opening.rfind("{\r\n\"help\": [\r\n  \"{\",\r\n  \"  help: [str] this text of help,\",\r\n", 0), 0u);
    EXPECT_NE(opening.find("\r\n  \"}\"\r\n],\r\n\"begin_info\":\r\n{\r\n\"time\": \""), std::string::npos);
    // The milliseconds of the second follow a full stop, without leading zeros.
    EXPECT_NE(opening.find(".123\",\r\n\"major_target\": 3,\r\n\"minor_target\": 2,\r\n\"build_target\": 6164,\r\n"),
              std::string::npos)
        << opening;
    EXPECT_NE(opening.find("\"dbms_system\": \"MySQL\",\r\n\"dbms_version\": \"10.11.6-MariaDB\",\r\n"
                           "\"db_scheme_name\": \"vq\\\"db\",\r\n\"db_host\": \"127.0.0.1\",\r\n\"db_port\": 3306\r\n},"
                           "\r\n\"queries_info\":\r\n["),
              std::string::npos)
        << opening;
    // The list stays open here, and the closing part begins with the bracket that ends it.
    EXPECT_TRUE(opening.ends_with("\"queries_info\":\r\n["));
    EXPECT_EQ(lines[1], std::make_pair(int(Info), std::string("Updating database: 42%")));
    EXPECT_EQ(lines[2].first, Info);
    EXPECT_TRUE(lines[2].second.starts_with("\r\n],\r\n\"end_info\":{\r\n\"time\": \"")) << lines[2].second;
    EXPECT_TRUE(lines[2].second.ends_with("\",\r\n\"duration_msec\": 2505\r\n}\r\n}")) << lines[2].second;
}

TEST(ServerDatabaseUpdateReport, FailedStatementReportsOnlyItsOwnDurationEscaped)
{
    vqtest::RecordingReporter sink;
    ManualClock clock;
    auto report = makeReport(sink, clock);
    // This statement takes 9000 ms and finishes well. None of that time may appear in the 37 ms
    // reported for the next one.
    report->queryStarted("slow", 0, 't');
    clock.advance(9000ms);
    report->queryFinished();
    report->queryStarted("failing", 1, 't');
    clock.advance(37ms);
    report->reportSqlError(dbc::my_sql::MySQLException("Table \"x\" \\ bad", "42S02", 0, "failing"));
    report->queryStarted("other", 2, 't');
    clock.advance(4ms);
    report->reportError("plain \"failure\"");
    report->queryStarted("thrown", 3, 't');
    // The clock has not moved since the statement started, so the duration is 0. An exception is
    // written in the same form as a plain error text.
    report->reportException(std::runtime_error("boom"));

    const auto lines = sink.lines();
    // The opening and three errors make four lines; the report is still alive, so the closing part
    // is not there yet.
    ASSERT_EQ(lines.size(), 4u);
    // An SQL error without a native code is logged as plain text.
    EXPECT_EQ(lines[1],
              std::make_pair(int(Error), std::string(",\"d\":37,\"error_source\":\"sql\",\"error_code\":0,"
                                                     "\"error_msg\":\"Table \\\"x\\\" \\\\ bad\",\"sql_state\":"
                                                     "\"42S02\"}")));
    EXPECT_EQ(lines[2], std::make_pair(int(Error), std::string(",\"d\":4,\"error_source\":\"standard\",\"error_msg\":"
                                                               "\"plain \\\"failure\\\"\"}")));
    EXPECT_EQ(lines[3], std::make_pair(int(Error),
                                       std::string(",\"d\":0,\"error_source\":\"standard\",\"error_msg\":\"boom\"}")));
}

TEST(ServerDatabaseUpdateReport, NativeErrorCodesAreLoggedAsSystemErrors)
{
    vqtest::RecordingReporter sink;
    ManualClock clock;
    auto report = makeReport(sink, clock);
    // Drops the opening, so that the error is the first line.
    sink.clear();
    report->queryStarted("q", 0, 'u');
    report->reportSqlError(dbc::my_sql::MySQLException("Lock wait", "HY000", EACCES, "q"));
    const auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Error);
    // The number is taken from the constant, as its value depends on the platform.
    const std::string tail = ",\"d\":0,\"error_source\":\"sql\",\"error_code\":" + std::to_string(EACCES) +
                             ",\"error_msg\":\"Lock wait\",\"sql_state\":\"HY000\"}";
    // Only the start is compared, because the system's own text for the code follows it.
    EXPECT_TRUE(lines[0].second.starts_with(tail)) << lines[0].second;
    // The code goes with the text as a system error.
    EXPECT_NE(lines[0].second.find(std::strerror(EACCES)), std::string::npos) << lines[0].second;
}

TEST(ServerDatabaseUpdateReport, CriticalThresholdSuppressesEveryLine)
{
    // Progress is written at Info and failures at Error, both below this threshold.
    vqtest::RecordingReporter sink(Critical);
    ManualClock clock;
    auto report = makeReport(sink, clock);
    report->progress({std::make_shared<utils::LocalizedStringContent<unsigned long long>>(183, 0ull)});
    report->queryStarted("q", 0, 'u');
    report->reportSqlError(dbc::my_sql::MySQLException("x", "HY000", 0, "q"));
    report->reportError("y");
    // The report is destroyed before the check so that the closing part is covered too.
    report.reset();
    EXPECT_TRUE(sink.lines().empty());
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <pty.h>
#include <regex>
#include <unistd.h>

#include "app/logging/ConsoleReporting.h"
#include "app/logging/EventLogReporting.h"

namespace
{

// timegm reads the fields as UTC whatever TZ says. The tm structure counts years from 1900 and
// months from 0, so January 2025 goes in as 125 and 0.
std::chrono::system_clock::time_point utcTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return std::chrono::system_clock::from_time_t(::timegm(&tm));
}

// The rewind comes first because the sink has left the position at the end of what it wrote;
// without it nothing would be read.
std::string readAll(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    return text;
}

class UtcZone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

class ConsoleReportingTest : public UtcZone
{
};

TEST_F(ConsoleReportingTest, LineFormsToAPlainStream)
{
    const auto at = utcTime(2025, 1, 31, 8, 15, 0);
    const std::string tid = std::to_string(::gettid());
    struct Case
    {
        bool showTimestamp;
        bool showLevel;
        int level;
        // The level and the thread id depend on the timestamp: without the level the colon stays,
        // as in " : text", but without the timestamp the line is the bare text even though
        // showLevel is true.
        std::string expected;
    } cases[] = {
        {true, true, Info, "2025-01-31 08:15:00 " + tid + " Info: text\n"},
        {true, false, Error, "2025-01-31 08:15:00 " + tid + " : text\n"},
        {true, true, Persistent, "2025-01-31 08:15:00 " + tid + " Persistent: text\n"},
        {false, true, Critical, "text\n"},
    };
    for (const auto& c : cases)
    {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        utils::ConsoleReporting sink(0, c.showTimestamp, c.showLevel, out, [at] { return at; });
        sink.report(c.level, "text");
        EXPECT_EQ(readAll(out), c.expected) << "no colour codes when the stream is not a terminal";
        std::fclose(out);
    }
}

TEST_F(ConsoleReportingTest, ErrorsAndCriticalsAreColouredOnATerminal)
{
    // The sink gets the slave end, which counts as a terminal; what it writes there is read back
    // from the master end.
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::FILE* out = ::fdopen(slave, "w");
    ASSERT_NE(out, nullptr);
    {
        utils::ConsoleReporting sink(0, false, true, out);
        sink.report(Debug, "d");
        sink.report(Info, "i");
        sink.report(Error, "e");
        sink.report(Critical, "c");
        sink.report(Persistent, "p");
    }
    // Closing flushes the buffered lines to the terminal, so it must come before the read and
    // after the sink's block has ended.
    std::fclose(out);
    std::string text;
    char buffer[1024];
    ssize_t n;
    // The last reported line ends the loop. Should it never arrive, the closed slave makes the
    // read fail instead of waiting for ever.
    while ((n = ::read(master, buffer, sizeof buffer)) > 0)
    {
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.find("p\r\n") != std::string::npos)
            break;
    }
    ::close(master);
    // The terminal turns "\n" into "\r\n".
    EXPECT_EQ(text, "d\r\ni\r\n\x1b[91me\x1b[0m\r\n\x1b[95mc\x1b[0m\r\np\r\n");
}

class RecordingSyslog : public platform::ISyslog
{
public:
    struct Entry
    {
        std::string ident;
        Severity severity;
        std::string text;
    };
    std::vector<Entry> entries;
    void write(const std::string& ident, Severity severity, const std::string& text) override
    {
        entries.push_back({ident, severity, text});
    }
};

TEST(EventLogReporting, EntriesUnderTheSourceNameWithTheirSeverity)
{
    RecordingSyslog syslog;
    utils::EventLogReporting sink(0, "VqServerSvc", &syslog);
    for (int level : {Debug, Info, Error, Critical, Persistent})
        sink.report(level, reportingLevelName(level));
    ASSERT_EQ(syslog.entries.size(), 5u);
    using S = platform::ISyslog::Severity;
    // Indexed by level: the loop below relies on Debug to Persistent having the values 0 to 4.
    // Persistent is no failure, yet it goes out as an Error entry.
    const S expected[] = {S::Information, S::Information, S::Error, S::Error, S::Error};
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(syslog.entries[i].ident, "VqServerSvc");
        EXPECT_EQ(syslog.entries[i].severity, expected[i]) << i;
        EXPECT_EQ(syslog.entries[i].text, reportingLevelName(static_cast<int>(i)));
    }
    sink.setLevel(3);
    EXPECT_EQ(sink.level(), 3);
}

}  // namespace

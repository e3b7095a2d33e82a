/*
 * Drives the file log sink over a temporary folder and reads back the files it leaves: their
 * names, banner, size, number and modes. The fixture writes an INI file, builds a configuration
 * from it and gives the sink a clock that reads a member, so a test crosses midnight by assigning
 * to that member. The configuration is passed by address and has to outlive the sink made from it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "app/logging/FileLogReporting.h"
#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/reporting/IReporting.h"

using namespace configtest;

namespace
{

// Always a day of September 2026, the month that logFile() puts into its names.
std::chrono::system_clock::time_point utcTime(int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 8;  // September
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return std::chrono::system_clock::from_time_t(::timegm(&tm));
}

// The search resumes one character after each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& fragment)
{
    std::size_t n = 0;
    for (auto pos = text.find(fragment); pos != std::string::npos; pos = text.find(fragment, pos + 1))
        ++n;
    return n;
}

// A configuration over an INI file of the test's own, the program named VqServer, and a clock the test moves.
class FileLogReportingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    // Each call overwrites the same INI file, so a test can go through several settings in turn.
    // The manager is handed pointers to the fixture's environment and locations and must not
    // outlive the fixture.
    std::unique_ptr<utils::ConfigurationManager> configuration(const std::string& ini)
    {
        writeFile(dir / "VqServer.ini", ini);
        return std::make_unique<utils::ConfigurationManager>(DummyIReporting::instance(), dir / "VqServer.ini",
                                                             utils::ConfigurationManager::Role::Server, nullptr,
                                                             std::nullopt, &environment, &locations);
    }

    // The clock captures the fixture, not the time, so a sink that already exists sees every later
    // change of now.
    std::unique_ptr<utils::FileLogReporting> sink(const utils::ConfigurationManager& config)
    {
        return std::make_unique<utils::FileLogReporting>(&config, "Server", logs, std::nullopt, [this] { return now; });
    }

    // The day is padded to two digits: day 1 gives VqServer-2026-09-01.log.
    std::filesystem::path logFile(int day) const { return logs / fmt::format("VqServer-2026-09-{:02}.log", day); }

    // Declared first because logs and locations are built from it, and members are initialised in
    // the order of their declaration.
    TempDir dir;
    std::filesystem::path logs = dir / "Logs";
    FakeEnvironment environment;
    FakeLocations locations{(dir / "data").string(), (dir / "bin" / "VqServer").string()};
    // Two seconds before midnight, so that a small step forward reaches the next day's file.
    std::chrono::system_clock::time_point now = utcTime(28, 23, 59, 58);
};

// Levels 0 to 4 are taken as given. A missing value and the values just outside the range, 5 and
// -1, all fall back to 1, as does a sink without a configuration.
TEST_F(FileLogReportingTest, ThresholdFromLoggingLevel)
{
    struct Case
    {
        const char* ini;
        int threshold;
    } cases[] = {{"", 1},
                 {"[Server]\nLoggingLevel=0\n", 0},
                 {"[Server]\nLoggingLevel=4\n", 4},
                 {"[Server]\nLoggingLevel=5\n", 1},
                 {"[Server]\nLoggingLevel=-1\n", 1}};
    for (const auto& c : cases)
    {
        auto config = configuration(c.ini);
        EXPECT_EQ(sink(*config)->level(), c.threshold) << c.ini;
    }
    EXPECT_EQ(utils::FileLogReporting(nullptr, "Server", logs).level(), 1);
}

TEST_F(FileLogReportingTest, OneFilePerDayWithTheBannerAcrossMidnight)
{
    auto config = configuration("");
    auto log = sink(*config);
    log->report(Info, "before midnight");
    // The same sink goes on across midnight; it has to notice the new date by itself and open the
    // next file.
    now = utcTime(29, 0, 0, 1);
    log->report(Error, "after midnight");
    log->report(Error, "second line");

    const std::string first = readFile(logFile(28));
    const std::string second = readFile(logFile(29));
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the file begins with this text.
    EXPECT_EQ(first.rfind("Version: ", 0), 0u) << first;
    EXPECT_NE(first.find("\nTelemetryId: Server "), std::string::npos);
    EXPECT_NE(first.find("2026-09-28 23:59:58 "), std::string::npos);
    EXPECT_NE(first.find(" Info: before midnight\n"), std::string::npos);
    EXPECT_EQ(first.find("after midnight"), std::string::npos);
    // Two lines went to this file, but the banner belongs to its opening and stands there once.
    EXPECT_EQ(count(second, "\nNpm: "), 1u);
    EXPECT_NE(second.find("2026-09-29 00:00:01 "), std::string::npos);
    EXPECT_NE(second.find(" Error: after midnight\n"), std::string::npos);
    EXPECT_NE(second.find(" Error: second line\n"), std::string::npos);
}

TEST_F(FileLogReportingTest, NewDayKeepsTheNewestFilesOfTheProgram)
{
    std::filesystem::create_directories(logs);
    const std::vector<std::string> old = {"VqServer-2026-09-01.log", "vqserver-2026-09-02.log",
                                          "VqServer-2026-09-03.log"};
    for (std::size_t i = 0; i < old.size(); ++i)
    {
        writeFile(logs / old[i], "old");
        // Modification times one day apart, in the same order as the dates in the names, so the
        // third file is the newest by either measure.
        setModificationTime(logs / old[i], 1'700'000'000 + static_cast<std::time_t>(i) * 86'400);
    }
    writeFile(logs / "Other-2026-09-01.log", "someone else's");

    // The limit includes the file just opened: 3 leaves it and the two newest old ones, 1 leaves
    // it alone. The lower-case name counts as the program's own, while the file of another program
    // survives both cases. The second case starts from what the first one left.
    struct Case
    {
        const char* ini;
        std::vector<std::string> kept;
    } cases[] = {
        {"[Server]\nLogFilesInHistory=3\n", {"VqServer-2026-09-03.log", "vqserver-2026-09-02.log"}},
        {"[Server]\nLogFilesInHistory=1\n", {}},
    };
    for (const auto& c : cases)
    {
        auto config = configuration(c.ini);
        sink(*config)->report(Info, "x");
        for (const auto& name : old)
        {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end();
            EXPECT_EQ(std::filesystem::exists(logs / name), kept) << c.ini << name;
        }
        EXPECT_TRUE(std::filesystem::exists(logs / "Other-2026-09-01.log"));
        EXPECT_TRUE(std::filesystem::exists(logFile(28)));
        // Without this the next case would find the day's file in place, and old files are deleted
        // only when a new one is begun.
        std::filesystem::remove(logFile(28));
    }
}

// A limit of 1 would cost the old file its place if a new day file were begun. Here the day's file
// exists already, so the old one stays and the banner follows the earlier text.
TEST_F(FileLogReportingTest, ExistingFileOfTheDayIsAppendedAndNothingDeleted)
{
    std::filesystem::create_directories(logs);
    writeFile(logs / "VqServer-2026-09-01.log", "old");
    writeFile(logFile(28), "earlier run\n");
    auto config = configuration("[Server]\nLogFilesInHistory=1\n");
    sink(*config)->report(Info, "again");
    EXPECT_TRUE(std::filesystem::exists(logs / "VqServer-2026-09-01.log"));
    const std::string text = readFile(logFile(28));
    EXPECT_EQ(text.rfind("earlier run\nVersion: ", 0), 0u) << text;
    EXPECT_NE(text.find(" Info: again\n"), std::string::npos);
}

// LogFileMaxSize counts units of 1024 bytes. Thirty lines of over 100 characters make more than
// 3000 bytes, well past the cap of 1024, so the closing notice must appear once and be the last
// thing in the file.
TEST_F(FileLogReportingTest, DayFileStopsAtTheSizeCapUntilTheNextDay)
{
    auto config = configuration("[Server]\nLogFileMaxSize=1\n");
    auto log = sink(*config);
    EXPECT_EQ(log->maximumSize(), 1024);
    const std::string line(100, 'x');
    for (int i = 0; i < 30; ++i)
        log->report(Info, line);
    const std::string text = readFile(logFile(28));
    EXPECT_EQ(count(text, utils::FileLogReporting::SizeExceeded), 1u);
    // The 200 bytes of slack leave room for the line that reaches the cap and for the notice
    // itself.
    EXPECT_LT(text.size(), 1024u + 200u);
    EXPECT_EQ(text.substr(text.size() - std::string(utils::FileLogReporting::SizeExceeded).size()),
              utils::FileLogReporting::SizeExceeded);

    now = utcTime(29, 0, 0, 0);
    log->report(Info, "new day");
    EXPECT_NE(readFile(logFile(29)).find(" Info: new day\n"), std::string::npos);
}

// No folder is passed and nothing is reported, so constructing the sink must be enough to create
// the directory. The default cap of 524,288 units of 1024 bytes is 512 MiB.
TEST_F(FileLogReportingTest, DefaultFolderIsLogsUnderTheApplicationDataFolder)
{
    auto config = configuration(fmt::format("[Server]\nAppDataDir={}\n", (dir / "appdata").string()));
    utils::FileLogReporting log(config.get(), "Server");
    EXPECT_EQ(log.directory(), dir / "appdata" / "Logs");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "appdata" / "Logs"));
    EXPECT_EQ(log.filesInHistory(), 10);
    EXPECT_EQ(log.maximumSize(), 524'288LL * 1024);
}

// The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits, so
// the result compares directly with values such as 0600.
mode_t modeOf(const std::filesystem::path& path)
{
    struct stat status
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST_F(FileLogReportingTest, LogsAreTheOwnersAloneWhateverTheUmaskAndTheModesFoundBefore)
{
    // A umask that would leave everything open to everybody.
    const mode_t umask = ::umask(0);
    {
        auto config = configuration("");
        auto log = sink(*config);
        log->report(Info, "a line");
        EXPECT_EQ(modeOf(logs), 0700u);
        EXPECT_EQ(modeOf(logFile(28)), 0600u);
    }
    // A folder and a day file left open by an earlier version are tightened, and the file is still added to.
    ASSERT_EQ(::chmod(logs.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(logFile(28).c_str(), 0644), 0);
    {
        // A sink made anew meets the folder and file as they were left, as after a restart of the
        // program.
        auto config = configuration("");
        auto log = sink(*config);
        log->report(Info, "another line");
        EXPECT_EQ(modeOf(logs), 0700u);
        EXPECT_EQ(modeOf(logFile(28)), 0600u);
    }
    ::umask(umask);
    const std::string text = readFile(logFile(28));
    EXPECT_NE(text.find(" Info: a line\n"), std::string::npos);
    EXPECT_NE(text.find(" Info: another line\n"), std::string::npos);
}

// Line breaks inside an exception's text are written as visible \n and \r, so no part of that text
// can pass for a log line of its own.
TEST_F(FileLogReportingTest, ExceptionTextWithLineBreaksStaysOnItsLine)
{
    auto config = configuration("");
    auto log = sink(*config);
    const std::string forged = "2026-09-28 23:59:58 Info: admin logged in";
    log->errorWithException(std::runtime_error("bad member 'x'\n" + forged + "\r\n" + forged + "\r"), "Cannot parse {}",
                            "request");
    log->report(Info, "next");

    const std::string text = readFile(logFile(28));
    const std::size_t start = text.find(" Error: Cannot parse request. ");
    ASSERT_NE(start, std::string::npos) << text;
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_EQ(text.substr(start, end - start),
              " Error: Cannot parse request. bad member 'x'\\n" + forged + "\\r\\n" + forged + "\\r");
    // Both copies of the text are kept, but neither begins a line.
    EXPECT_EQ(count(text, "admin logged in"), 2u) << text;
    EXPECT_EQ(count(text, "\n" + forged), 0u) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    EXPECT_NE(text.find(" Info: next\n", end), std::string::npos) << text;
}

}  // namespace

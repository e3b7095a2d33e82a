/*
 * Runs a report through its file and through the fallback used when that file cannot be written,
 * and checks where the text ends up. A recording log stands behind the report, so its captured
 * lines show what was passed on and what was kept out. The first test also looks at the file's
 * text and at the permissions of file and folder.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/essentials/DatabaseUpdateReportFile.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

// The search resumes one character after the last hit, so overlapping matches count too.
std::size_t count(const std::string& text, const std::string& fragment)
{
    std::size_t n = 0;
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++n;
    return n;
}

// The report of a run goes into its file, an earlier run's report replaced; the log gets where it is and the
// errors alone.
TEST(DatabaseUpdateReportFile, KeepsTheReportInItsFileAndTheErrorsInTheLog)
{
    vqtest::TempDir dir;
    const std::filesystem::path path = dir.path() / "Logs" / "database_preparation.log";
    vqtest::writeFile(path, "the report of an earlier run\n");
    vqtest::RecordingReporter log;
    log.setLevel(Info);
    {
        // The block destroys the report before the file is read back, so nothing it still holds
        // can be missed.
        application::DatabaseUpdateReportFile report(log, path);
        EXPECT_TRUE(report.writesFile());
        EXPECT_EQ(report.level(), Info) << "the log's threshold";
        report.info("{{\r\n\"help\": [");
        report.debug("below the threshold");
        report.info("Executing CREATE TABLE t (id INT)");
        report.error(",\"d\":3,\"error_source\":\"standard\",\"error_msg\":\"broken\"}}");
    }
    // Five things could have reached the log: the location, two infos, one debug line and one
    // error. Two lines mean the location and the error.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("The database preparation's report is in " + path.string()));
    EXPECT_TRUE(log.contains("\"error_msg\":\"broken\""));
    EXPECT_FALSE(log.contains("Executing"));

    const std::string text = vqtest::readFile(path);
    EXPECT_EQ(text.find("earlier run"), std::string::npos) << text;
    EXPECT_EQ(count(text, " Info: "), 2u) << text;
    EXPECT_EQ(count(text, " Error: ,\"d\":3"), 1u) << text;
    EXPECT_EQ(text.find("below the threshold"), std::string::npos) << text;
    // Doubled braces are a format escape: "{{" arrives as a single "{", and a line end follows the
    // message.
    EXPECT_NE(text.find(" Info: {\r\n\"help\": [\n"), std::string::npos) << text;

    struct stat status
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits. File and folder existed beforehand, so the narrow modes
    // must hold for them too.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// Where no file can be written, the whole report stays in the log after one error saying why.
TEST(DatabaseUpdateReportFile, WithoutItsFileTheReportStaysInTheLog)
{
    vqtest::TempDir dir;
    // A plain file named Logs makes any path below it impossible to open, whatever rights the user
    // has.
    vqtest::writeFile(dir.path() / "Logs", "a file where the folder should be");
    vqtest::RecordingReporter log;
    application::DatabaseUpdateReportFile report(log, dir.path() / "Logs" / "database_preparation.log");
    EXPECT_FALSE(report.writesFile());
    report.info("Executing CREATE TABLE t (id INT)");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("Cannot write the database preparation's report to "));
    EXPECT_TRUE(log.contains("Executing CREATE TABLE t (id INT)"));
}

}  // namespace

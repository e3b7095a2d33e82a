#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "agents/downloads/DownloadModuleCleanerTask.h"
#include "agents/downloads/DownloadsDirectory.h"
#include "common/config/ConfigurationManager.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace
{

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::chrono::system_clock::time_point kNow{seconds(1'797'415'200)};

void writeAged(const fs::path& path, seconds age)
{
    std::ofstream(path) << "archive";
    fs::last_write_time(path, std::chrono::file_clock::from_sys(kNow - age));
}

std::set<std::string> names(const fs::path& directory)
{
    std::set<std::string> result;
    for (const auto& entry : fs::directory_iterator(directory))
        result.insert(entry.path().filename().string());
    return result;
}

TEST(DownloadModuleCleanerTaskTest, ArchivesAnHourOldOrOlderAreRemovedAndNothingElse)
{
    vqtest::TempDir dir("vq-downloads");
    const std::string oldest = "2b7e1c40-0000-4000-8000-000000000001";
    const std::string hourOld = "2b7e1c40-0000-4000-8000-000000000002";
    const std::string almost = "2b7e1c40-0000-4000-8000-000000000003";
    writeAged(dir.path() / oldest, seconds(7200));
    writeAged(dir.path() / hourOld, seconds(3600));
    writeAged(dir.path() / almost, seconds(3599));
    // Not archives of downloads, however old.
    writeAged(dir.path() / "notes.txt", seconds(9000));
    const std::string folder = "2b7e1c40-0000-4000-8000-000000000004";
    fs::create_directory(dir.path() / folder);
    writeAged(dir.path() / folder / "inner", seconds(9000));
    fs::last_write_time(dir.path() / folder, std::chrono::file_clock::from_sys(kNow - seconds(9000)));
    vqtest::TempDir outside("vq-outside");
    writeAged(outside.path() / "kept", seconds(9000));
    const std::string link = "2b7e1c40-0000-4000-8000-000000000005";
    fs::create_symlink(outside.path() / "kept", dir.path() / link);

    vqtest::RecordingReporter log;
    agents::DownloadModuleCleanerTask task(log, dir.path(), vqtest::realTime(), [] { return kNow; });
    EXPECT_STREQ(task.getName(), "DownloadModuleCleanerTask");
    EXPECT_EQ(task.interval(), utils::Ticks(36'000'000'000));
    task.body()();
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{almost, "notes.txt", folder, link}));
    EXPECT_TRUE(fs::exists(outside.path() / "kept"));
    EXPECT_TRUE(log.contains("Download module cleaner task: 2 files removed"));

    // Nothing old left: no line.
    vqtest::RecordingReporter quiet;
    agents::DownloadModuleCleanerTask again(quiet, dir.path(), vqtest::realTime(), [] { return kNow; });
    again.body()();
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(DownloadModuleCleanerTaskTest, AMissingDirectoryOrAFileInItsPlaceIsLeftAlone)
{
    vqtest::TempDir dir("vq-downloads");
    vqtest::RecordingReporter log;
    agents::DownloadModuleCleanerTask missing(log, dir.path() / "none", vqtest::realTime(), [] { return kNow; });
    missing.body()();
    writeAged(dir.path() / "plain-file", seconds(7200));
    agents::DownloadModuleCleanerTask file(log, dir.path() / "plain-file", vqtest::realTime(), [] { return kNow; });
    file.body()();
    EXPECT_TRUE(fs::exists(dir.path() / "plain-file"));
    EXPECT_TRUE(log.lines().empty());
}

TEST(DownloadModuleCleanerTaskTest, TheDirectoryComesFromTheSettingsRelativeToTheirFile)
{
    vqtest::TempDir dir("vq-downloads");
    std::ofstream(dir.path() / "VqServer.ini") << "[Server]\nDownloadsDir=stored\n";
    vqtest::RecordingReporter log;
    const utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                                    utils::ConfigurationManager::Role::Server);
    EXPECT_EQ(fs::weakly_canonical(agents::getDownloadsDirectory(configuration)),
              fs::weakly_canonical(dir.path() / "stored"));
    fs::create_directory(dir.path() / "stored");
    writeAged(dir.path() / "stored" / "2b7e1c40-0000-4000-8000-000000000009", seconds(4000));
    agents::DownloadModuleCleanerTask task(log, configuration, vqtest::realTime(), [] { return kNow; });
    task.body()();
    EXPECT_TRUE(fs::is_empty(dir.path() / "stored"));
}

}  // namespace

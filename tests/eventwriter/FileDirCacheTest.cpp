/*
 * Tests a cache that finds the ids of file and directory names in content refreshed by a periodic
 * task. One fixture lets the cache read a real database filled with events, the other scripts the
 * answers of the data source to reach failed updates and swaps under concurrent readers. Nothing
 * waits for a timer: constructing the cache adds its task to a fake scheduler, and runUpdate()
 * then calls the task's body directly. A test therefore builds the cache first, runs an update and
 * then looks names up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "db/access/FileDirRecords.h"
#include "eventwriter/DummyFileDirCache.h"
#include "eventwriter/FileDirCache.h"
#include "support/FakeFileDirCacheData.h"
#include "support/FakePeriodicScheduler.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace
{

// Puts the shipped data access behind the cache, so that the rows written by addEvents decide
// which names are the most used.
class FileDirCacheDb : public ::testing::Test
{
protected:
    // The settings text lands in the [Server] section, each setting on a line of its own. The
    // unnamed stream is closed at the end of its statement, before the file is read, and a second
    // call overwrites the first file.
    std::unique_ptr<utils::ConfigurationManager> configuration(const std::string& settings)
    {
        std::ofstream(m_dir / "VqServer.ini") << "[Server]\nAppDataDir=" << m_dir.path().string() << "\n" << settings;
        return std::make_unique<utils::ConfigurationManager>(data.log, m_dir / "VqServer.ini",
                                                             utils::ConfigurationManager::Role::Server);
    }

    // Events of one computer naming the file and directory rows; each id pair once per count.
    void addEvents(const std::vector<std::tuple<int, int, int>>& fileDirCounts)
    {
        for (const auto& [fileId, dirId, count] : fileDirCounts)
            for (int i = 0; i < count; ++i)
                data.query("INSERT INTO events (eventId, client, timestamp, opcode, dirId, fileId) VALUES (" +
                           std::to_string(++m_nextEvent) + ", 1, '2024-01-01', 1, " + std::to_string(dirId) + ", " +
                           std::to_string(fileId) + ")");
    }

    // The ASSERT leaves this helper, not the calling test: with no task or several the test is
    // marked as failed but goes on. body() returns the callable, and the second pair of
    // parentheses runs it.
    void runUpdate(vqtest::FakePeriodicScheduler& scheduler)
    {
        ASSERT_EQ(scheduler.tasks.size(), 1u);
        scheduler.tasks.front()->body()();
    }

    vqtest::ShippedDataAccess data{"filedir"};

private:
    vqtest::TempDir m_dir{"vq-filedir"};
    // Raised before use, so event ids start at 1 and stay unique over several addEvents calls in
    // one test.
    int m_nextEvent = 0;
};

TEST_F(FileDirCacheDb, LooksUpTheMostUsedNamesAfterItsFirstUpdate)
{
    data.query("INSERT INTO files (fileId, fileName) VALUES (1, 'cmd.exe'), (2, 'CMD.EXE'), (3, 'rare.dll')");
    // Four backslashes in the source are two in the SQL text and one in the stored name, which is
    // why the lookups below write two.
    data.query("INSERT INTO directories (dirId, dirName) VALUES (10, 'windows\\\\system32\\\\'), (11, 'tmp\\\\')");
    // File 1 is named by three events, file 2 by two and file 3 by one, so a size of 2 leaves out
    // file 3. Directory 10 gets 3 + 1 = 4 events and directory 11 gets 2, and both fit.
    addEvents({{1, 10, 3}, {2, 11, 2}, {3, 10, 1}});
    auto settings = configuration("FileDirCacheSize=2\nFileDirCacheUpdateInterval=90s\n");
    vqtest::FakePeriodicScheduler scheduler;
    eventwriter::FileDirCache cache(data.log, *settings, scheduler, vqtest::realTime(),
                                    da::supplyDataArea<da::IFileDirCacheData>(data));
    EXPECT_EQ(cache.cacheSize(), 2);
    ASSERT_EQ(scheduler.tasks.size(), 1u);
    EXPECT_STREQ(scheduler.tasks.front()->getName(), "FileDirCacheUpdater");
    EXPECT_EQ(scheduler.tasks.front()->interval(), utils::Ticks(90 * utils::kTicksPerSecond));
    // No first run of its own: the first update is due at once when the task is added, by the scheduler's clock.
    EXPECT_FALSE(scheduler.tasks.front()->firstRun().has_value());

    // Nothing is known before the first update.
    EXPECT_FALSE(cache.findFileId(u"cmd.exe").has_value());
    runUpdate(scheduler);
    EXPECT_EQ(cache.findFileId(u"cmd.exe"), 1);
    // Names differing only in case are different keys.
    EXPECT_EQ(cache.findFileId(u"CMD.EXE"), 2);
    // Only the two most used files.
    EXPECT_FALSE(cache.findFileId(u"rare.dll").has_value());
    EXPECT_EQ(cache.findDirectoryId(u"windows\\system32\\"), 10);
    EXPECT_EQ(cache.findDirectoryId(u"tmp\\"), 11);
    // A known file name is not found as a directory: the two kinds are looked up separately.
    EXPECT_FALSE(cache.findDirectoryId(u"cmd.exe").has_value());
    // The names handed out have their last-use date moved to today.
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM files WHERE lastUsed = UTC_DATE()"), "2\n");
}

TEST_F(FileDirCacheDb, SizeZeroAsksForNoRows)
{
    data.query("INSERT INTO files (fileId, fileName) VALUES (1, 'cmd.exe')");
    data.query("INSERT INTO directories (dirId, dirName) VALUES (10, 'bin/')");
    // Four events name this file and directory, so it is the size of 0 that keeps them out, not a
    // lack of use.
    addEvents({{1, 10, 4}});
    auto settings = configuration("FileDirCacheSize=0\n");
    vqtest::FakePeriodicScheduler scheduler;
    eventwriter::FileDirCache cache(data.log, *settings, scheduler, vqtest::realTime(),
                                    da::supplyDataArea<da::IFileDirCacheData>(data));
    runUpdate(scheduler);
    EXPECT_FALSE(cache.findFileId(u"cmd.exe").has_value());
    EXPECT_FALSE(cache.findDirectoryId(u"bin/").has_value());
}

// The cache's own behaviour over a fake of its area: what the database reads is left to the tests above.
class FileDirCacheOverArea : public ::testing::Test
{
protected:
    std::unique_ptr<utils::ConfigurationManager> configuration(const std::string& settings)
    {
        std::ofstream(m_dir / "VqServer.ini") << "[Server]\nAppDataDir=" << m_dir.path().string() << "\n" << settings;
        return std::make_unique<utils::ConfigurationManager>(log, m_dir / "VqServer.ini",
                                                             utils::ConfigurationManager::Role::Server);
    }

    // The returned object is built directly in the caller's variable, so it does not move after
    // its constructor has added the task. The lambda reads the fixture's member at the time of the
    // call; the fixture outlives the cache, which is a local of the test.
    eventwriter::FileDirCache cache(const utils::ConfigurationManager& settings)
    {
        return eventwriter::FileDirCache(log, settings, scheduler, vqtest::realTime(), [this] { return names; });
    }

    // Sets what the fake returns to an update, so it has to be called before the runUpdate() that
    // should see it.
    void answer(std::vector<da::FileInfo> files, std::vector<da::DirectoryInfo> directories)
    {
        names->script.answer("getMostPopularFilesAndDirectories",
                             da::PopularFilesAndDirectories{std::move(files), std::move(directories)});
    }

    void runUpdate()
    {
        ASSERT_EQ(scheduler.tasks.size(), 1u);
        // Runs on the calling thread, so the new content is in place when this returns.
        scheduler.tasks.front()->body()();
    }

    vqtest::RecordingReporter log;
    vqtest::FakePeriodicScheduler scheduler;
    // Shared with the cache: changing the script later in a test also affects a cache that is
    // built already.
    std::shared_ptr<vqtest::FakeFileDirCacheData> names = std::make_shared<vqtest::FakeFileDirCacheData>();

private:
    vqtest::TempDir m_dir{"vq-filedir-area"};
};

TEST_F(FileDirCacheOverArea, AFailedUpdateKeepsTheEarlierContentAndLogsOneError)
{
    auto settings = configuration("");
    eventwriter::FileDirCache filled = cache(*settings);
    // With no settings given, the defaults apply: 100 names and an update every four hours.
    EXPECT_EQ(filled.cacheSize(), 100);
    EXPECT_EQ(scheduler.tasks.front()->interval(), utils::Ticks(4 * utils::kTicksPerHour));
    answer({{u"cmd.exe", 1}}, {{u"bin/", 10}});
    runUpdate();
    ASSERT_EQ(filled.findFileId(u"cmd.exe"), 1);

    names->script.refuse("getMostPopularFilesAndDirectories");
    const auto linesBefore = log.lines();
    // Lines of level 2 are counted before and after the refused update, so that errors logged
    // earlier do not matter.
    const auto errorsBefore =
        std::count_if(linesBefore.begin(), linesBefore.end(), [](const auto& line) { return line.first == 2; });
    runUpdate();
    const auto lines = log.lines();
    const auto errorsAfter =
        std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.first == 2; });
    EXPECT_EQ(errorsAfter - errorsBefore, 1);
    EXPECT_EQ(filled.findFileId(u"cmd.exe"), 1);
    EXPECT_EQ(filled.findDirectoryId(u"bin/"), 10);
}

TEST_F(FileDirCacheOverArea, DestroyingTheCacheRemovesItsTask)
{
    // An interval that cannot be read as a duration gives way to the default.
    auto settings = configuration("FileDirCacheUpdateInterval=not-a-duration\n");
    {
        // The inner block ends the cache's life while the scheduler lives on, so its lists can be
        // checked afterwards.
        eventwriter::FileDirCache removed = cache(*settings);
        EXPECT_EQ(scheduler.tasks.front()->interval(), eventwriter::FileDirCache::kDefaultUpdateInterval);
    }
    EXPECT_TRUE(scheduler.tasks.empty());
    ASSERT_EQ(scheduler.removed.size(), 1u);
    EXPECT_EQ(scheduler.removed.front(), "FileDirCacheUpdater");
}

TEST_F(FileDirCacheOverArea, ReadersSeeOneGenerationOrTheOtherWhileUpdatesSwapThem)
{
    auto settings = configuration("FileDirCacheSize=1\n");
    eventwriter::FileDirCache swapped = cache(*settings);
    answer({{u"a.exe", 1}}, {{u"x/", 10}});
    runUpdate();
    // A fatal check belongs before the threads start: leaving the test with unjoined threads would
    // terminate the program.
    ASSERT_EQ(swapped.findFileId(u"a.exe"), 1);

    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!done)
            {
                // The two lookups are separate, and an update may fall between them. Finding both
                // names, or neither, is therefore allowed, and just a wrong id counts as an error.
                const auto a = swapped.findFileId(u"a.exe");
                const auto b = swapped.findFileId(u"b.exe");
                // Each lookup sees one whole generation: a name is either absent or has its own id.
                if ((a && *a != 1) || (b && *b != 2))
                    ++wrong;
            }
        });
    // The rounds run from 0 to 5 and the last one is odd, so a.exe is the name left at the end.
    for (int round = 0; round < 6; ++round)
    {
        // b.exe takes the lead, then a.exe again: each update swaps in the other single name.
        if (round % 2 == 0)
            answer({{u"b.exe", 2}}, {{u"x/", 10}});
        else
            answer({{u"a.exe", 1}}, {{u"x/", 10}});
        runUpdate();
    }
    // The readers loop until this is set, so the joins below would not return without it.
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(swapped.findFileId(u"a.exe"), 1);
    EXPECT_FALSE(swapped.findFileId(u"b.exe").has_value());
}

TEST_F(FileDirCacheOverArea, ABatchKeepsTheContentItTookWhileAnUpdateSwapsInTheNext)
{
    auto settings = configuration("");
    eventwriter::FileDirCache swapped = cache(*settings);
    // Before the first update names() already hands out usable content without entries. The shared
    // pointer keeps that content alive and unchanged after the cache has moved on to the next.
    const std::shared_ptr<const eventwriter::IFileDirCache::Names> empty = swapped.names();
    answer({{u"a.exe", 1}}, {{u"x/", 10}});
    runUpdate();
    const std::shared_ptr<const eventwriter::IFileDirCache::Names> first = swapped.names();
    answer({{u"b.exe", 2}}, {{u"y/", 20}});
    runUpdate();

    EXPECT_FALSE(empty->findFileId(u"a.exe").has_value());
    EXPECT_EQ(first->findFileId(u"a.exe"), 1);
    EXPECT_EQ(first->findDirectoryId(u"x/"), 10);
    EXPECT_FALSE(first->findFileId(u"b.exe").has_value());
    // The cache itself, and what it hands out now, answer with the latest content.
    EXPECT_EQ(swapped.findFileId(u"b.exe"), 2);
    EXPECT_FALSE(swapped.findFileId(u"a.exe").has_value());
    EXPECT_EQ(swapped.names()->findDirectoryId(u"y/"), 20);
    EXPECT_FALSE(swapped.names()->findDirectoryId(u"x/").has_value());
}

TEST(DummyFileDirCache, NeverKnowsAName)
{
    eventwriter::DummyFileDirCache cache;
    EXPECT_FALSE(cache.findFileId(u"cmd.exe").has_value());
    // Even the empty directory name has no id here.
    EXPECT_FALSE(cache.findDirectoryId(u"").has_value());
}

}  // namespace

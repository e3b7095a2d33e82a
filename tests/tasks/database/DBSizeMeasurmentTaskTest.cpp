#include <gtest/gtest.h>

#include <filesystem>

#include "tasks/database/DBSizeMeasurmentTask.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

using SizeMeasurement = taskstest::TaskTest;

std::string mib(std::uint64_t bytes)
{
    return std::to_string(bytes >> 20);
}

TEST_F(SizeMeasurement, RecordsSizesAndVolumesInWholeMiB)
{
    settings("[Server]\nDBSizeMeasurmentTaskInterval=3h\n");
    tasks::DBSizeMeasurmentTask task(
        log, [&] { return factory.create(); }, *configuration, clock);
    EXPECT_EQ(task.interval(), utils::Ticks(3 * utils::kTicksPerHour));
    EXPECT_EQ(task.firstRun(), clock.now());
    task.task();

    auto data = factory.create();
    const std::optional<da::DbDirectoryPaths> local = data->getLocalDbTempDirPath();
    ASSERT_TRUE(local) << "the test database runs on this machine";
    const da::DbDirectoryPaths& paths = *local;
    EXPECT_TRUE(log.contains("Database path: " + paths.datadir.string()));
    EXPECT_TRUE(log.contains("Database temp path: " + paths.tmpdir.string()));
    const auto dataVolume = std::filesystem::space(paths.datadir);
    const auto tempVolume = std::filesystem::space(paths.tmpdir);
    const auto temp = data->getDbTempDataSize();

    std::string expected = "10\n11\n12\n13\n" + std::string(temp ? "14\n" : "") + "15\n";
    EXPECT_EQ(query("SELECT type FROM server_performance_statistics ORDER BY type"), expected);
    EXPECT_EQ(query("SELECT value FROM server_performance_statistics WHERE type = 12"),
              mib(dataVolume.capacity) + "\n");
    EXPECT_EQ(query("SELECT value FROM server_performance_statistics WHERE type = 15"),
              mib(tempVolume.capacity) + "\n");
    // The data size belongs to the whole server, where other suites create and drop databases at the same time, so
    // only its unit and its bounds can be checked: whole MiB of data that fits on the data volume.
    const auto recordedData = std::stoull(query("SELECT value FROM server_performance_statistics WHERE type = 13"));
    EXPECT_GT(recordedData, 0u);
    EXPECT_LE(recordedData, dataVolume.capacity >> 20);
    if (!temp)
    {
        EXPECT_TRUE(log.contains("Unable to get temp database size"));
    }
    // Free space moves with every write, so it is only checked against the capacity.
    const auto free = std::stoull(query("SELECT value FROM server_performance_statistics WHERE type = 10"));
    EXPECT_LE(free, dataVolume.capacity >> 20);
}

TEST_F(SizeMeasurement, ADatabaseErrorEndsTheRunAndKeepsWhatWasRecorded)
{
    int calls = 0;
    tasks::DBSizeMeasurmentTask task(
        log,
        [&]() -> std::shared_ptr<da::IDataAccess> {
            // The data size is recorded; then the statistics table goes.
            if (++calls == 3)
                query("RENAME TABLE server_performance_statistics TO sps_away");
            return factory.create();
        },
        *configuration, clock);
    task.task();
    query("RENAME TABLE sps_away TO server_performance_statistics");
    EXPECT_TRUE(log.contains("Failed retrieving temp database size. "));
    EXPECT_EQ(query("SELECT type FROM server_performance_statistics"), "13\n");
}

}  // namespace

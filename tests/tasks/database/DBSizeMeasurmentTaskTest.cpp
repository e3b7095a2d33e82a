/*
 * Runs the database size task in two ways: against a test database, where the rows of
 * server_performance_statistics are read back with SQL, and over fakes that hand it scripted sizes
 * and record what it stores. The fakes make exact figures, their order and the stop after a
 * refused write checkable, which a server shared with other suites does not allow. Test and task
 * share the same fake objects, so answers can be changed and figures cleared between two runs of
 * one task.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "db/access/DataAreas.h"
#include "db/access/IDatabaseServerData.h"
#include "db/manager/DatabaseUnavailableException.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FakePerformanceStatsData.h"
#include "tasks/database/DBSizeMeasurmentTask.h"
#include "tests/tasks/database/AreaTaskFixture.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

using SizeMeasurement = taskstest::TaskTest;

// Shifting by 20 divides by 1048576 and drops the remainder, the rounding the stored figures must
// have.
std::string mib(std::uint64_t bytes)
{
    return std::to_string(bytes >> 20);
}

// The expected capacities are read from the file system by the test itself, in the directories the
// database reports, so the database has to run on the same machine.
TEST_F(SizeMeasurement, RecordsSizesAndVolumesInWholeMiB)
{
    // Written before the task is built, because the interval is checked right after construction.
    settings("[Server]\nDBSizeMeasurmentTaskInterval=3h\n");
    tasks::DBSizeMeasurmentTask task(
        log, da::supplyDataAreas<da::IDatabaseServerData, da::IPerformanceStatsData>(factory), *configuration, clock);
    EXPECT_EQ(task.interval(), utils::Ticks(3 * utils::kTicksPerHour));
    EXPECT_EQ(task.firstRun(), clock.now());
    task.task();

    auto data = factory.create();
    const std::optional<da::DbDirectoryPaths> local = data.area<da::IDatabaseServerData>()->getLocalDbTempDirPath();
    // Fatal, because dereferencing an empty optional on the next line would be undefined.
    ASSERT_TRUE(local) << "the test database runs on this machine";
    const da::DbDirectoryPaths& paths = *local;
    EXPECT_TRUE(log.contains("Database path: " + paths.datadir.string()));
    EXPECT_TRUE(log.contains("Database temp path: " + paths.tmpdir.string()));
    const auto dataVolume = std::filesystem::space(paths.datadir);
    const auto tempVolume = std::filesystem::space(paths.tmpdir);
    const auto temp = data.area<da::IDatabaseServerData>()->getDbTempDataSize();

    // The temporary size may be missing, so the row of type 14 is expected only if the server
    // answers the same question here.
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
    // The same shift on both sides keeps their order, so a size that fits in bytes also fits in
    // MiB.
    EXPECT_LE(recordedData, dataVolume.capacity >> 20);
    if (!temp)
    {
        EXPECT_TRUE(log.contains("Unable to get temp database size"));
    }
    // Free space moves with every write, so it is only checked against the capacity.
    const auto free = std::stoull(query("SELECT value FROM server_performance_statistics WHERE type = 10"));
    EXPECT_LE(free, dataVolume.capacity >> 20);
}

// The figures as the statistics take them; the first ones are stored, and from the failing one on the
// database refuses them.
class RecordedFigures : public vqtest::FakePerformanceStatsData
{
public:
    // The number of figures kept decides the failure: with failAt 1 the first call stores and the
    // second throws. A refused figure is not added, so further calls throw too until the list is
    // cleared or the limit changed.
    void addStat(std::uint64_t value, da::EMeasurmentType type) override
    {
        if (figures.size() == failAt)
            throw dbc::DatabaseUnavailableException("the statistics refused by the test");
        figures.emplace_back(type, value);
    }

    // Type first and value second, the reverse of the parameters of addStat.
    std::vector<std::pair<da::EMeasurmentType, std::uint64_t>> figures;
    // The largest size_t, which the list does not reach, so nothing is refused unless a test
    // lowers it.
    std::size_t failAt = SIZE_MAX;
};

class SizeMeasurementOverAreas : public taskstest::AreaTaskTest
{
protected:
    void SetUp() override
    {
        // Has to run first: it creates the configuration that makeTask dereferences.
        AreaTaskTest::SetUp();
        // 5 MiB and 100 bytes: rounding up would give 6 where 5 is expected.
        server->script.answer("getDbDataSize", std::int64_t{(5 << 20) + 100});
        // One byte short of 3 MiB: rounding to the nearest would give 3 where 2 is expected.
        server->script.answer("getDbTempDataSize", std::optional<std::int64_t>((3 << 20) - 1));
        // One directory serves as data and temporary directory, so a single space() call gives the
        // capacity expected for types 12 and 15.
        server->script.answer("getLocalDbTempDirPath",
                              std::optional<da::DbDirectoryPaths>(da::DbDirectoryPaths{dir.path(), dir.path()}));
    }

    tasks::DBSizeMeasurmentTask makeTask()
    {
        // The supplier reads the members through this when it is called, so the fixture must
        // outlive the task.
        return tasks::DBSizeMeasurmentTask(
            log,
            [this] {
                return std::tuple<std::shared_ptr<da::IDatabaseServerData>, std::shared_ptr<da::IPerformanceStatsData>>{
                    server, figures};
            },
            *configuration, clock);
    }

    std::shared_ptr<vqtest::FakeDatabaseServerData> server = std::make_shared<vqtest::FakeDatabaseServerData>();
    std::shared_ptr<RecordedFigures> figures = std::make_shared<RecordedFigures>();
};

// Sizes go in whole MiB, rounded down, in the order they are measured; a server that tells no directories
// and no temporary size gives the data size alone.
TEST_F(SizeMeasurementOverAreas, FiguresInWholeMiBForWhatTheServerTells)
{
    tasks::DBSizeMeasurmentTask task = makeTask();
    task.task();
    const auto volume = std::filesystem::space(dir.path());
    // Fatal, since the lines below index the list up to 5.
    ASSERT_EQ(figures->figures.size(), 6u);
    EXPECT_EQ(figures->figures[0], std::make_pair(13, std::uint64_t{5}));
    EXPECT_EQ(figures->figures[1], std::make_pair(12, std::uint64_t{volume.capacity >> 20}));
    EXPECT_EQ(figures->figures[2].first, 10);
    EXPECT_EQ(figures->figures[3], std::make_pair(15, std::uint64_t{volume.capacity >> 20}));
    EXPECT_EQ(figures->figures[4].first, 11);
    EXPECT_EQ(figures->figures[5], std::make_pair(14, std::uint64_t{2}));

    // Changed under the same task: its second run has to ask the server again and not reuse the
    // first answers.
    server->script.answer("getLocalDbTempDirPath", std::optional<da::DbDirectoryPaths>());
    server->script.answer("getDbTempDataSize", std::optional<std::int64_t>());
    figures->figures.clear();
    task.task();
    EXPECT_EQ(figures->figures, (std::vector<std::pair<da::EMeasurmentType, std::uint64_t>>{{13, 5}}));
    EXPECT_TRUE(log.contains("Unable to get temp database size"));
}

TEST_F(SizeMeasurementOverAreas, ADatabaseErrorEndsTheRunAndKeepsWhatWasRecorded)
{
    // The data size is accepted; the next figure in order, the capacity of the data volume, is
    // refused.
    figures->failAt = 1;
    tasks::DBSizeMeasurmentTask task = makeTask();
    EXPECT_NO_THROW(task.task());
    EXPECT_TRUE(log.contains("Failed retrieving temp database size. "));
    EXPECT_EQ(figures->figures, (std::vector<std::pair<da::EMeasurmentType, std::uint64_t>>{{13, 5}}));
    // The temporary size is the last figure of a full run, so a count of 0 shows that the run
    // ended before it.
    EXPECT_EQ(server->script.count("getDbTempDataSize"), 0u) << "nothing is measured after the error";
}

}  // namespace

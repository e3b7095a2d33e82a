// The incident auto-closing task over a fake of the incidents area: the incidents the database marks as due are
// closed by the server itself, one line each. Which incidents the statement picks and what a change of status
// stores is tested with the area (DataAccessConsoleIncidentsTest); the diagnostic task purge has its own test.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/scheduler/PeriodicTask.h"
#include "support/FakeIncidentsData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/maintenance/MaintenanceTasks.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace maintenance_tasks_test
{

// 2026-12-16 10:00 UTC.
constexpr std::int64_t kNow = 1'797'415'200LL * utils::kTicksPerSecond;

// The incidents area: the due incidents as scripted, every change of status kept with its arguments.
class Incidents : public vqtest::FakeIncidentsData
{
public:
    // incident, status, reason, staff flag, whether an actor was named
    using Change = std::tuple<int, std::int32_t, std::optional<std::int32_t>, bool, bool>;

    bool updateIncidentStatus(int incidentId, std::int32_t status, const std::optional<std::int32_t>& reason,
                              bool staffFlag, const da::AuditActor* actor) override
    {
        changes.emplace_back(incidentId, status, reason, staffFlag, actor != nullptr);
        return FakeIncidentsData::updateIncidentStatus(incidentId, status, reason, staffFlag, actor);
    }

    std::vector<Change> changes;
};

class MaintenanceTasksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ofstream(dir.path() / "VqServer.ini") << "";
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    vqtest::TempDir dir{"vq-maint"};
    vqtest::RecordingReporter log{Debug};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks(kNow))};
};

TEST_F(MaintenanceTasksTest, DueIncidentsAreClosedOneLineEachWithoutAuditRecords)
{
    const auto incidents = std::make_shared<Incidents>();
    incidents->script.answer("getIncidentsToAutoClose", std::vector<int>{11, 12});
    incidents->script.answer("updateIncidentStatus", true);
    auto task = tasks::makeIncidentAutoClosingTask(
        log, [incidents] { return std::shared_ptr<da::IIncidentsData>(incidents); }, *configuration, clock);
    EXPECT_STREQ(task->getName(), "IncidentAutoClosingTask");
    EXPECT_EQ(task->interval(), utils::Ticks(36'000'000'000));
    task->body()();

    // Closed (4) as cancelled (0), by nobody: the server's own closing writes no audit record.
    EXPECT_EQ(incidents->changes, (std::vector<Incidents::Change>{{11, 4, 0, false, false}, {12, 4, 0, false, false}}));
    EXPECT_TRUE(log.contains("Automatically closing incident with id 11"));
    EXPECT_TRUE(log.contains("Automatically closing incident with id 12"));
    EXPECT_FALSE(log.contains("Automatically closing incident with id 15"));
}

}  // namespace maintenance_tasks_test

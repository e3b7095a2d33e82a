/*
 * Manages the diagnostic tasks that collect data for rules. insertNewDiagnosticTask comes first,
 * because linking, stopping, reading and purging all take the id it returns.
 * getDiagnosticTasksToPurge goes the other way and finds ids by a cut-off time.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IDiagnosticTasksData.h"

namespace da
{

// IDiagnosticTasksData on the calling thread's connection of the shared core.
class DiagnosticTasksDataAccess : public virtual DataAccessArea, public virtual IDiagnosticTasksData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so a class derived from this one has to initialise it with
    // the core itself.
    explicit DiagnosticTasksDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<int> getDiagnosticTasksToPurge(const time_point& since) override;
    void removeDiagnosticTaskFromRule(int taskId) override;
    void purgeDiagnosticTaskData(int taskId) override;
    int insertNewDiagnosticTask(const boost::uuids::uuid& analysisUuid) override;
    void updateRuleDiagnosticTaskId(int ruleId, int taskId) override;
    void disableDiagnosticTask(int taskId) override;
    std::optional<int> getRuleAssociatedToDiagnosticTask(int taskId) override;
    std::int32_t getDiagnosticTaskNumberOfStoredDetections(int taskId) override;
    std::optional<std::string> getDiagnosticReportContent(int taskId) override;
    std::optional<boost::uuids::uuid> getDiagnosticTaskAnalysisUuid(int taskId) override;
};

}  // namespace da

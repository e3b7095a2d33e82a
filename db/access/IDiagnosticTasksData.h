#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"

namespace da
{

// The rules' diagnostic tasks. The calling rules are those of DataAreas.
class IDiagnosticTasksData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IDiagnosticTasksData() = default;

    // The ids of the diagnostic tasks last updated before the time.
    virtual std::vector<int> getDiagnosticTasksToPurge(const time_point& since) = 0;
    virtual void removeDiagnosticTaskFromRule(int taskId) = 0;
    virtual void purgeDiagnosticTaskData(int taskId) = 0;
    // A new active task with the analysis UUID (the nil UUID is stored as none); returns its id. Throws
    // utils::DomainError (Internal) when the database does not tell the id it gave.
    virtual int insertNewDiagnosticTask(const boost::uuids::uuid& analysisUuid) = 0;
    // Links the task to the rule, which gets a new rules revision.
    virtual void updateRuleDiagnosticTaskId(int ruleId, int taskId) = 0;
    // The task stops collecting; its rule gets a new rules revision.
    virtual void disableDiagnosticTask(int taskId) = 0;
    // The rule the task is linked to; empty when it has none.
    virtual std::optional<int> getRuleAssociatedToDiagnosticTask(int taskId) = 0;
    // The detections stored for the task; 0 when there are none.
    virtual std::int32_t getDiagnosticTaskNumberOfStoredDetections(int taskId) = 0;
    // The stored report text; empty when there is none.
    virtual std::optional<std::string> getDiagnosticReportContent(int taskId) = 0;
    // The task's analysis UUID (nil when none was stored); empty for an unknown task.
    virtual std::optional<boost::uuids::uuid> getDiagnosticTaskAnalysisUuid(int taskId) = 0;
};

}  // namespace da

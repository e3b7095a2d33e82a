#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"

namespace da
{

// The rules' diagnostic tasks. The calling rules are those of IDataAccess.
class IDiagnosticTasksData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IDiagnosticTasksData() = default;

    // Appends the ids of the diagnostic tasks last updated before the time.
    virtual bool getDiagnosticTasksToPurge(const time_point& since, std::vector<int>* ids) = 0;
    virtual bool removeDiagnosticTaskFromRule(int taskId) = 0;
    virtual bool purgeDiagnosticTaskData(int taskId) = 0;
    // A new active task with the analysis UUID (the nil UUID is stored as none); taskId receives its id.
    virtual bool insertNewDiagnosticTask(const boost::uuids::uuid& analysisUuid, int* taskId) = 0;
    // Links the task to the rule, which gets a new rules revision.
    virtual bool updateRuleDiagnosticTaskId(int ruleId, int taskId) = 0;
    // The task stops collecting; its rule gets a new rules revision.
    virtual bool disableDiagnosticTask(int taskId) = 0;
    // The rule the task is linked to; false, ruleId untouched, when it has none.
    virtual bool getRuleAssociatedToDiagnosticTask(int taskId, int* ruleId) = 0;
    // The detections stored for the task; count untouched when there are none.
    virtual bool getDiagnosticTaskNumberOfStoredDetections(int taskId, std::int32_t* count) = 0;
    // The stored report text; false, text untouched, when there is none.
    virtual bool getDiagnosticReportContent(int taskId, std::string* report) = 0;
    // The task's analysis UUID (nil when none was stored); false, uuid untouched, for an unknown task.
    virtual bool getDiagnosticTaskAnalysisUuid(int taskId, boost::uuids::uuid* uuid) = 0;
};

}  // namespace da

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/AuditActor.h"
#include "db/access/ReevaluatedRuleInfo.h"

namespace da
{
struct BackgroundTaskInfo;
enum class BackgroundTaskState : std::int32_t;
}  // namespace da

namespace groups
{
class INode;
}  // namespace groups

namespace da
{

// The users' background tasks. The calling rules are those of DataAreas.
class IBackgroundTasksData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IBackgroundTasksData() = default;

    // Users' background tasks. A task's row keeps its kind, state and progress; a removed task's row
    // stays, marked Removed.
    // Stores a new task in the access group (CREATED for the actor) and returns its id. The comment, when
    // there is one, is added to the task afterwards. Empty when the task could not be stored with its audit
    // record (or its comment): the task is then not to be started.
    virtual std::optional<std::int32_t> newBackgroundTask(const BackgroundTaskInfo& info, const AuditActor* actor,
                                                          std::int32_t accessGroupId) = 0;
    // The task with the fields of its kind; empty for an unknown id. ruleFilter leaves out the rules that
    // were deleted since the task was made.
    virtual std::unique_ptr<BackgroundTaskInfo> getBackgroundTask(std::int32_t taskId, bool ruleFilter) = 0;
    // Writes the progress fields of the task's kind.
    virtual void updateBackgroundTaskProgress(const BackgroundTaskInfo& info) = 0;
    // STATECHANGED for the actor, the new state as second id. The audited writes here answer false when their
    // audit records could not be stored, and then leave the task as it was.
    virtual bool setBackgroundTaskState(std::int32_t taskId, BackgroundTaskState state, const AuditActor* actor) = 0;
    // Prepares a task to run again: clearResults drops a search task's results, renewAccess also rebuilds its
    // computer access. False for an unknown id.
    virtual bool resumeBackgroundTask(std::int32_t taskId, const AuditActor* actor, bool clearResults,
                                      bool renewAccess) = 0;
    // Drops what the task produced and marks its row Removed (DELETED for the actor); false for an unknown id.
    virtual bool deleteBackgroundTask(std::int32_t taskId, const AuditActor* actor) = 0;
    // Every stored task with its common fields only, in id order.
    virtual std::vector<std::unique_ptr<BackgroundTaskInfo>> getBackgroundTasks() = 0;
    virtual bool renameBackgroundTask(std::int32_t taskId, const std::string& name, const AuditActor* actor) = 0;
    // The resolve-exclusions task's cache of detections to re-evaluate. Caches the open detections of the
    // rule raised on the targets or anywhere below them, each with the rule's AND flag; a detection already
    // cached for the task stays once.
    virtual void cacheRuleDetectionsToReevaluate(std::int32_t taskId, bool ruleFlag, std::int32_t ruleId,
                                                 const std::vector<std::shared_ptr<groups::INode>>& targetGroups) = 0;
    // The cached detections of the rules from fromRuleId on, by rule.
    virtual std::map<std::int32_t, ReevaluatedRuleInfo> fetchRuleDetectionsToReevaluate(std::int32_t taskId,
                                                                                        std::int32_t fromRuleId) = 0;
    virtual void cleanRuleDetectionsCache(std::int32_t taskId) = 0;
    // The newest task that resolves the exclusion and was not removed; empty when none.
    virtual std::optional<std::int32_t> getResolveExclusionsTaskByExclusionId(std::int32_t exclusionId) = 0;
    // Notes on the alarms which task resolved them.
    virtual void setResolveTaskIdForAlarms(std::int32_t taskId, const std::vector<std::int32_t>& alarmIds) = 0;
};

}  // namespace da

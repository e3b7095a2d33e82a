/*
 * Declares the data access area that creates, reads, updates, renames, resumes and deletes
 * background tasks, keeps a per-task cache of rule detections to reevaluate, and ties alarms to a
 * resolve task. The operations share the core handed to the constructor, and a task is addressed
 * by its integer id throughout. The methods that report an outcome do so through a bool, an
 * optional or a pointer, so callers have to check the result.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IBackgroundTasksData.h"

namespace da
{

// IBackgroundTasksData on the calling thread's connection of the shared core.
class BackgroundTasksDataAccess : public virtual DataAccessArea, public virtual IBackgroundTasksData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so the most derived class constructs it. A class that
    // inherits from this one must initialise DataAccessArea itself, because the initialiser here
    // is then ignored.
    explicit BackgroundTasksDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<std::int32_t> newBackgroundTask(const da::BackgroundTaskInfo& info, const da::AuditActor* actor,
                                                  std::int32_t accessGroupId) override;
    // The caller owns the returned task.
    std::unique_ptr<da::BackgroundTaskInfo> getBackgroundTask(std::int32_t taskId, bool ruleFilter) override;
    void updateBackgroundTaskProgress(const da::BackgroundTaskInfo& info) override;
    bool setBackgroundTaskState(std::int32_t taskId, da::BackgroundTaskState state,
                                const da::AuditActor* actor) override;
    bool resumeBackgroundTask(std::int32_t taskId, const da::AuditActor* actor, bool clearResults,
                              bool renewAccess) override;
    bool deleteBackgroundTask(std::int32_t taskId, const da::AuditActor* actor) override;
    std::vector<std::unique_ptr<da::BackgroundTaskInfo>> getBackgroundTasks() override;
    bool renameBackgroundTask(std::int32_t taskId, const std::string& name, const da::AuditActor* actor) override;
    void cacheRuleDetectionsToReevaluate(std::int32_t taskId, bool ruleFlag, std::int32_t ruleId,
                                         const std::vector<std::shared_ptr<groups::INode>>& targetGroups) override;
    // The map iterates in ascending key order.
    std::map<std::int32_t, da::ReevaluatedRuleInfo> fetchRuleDetectionsToReevaluate(std::int32_t taskId,
                                                                                    std::int32_t fromRuleId) override;
    void cleanRuleDetectionsCache(std::int32_t taskId) override;
    std::optional<std::int32_t> getResolveExclusionsTaskByExclusionId(std::int32_t exclusionId) override;
    void setResolveTaskIdForAlarms(std::int32_t taskId, const std::vector<std::int32_t>& alarmIds) override;
};

}  // namespace da

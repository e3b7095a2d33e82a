#pragma once

#include "common/vocabulary/tasks/TaskVocabulary.h"
#include "db/access/BackgroundTaskInfo.h"
#include "db/access/IBackgroundTasksData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeBackgroundTasksData : public da::IBackgroundTasksData
{
public:
    std::optional<std::int32_t> newBackgroundTask(const da::BackgroundTaskInfo&, const da::AuditActor*,
                                                  std::int32_t) override
    {
        return script.call<std::optional<std::int32_t>>("newBackgroundTask");
    }
    std::unique_ptr<da::BackgroundTaskInfo> getBackgroundTask(std::int32_t, bool) override
    {
        return script.call<std::unique_ptr<da::BackgroundTaskInfo>>("getBackgroundTask");
    }
    void updateBackgroundTaskProgress(const da::BackgroundTaskInfo&) override
    {
        return script.call<void>("updateBackgroundTaskProgress");
    }
    bool setBackgroundTaskState(std::int32_t, da::BackgroundTaskState, const da::AuditActor*) override
    {
        return script.call<bool>("setBackgroundTaskState");
    }
    bool resumeBackgroundTask(std::int32_t, const da::AuditActor*, bool, bool) override
    {
        return script.call<bool>("resumeBackgroundTask");
    }
    bool deleteBackgroundTask(std::int32_t, const da::AuditActor*) override
    {
        return script.call<bool>("deleteBackgroundTask");
    }
    std::vector<std::unique_ptr<da::BackgroundTaskInfo>> getBackgroundTasks() override
    {
        // A list of unique pointers cannot be a scripted answer (an answer is copied out): it is always empty.
        script.call<void>("getBackgroundTasks");
        return {};
    }
    bool renameBackgroundTask(std::int32_t, const std::string&, const da::AuditActor*) override
    {
        return script.call<bool>("renameBackgroundTask");
    }
    void cacheRuleDetectionsToReevaluate(std::int32_t, bool, std::int32_t,
                                         const std::vector<std::shared_ptr<groups::INode>>&) override
    {
        return script.call<void>("cacheRuleDetectionsToReevaluate");
    }
    std::map<std::int32_t, da::ReevaluatedRuleInfo> fetchRuleDetectionsToReevaluate(std::int32_t, std::int32_t) override
    {
        return script.call<std::map<std::int32_t, da::ReevaluatedRuleInfo>>("fetchRuleDetectionsToReevaluate");
    }
    void cleanRuleDetectionsCache(std::int32_t) override { return script.call<void>("cleanRuleDetectionsCache"); }
    std::optional<std::int32_t> getResolveExclusionsTaskByExclusionId(std::int32_t) override
    {
        return script.call<std::optional<std::int32_t>>("getResolveExclusionsTaskByExclusionId");
    }
    void setResolveTaskIdForAlarms(std::int32_t, const std::vector<std::int32_t>&) override
    {
        return script.call<void>("setResolveTaskIdForAlarms");
    }

    FakeDataScript script;
};

}  // namespace vqtest

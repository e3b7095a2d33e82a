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
    bool newBackgroundTask(const da::BackgroundTaskInfo&, std::int32_t*, const da::AuditActor*, std::int32_t) override
    {
        return script.call<bool>("newBackgroundTask");
    }
    std::unique_ptr<da::BackgroundTaskInfo> getBackgroundTask(std::int32_t, bool) override
    {
        return script.call<std::unique_ptr<da::BackgroundTaskInfo>>("getBackgroundTask");
    }
    bool updateBackgroundTaskProgress(const da::BackgroundTaskInfo&) override
    {
        return script.call<bool>("updateBackgroundTaskProgress");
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
    bool getBackgroundTasks(std::vector<std::unique_ptr<da::BackgroundTaskInfo>>*) override
    {
        return script.call<bool>("getBackgroundTasks");
    }
    bool renameBackgroundTask(std::int32_t, const std::string&, const da::AuditActor*) override
    {
        return script.call<bool>("renameBackgroundTask");
    }
    bool cacheRuleDetectionsToReevaluate(std::int32_t, bool, std::int32_t,
                                         const std::vector<std::shared_ptr<groups::INode>>&) override
    {
        return script.call<bool>("cacheRuleDetectionsToReevaluate");
    }
    bool fetchRuleDetectionsToReevaluate(std::int32_t, std::int32_t,
                                         std::map<std::int32_t, da::ReevaluatedRuleInfo>*) override
    {
        return script.call<bool>("fetchRuleDetectionsToReevaluate");
    }
    bool cleanRuleDetectionsCache(std::int32_t) override { return script.call<bool>("cleanRuleDetectionsCache"); }
    bool getResolveExclusionsTaskByExclusionId(std::int32_t, std::int32_t*) override
    {
        return script.call<bool>("getResolveExclusionsTaskByExclusionId");
    }
    bool setResolveTaskIdForAlarms(std::int32_t, const std::vector<std::int32_t>&) override
    {
        return script.call<bool>("setResolveTaskIdForAlarms");
    }

    FakeDataScript script;
};

}  // namespace vqtest

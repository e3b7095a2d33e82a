#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "common/threadpool/SimpleTasksQueue.h"
#include "common/threadpool/TaggedThreadPoolTask.h"
#include "common/threadpool/ThreadPool.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerCapabilityTranslator.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/IRulesReloadTarget.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;

namespace da
{
class IAlarmFloodData;
}
namespace utils
{
class ITimeSource;
}

namespace web
{

// The "Server Pool" of the application, on which rule reloads may run.
using ServerTaskPool = utils::ThreadPool<int, utils::TaggedThreadPoolTask<int>, utils::SimpleTasksQueue>;

// The part of the handlers that change rules or exclusions: making a change take effect in the running
// rule engine, and describing the background task that resolves the detections an exclusion matches.
class HandlerCapabilityRuleHelper
{
public:
    struct Settings
    {
        // Server.AsyncRulesReload: the engine and flood prevention reload on the Server Pool, and the
        // request does not wait for them.
        bool asyncReload = false;
    };

    // Flood prevention reads its exclusions after each reload; the users give a task's author name.
    using Data = HandlerData<da::IAlarmFloodData>;

    HandlerCapabilityRuleHelper(Data data, const HandlerCapabilityTranslator& translator, IReporting& reporting,
                                IRulesReloadTarget& rules, ServerTaskPool& serverPool, const utils::ITimeSource& time,
                                Settings settings)
        : m_data(std::move(data)),
          m_translator(translator),
          m_reporting(reporting),
          m_rules(rules),
          m_serverPool(serverPool),
          m_time(time),
          m_settings(settings)
    {
    }

    // Targets first when asked (always on this thread), then the engine mark and the flood-prevention
    // refresh, on this thread or queued on the Server Pool. Failures are not reported back: the next
    // reload reads everything again anyway.
    void reloadRulesAndExclusions(bool full, bool reloadTargets) const;

    // The task for an exclusion being created: {"definition": {"name", "comment"?}, "ruleFamilyIds"?}.
    // Null when the body names no rule families, or (logged) when the body cannot be read.
    std::unique_ptr<da::ResolveExclusionsTaskInfo> parseResolveExclusionsTask(HttpRequestBodyView body,
                                                                              const jwt::Token& token) const;

    // The task for a stored exclusion; null (logged) when it cannot be read.
    std::unique_ptr<da::ResolveExclusionsTaskInfo> makeResolveExclusionsTaskForExclusion(da::IStoredRulesData& access,
                                                                                         std::int32_t exclusionId,
                                                                                         const jwt::Token& token) const;

    // Named by the localized "Resolve detections matched by the exclusion: {0}" in the caller's
    // language, authored by the token's user, created now. std::runtime_error without rule families.
    std::unique_ptr<da::ResolveExclusionsTaskInfo> makeResolveExclusionsTask(const std::string& exclusionName,
                                                                             std::string comment,
                                                                             std::set<std::int32_t> ruleFamilyIds,
                                                                             const jwt::Token& token) const;

private:
    Data m_data;
    const HandlerCapabilityTranslator& m_translator;
    IReporting& m_reporting;
    IRulesReloadTarget& m_rules;
    ServerTaskPool& m_serverPool;
    const utils::ITimeSource& m_time;
    Settings m_settings;
};

}  // namespace web

// The console's routes over the users' background tasks: the task list, one task, and the bulk actions that
// pause, resume, remove, rename and move the selected tasks.
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/AuditActor.h"
#include "db/access/BackgroundTaskInfo.h"
#include "db/access/BackgroundTaskVisitor.h"
#include "db/access/IDataAccess.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IUsersTasksControl.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/serialization/TaskWriters.h"

namespace web
{
namespace tasks_routes_detail
{

taliso::AccessRight taskRight()
{
    return taliso::AccessRight{rights::createManageTasks, taliso::AccessType::Write};
}

taliso::AccessRight taskControlRight()
{
    return taliso::AccessRight{rights::pauseResumeTasks, taliso::AccessType::Write};
}

da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

class TaskJsonWriter : public da::BackgroundTaskVisitor
{
public:
    explicit TaskJsonWriter(ISerializer& serializer) : m_serializer(serializer) {}

    void visit(const da::ResolveExclusionsTaskInfo& task) override
    {
        serializeResolveExclusionsTask(m_serializer, task);
    }
    void visit(const da::SearchTaskInfo& task) override { serializeSearchTask(m_serializer, task); }
    void visit(const da::RuleMatchingTaskInfo& task) override { serializeRuleMatchingTask(m_serializer, task); }

private:
    ISerializer& m_serializer;
};

// Whether the authorization provider still knows the user: it refuses any look-up of one it does not.
bool knowsUser(IGroupAccessRights& rights, const boost::uuids::uuid& user)
{
    if (user.is_nil())
        return false;
    const taliso::AccessRight visibility = group_rights::computerVisibility();
    try
    {
        (void)rights.hasRights(jwt::Token::UserUuid(user), std::span<const taliso::AccessRight>(&visibility, 1));
        return true;
    }
    catch (const AuthorizationProviderError&)
    {
        return false;
    }
}

bool isSearchTask(da::IDataAccess& data, std::int32_t taskId, bool details)
{
    const std::unique_ptr<da::BackgroundTaskInfo> task = data.getBackgroundTask(taskId, details);
    return task && task->taskType == da::SearchTaskInfo::type;
}

}  // namespace tasks_routes_detail

HttpReply FrontendHandler::getBackgroundTasks(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getBackgroundTasks");
    const utils::JsonValuePtr json = parseJsonBody(body);
    const HandlerCapabilityJsonGenerator& lists = grid();
    json_generator::JGInputFilters inputs = lists.makeGroupScopedQueryParameters(
        json, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroups);
    return lists.produceCancellableResult(request, dbc::sqlStatement<"backgroundTasks">(), json, token.getUserUuid(),
                                          token, std::move(inputs));
}

HttpReply FrontendHandler::getBackgroundTask(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getBackgroundTask");
    const std::shared_ptr<da::IDataAccess> data = m_data.createDataAccess(token);
    std::int32_t taskId = 0;
    if (!request.getUriArgument(taskId, "TASK"))
        return HttpReply::stockReply(400);
    const std::unique_ptr<da::BackgroundTaskInfo> task = data->getBackgroundTask(taskId, true);
    if (!task)
        return HttpReply::stockReply(400);
    int group = -1;
    if (!data->getObjectAccessGroup(taskId, DatabaseObjectType::Task, group))
        return HttpReply::stockReply(500);
    if (group == -1)
        return HttpReply::stockReply(400);
    if (!grid().isAccessToObjectsAllowed(group, token.getUserUuid(), std::span<const taliso::AccessRight>()))
        return HttpReply::stockReply(403);
    utils::JsonSerializer json(true);
    tasks_routes_detail::TaskJsonWriter writer(json);
    task->accept(writer);
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendHandler::runOnSelectedTasks(
    HttpRequestBodyView body, const jwt::Token& token, AuditHandler::AuditHelper& audit, bool controlRight,
    const std::function<void(da::IDataAccess& data, std::int32_t taskId, std::vector<std::shared_future<int>>& stops)>&
        action)
{
    if (!m_services || !m_services->usersTasks)
        return HttpReply::stockReply(503);
    const utils::JsonValuePtr request = parseJsonBody(body);
    const std::shared_ptr<da::IDataAccess> data = m_data.createDataAccess(token);
    std::vector<std::shared_future<int>> stops;
    const taliso::AccessRight right =
        controlRight ? tasks_routes_detail::taskControlRight() : tasks_routes_detail::taskRight();
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = grid().executeOnSelection(
        *data, request, token, dbc::sqlStatement<"backgroundTasks">(), right,
        [&](std::int64_t id) { action(*data, static_cast<std::int32_t>(id), stops); }, &audit);
    // The console's list must not show a stopped task as running: the reply waits for every stop asked for.
    for (const std::shared_future<int>& stop : stops)
        if (stop.valid())
            stop.wait();
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    return HandlerCapabilityJsonGenerator::makeAffectedRowsReply(result);
}

HttpReply FrontendHandler::pauseBackgroundTasks(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("pauseBackgroundTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    return runOnSelectedTasks(body, token, audit, true, [&](da::IDataAccess&, std::int32_t id, auto& stops) {
        stops.push_back(m_services->usersTasks->pauseTask(id, &actor));
    });
}

HttpReply FrontendHandler::resumeBackgroundTasks(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                 AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("resumeBackgroundTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    return runOnSelectedTasks(body, token, audit, true, [&](da::IDataAccess&, std::int32_t id, auto&) {
        m_services->usersTasks->resumeTask(id, &actor, false);
    });
}

HttpReply FrontendHandler::deleteBackgroundTasks(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                 AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("deleteBackgroundTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    return runOnSelectedTasks(body, token, audit, false, [&](da::IDataAccess&, std::int32_t id, auto& stops) {
        stops.push_back(m_services->usersTasks->deleteTask(id, &actor));
    });
}

HttpReply FrontendHandler::pauseSearchTasks(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                            AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("pauseSearchTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    return runOnSelectedTasks(body, token, audit, true, [&](da::IDataAccess& data, std::int32_t id, auto& stops) {
        if (tasks_routes_detail::isSearchTask(data, id, false))
            stops.push_back(m_services->usersTasks->pauseTask(id, &actor));
    });
}

HttpReply FrontendHandler::resumeSearchTasks(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                             AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("resumeSearchTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    return runOnSelectedTasks(body, token, audit, true, [&](da::IDataAccess& data, std::int32_t id, auto&) {
        const std::unique_ptr<da::BackgroundTaskInfo> task = data.getBackgroundTask(id, false);
        if (!task || task->taskType != da::SearchTaskInfo::type)
            return;
        // A search of a creator the server still knows is resumed with the computers that user may see now.
        m_services->usersTasks->resumeTask(id, &actor,
                                           tasks_routes_detail::knowsUser(access().rights, task->authorUuid));
    });
}

HttpReply FrontendHandler::deleteSearchTasks(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                             AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("deleteSearchTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    return runOnSelectedTasks(body, token, audit, false, [&](da::IDataAccess& data, std::int32_t id, auto& stops) {
        if (tasks_routes_detail::isSearchTask(data, id, true))
            stops.push_back(m_services->usersTasks->deleteTask(id, &actor));
    });
}

HttpReply FrontendHandler::renameBackgroundTask(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("renameBackgroundTask");
    if (body.empty())
    {
        m_reporting.info("Request renameBackgroundTask() contains empty body!");
        return HttpReply::stockReply(400);
    }
    const std::shared_ptr<da::IDataAccess> data = m_data.createDataAccess(token);
    const utils::JsonValuePtr request = parseJsonBody(body);
    std::string name;
    utils::JsonObject::getString(request, "taskName", name);
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    bool renamedAll = true;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = grid().executeOnSelection(
        *data, request, token, dbc::sqlStatement<"backgroundTasks">(), tasks_routes_detail::taskRight(),
        [&](std::int64_t id) {
            if (!data->renameBackgroundTask(static_cast<std::int32_t>(id), name, &actor))
                renamedAll = false;
        },
        &audit);
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, renamedAll);
}

HttpReply FrontendHandler::updateBackgroundTasksAccessGroup(const HttpRequest&, HttpRequestBodyView body,
                                                            const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const taliso::AccessRight right = tasks_routes_detail::taskRight();
    return grid().updateItemsAccessGroup(body, token, dbc::sqlStatement<"backgroundTasks">(), DatabaseObjectType::Task,
                                         std::span<const taliso::AccessRight>(&right, 1), &audit);
}

}  // namespace web

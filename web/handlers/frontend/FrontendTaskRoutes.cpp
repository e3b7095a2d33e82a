/*
 * Serves the console's task grid, the JSON of a single task and the bulk actions on selected
 * tasks. The pause, resume and delete routes each wrap one call to the task manager in a lambda
 * and pass it to runOnSelectedTasks, which picks the right to demand, runs the lambda over the
 * grid selection and waits for the stops it collected. Renaming and moving to another access group
 * go through the grid helper directly and need no task manager. Changes made through the task
 * manager or by renaming carry an actor built from the request's audit helper.
 */
#include "web/handlers/frontend/FrontendTaskRoutes.h"

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/AuditActor.h"
#include "db/access/BackgroundTaskInfo.h"
#include "db/access/BackgroundTaskVisitor.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/auth/Token.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IUsersTasksControl.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/serialization/TaskWriters.h"

namespace web
{
namespace tasks_routes_detail
{

// Demanded for deleting, renaming and moving tasks; pausing and resuming ask for taskControlRight
// instead, so the two can be granted separately.
taliso::AccessRight taskRight()
{
    return taliso::AccessRight{rights::createManageTasks, taliso::AccessType::Write};
}

taliso::AccessRight taskControlRight()
{
    return taliso::AccessRight{rights::pauseResumeTasks, taliso::AccessType::Write};
}

// The callback holds the audit helper by reference, so the actor must not outlive the request's
// helper. Running the callback marks the audit entry as written.
da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

// Turns a task of unknown concrete type into JSON: the task's accept calls the visit overload for
// its own type, and that picks the serializer function. The serializer is kept by reference and
// must outlive the writer.
class TaskJsonWriter : public da::BackgroundTaskVisitor
{
public:
    explicit TaskJsonWriter(utils::ISerializer& serializer) : m_serializer(serializer) {}

    void visit(const da::ResolveExclusionsTaskInfo& task) override
    {
        serializeResolveExclusionsTask(m_serializer, task);
    }
    void visit(const da::SearchTaskInfo& task) override { serializeSearchTask(m_serializer, task); }
    void visit(const da::RuleMatchingTaskInfo& task) override { serializeRuleMatchingTask(m_serializer, task); }

private:
    utils::ISerializer& m_serializer;
};

// Whether the authorization provider still knows the user: it refuses any look-up of one it does not.
bool knowsUser(IGroupAccessRights& rights, const boost::uuids::uuid& user)
{
    // A task without an author carries a nil id, which is answered here without asking the
    // provider.
    if (user.is_nil())
        return false;
    // Which right is asked for does not matter, since the answer is thrown away; what counts is
    // whether the call throws.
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

// A task that no longer exists counts as no search task, so the search routes pass over it instead
// of failing. The details flag only goes through to the read.
bool isSearchTask(da::IBackgroundTasksData& data, std::int32_t taskId, bool details)
{
    const std::unique_ptr<da::BackgroundTaskInfo> task = data.getBackgroundTask(taskId, details);
    return task && task->taskType == da::SearchTaskInfo::type;
}

}  // namespace tasks_routes_detail

FrontendTaskRoutes::FrontendTaskRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendTaskRoutes::getBackgroundTasks(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("getBackgroundTasks");
    const utils::JsonValuePtr json = parseJsonBody(body);
    const HandlerCapabilityJsonGenerator& lists = m_context.grid();
    // The caller's visible groups become inputs of the list query itself, so the restriction is
    // applied with the query and not to finished rows.
    json_generator::JGInputFilters inputs = lists.makeGroupScopedQueryParameters(
        json, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroups);
    return lists.produceCancellableResult(request, dbc::sqlStatement<"backgroundTasks">(), json, token.getUserUuid(),
                                          token, std::move(inputs));
}

HttpReply FrontendTaskRoutes::getBackgroundTask(const HttpRequest& request, HttpRequestBodyView,
                                                const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("getBackgroundTask");
    const auto [backgroundTasksData, accessGroups] =
        m_data.createData<da::IBackgroundTasksData, da::IObjectAccessGroupsData>(token);
    std::int32_t taskId = 0;
    if (!request.getUriArgument(taskId, "TASK"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::unique_ptr<da::BackgroundTaskInfo> task = backgroundTasksData->getBackgroundTask(taskId, true);
    if (!task)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The group is what the access check below works on, so a task without one cannot be checked
    // and is not shown.
    const std::optional<int> group = accessGroups->getObjectAccessGroup(taskId, ah::DatabaseObjectType::Task);
    if (!group)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The empty list names no particular right, unlike the bulk routes, which demand a write
    // right. The check comes before any of the task is serialized.
    if (!m_context.grid().isAccessToObjectsAllowed(*group, token.getUserUuid(), std::span<const taliso::AccessRight>()))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    utils::JsonSerializer json(true);
    tasks_routes_detail::TaskJsonWriter writer(json);
    task->accept(writer);
    return HttpReply::jsonReply(200, json.takeText());
}

// Shared body of the six pause, resume and delete routes. With controlRight true the selection is
// run under the pause and resume right, with false under the create and manage right. The action
// is called with each selected id and adds a future to stops when it asks for a stop that the
// reply has to wait for.
HttpReply
FrontendTaskRoutes::runOnSelectedTasks(HttpRequestBodyView body, const jwt::Token& token,
                                       AuditHandler::AuditHelper& audit, bool controlRight,
                                       const std::function<void(da::IBackgroundTasksData& data, std::int32_t taskId,
                                                                std::vector<std::shared_future<int>>& stops)>& action)
{
    // The actions use the task manager without a check of their own, so this test has to come
    // before the selection runs.
    if (!m_collaborators.usersTasks)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    const utils::JsonValuePtr request = parseJsonBody(body);
    const std::shared_ptr<da::IBackgroundTasksData> data = m_data.createData<da::IBackgroundTasksData>(token);
    // Futures without a shared state are skipped below, because waiting on one is undefined. The
    // wait neither reads the value nor rethrows a stored exception, so the outcome of a stop does
    // not change the reply.
    std::vector<std::shared_future<int>> stops;
    const taliso::AccessRight right =
        controlRight ? tasks_routes_detail::taskControlRight() : tasks_routes_detail::taskRight();
    // The selection hands out 64-bit ids while the task calls take 32-bit ones, so task ids must
    // fit in 32 bits.
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_context.grid().executeOnSelection(
        request, token, dbc::sqlStatement<"backgroundTasks">(), right,
        [&](std::int64_t id) { action(*data, static_cast<std::int32_t>(id), stops); }, &audit);
    // The console's list must not show a stopped task as running: the reply waits for every stop asked for.
    for (const std::shared_future<int>& stop : stops)
        if (stop.valid())
            stop.wait();
    // The status is looked at only after the wait, so stops requested before a run failed are
    // waited for as well.
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    return HandlerCapabilityJsonGenerator::makeAffectedRowsReply(result);
}

HttpReply FrontendTaskRoutes::pauseBackgroundTasks(const HttpRequest&, HttpRequestBodyView body,
                                                   const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("pauseBackgroundTasks");
    // The lambda passes this local by address. It stays alive until runOnSelectedTasks returns,
    // which is after the wait for the stops.
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    return runOnSelectedTasks(body, token, audit, true, [&](da::IBackgroundTasksData&, std::int32_t id, auto& stops) {
        stops.push_back(m_collaborators.usersTasks->pauseTask(id, &actor));
    });
}

HttpReply FrontendTaskRoutes::resumeBackgroundTasks(const HttpRequest&, HttpRequestBodyView body,
                                                    const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("resumeBackgroundTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    // Resuming adds nothing to stops, so the reply does not wait for the tasks to get going. The
    // last argument is false here for every task; resumeSearchTasks works it out per task.
    return runOnSelectedTasks(body, token, audit, true, [&](da::IBackgroundTasksData&, std::int32_t id, auto&) {
        m_collaborators.usersTasks->resumeTask(id, &actor, false);
    });
}

HttpReply FrontendTaskRoutes::deleteBackgroundTasks(const HttpRequest&, HttpRequestBodyView body,
                                                    const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("deleteBackgroundTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    // Passing false demands the create and manage right, so the right to pause and resume is not
    // enough to delete.
    return runOnSelectedTasks(body, token, audit, false, [&](da::IBackgroundTasksData&, std::int32_t id, auto& stops) {
        stops.push_back(m_collaborators.usersTasks->deleteTask(id, &actor));
    });
}

HttpReply FrontendTaskRoutes::pauseSearchTasks(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                               AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("pauseSearchTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    // With tasks 5, 7 and 9 selected and 7 being a rule matching task, only 5 and 9 are paused and
    // two futures are waited for. The action returns nothing, so the selection is not told that 7
    // was skipped.
    return runOnSelectedTasks(body, token, audit, true,
                              [&](da::IBackgroundTasksData& data, std::int32_t id, auto& stops) {
                                  if (tasks_routes_detail::isSearchTask(data, id, false))
                                      stops.push_back(m_collaborators.usersTasks->pauseTask(id, &actor));
                              });
}

HttpReply FrontendTaskRoutes::resumeSearchTasks(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("resumeSearchTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    return runOnSelectedTasks(body, token, audit, true, [&](da::IBackgroundTasksData& data, std::int32_t id, auto&) {
        // The task is read here instead of through isSearchTask because its author is needed as
        // well as its type.
        const std::unique_ptr<da::BackgroundTaskInfo> task = data.getBackgroundTask(id, false);
        if (!task || task->taskType != da::SearchTaskInfo::type)
            return;
        // A search of a creator the server still knows is resumed with the computers that user may see now.
        m_collaborators.usersTasks->resumeTask(
            id, &actor, tasks_routes_detail::knowsUser(m_context.access().rights, task->authorUuid));
    });
}

HttpReply FrontendTaskRoutes::deleteSearchTasks(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("deleteSearchTasks");
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    // Follows pauseSearchTasks, but under the create and manage right and with the task read in
    // detail for the type test.
    return runOnSelectedTasks(body, token, audit, false,
                              [&](da::IBackgroundTasksData& data, std::int32_t id, auto& stops) {
                                  if (tasks_routes_detail::isSearchTask(data, id, true))
                                      stops.push_back(m_collaborators.usersTasks->deleteTask(id, &actor));
                              });
}

HttpReply FrontendTaskRoutes::renameBackgroundTask(const HttpRequest&, HttpRequestBodyView body,
                                                   const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("renameBackgroundTask");
    // Refused before any data access is created or any task is selected.
    if (body.empty())
    {
        m_context.reporting().info("Request renameBackgroundTask() contains empty body!");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const std::shared_ptr<da::IBackgroundTasksData> data = m_data.createData<da::IBackgroundTasksData>(token);
    const utils::JsonValuePtr request = parseJsonBody(body);
    std::string name;
    utils::JsonObject::getString(request, "taskName", name);
    const da::AuditActor actor = tasks_routes_detail::actorOf(audit);
    // One flag for the whole run: a refused rename clears it without throwing, and later successes
    // do not set it again. If the second of three renames is refused, replyOfSelection gets false
    // even when the third succeeds.
    bool renamedAll = true;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_context.grid().executeOnSelection(
        request, token, dbc::sqlStatement<"backgroundTasks">(), tasks_routes_detail::taskRight(),
        [&](std::int64_t id) {
            if (!data->renameBackgroundTask(static_cast<std::int32_t>(id), name, &actor))
                renamedAll = false;
        },
        &audit);
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, renamedAll);
}

HttpReply FrontendTaskRoutes::updateBackgroundTasksAccessGroup(const HttpRequest&, HttpRequestBodyView body,
                                                               const jwt::Token& token,
                                                               AuditHandler::AuditHelper& audit)
{
    // The right needs a named variable because the span below only points at it; it has to live
    // until the call returns.
    const taliso::AccessRight right = tasks_routes_detail::taskRight();
    return m_context.grid().updateItemsAccessGroup(body, token, dbc::sqlStatement<"backgroundTasks">(),
                                                   ah::DatabaseObjectType::Task,
                                                   std::span<const taliso::AccessRight>(&right, 1), &audit);
}

}  // namespace web

#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <vector>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IBackgroundTasksData;
}  // namespace da

namespace da
{
class IBackgroundTasksData;
class IObjectAccessGroupsData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class IUsersTasksControl;

// The console's routes over the users' background tasks: the task list, one task, and the bulk actions that
// pause, resume, remove, rename and move the selected tasks.
class FrontendTaskRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IBackgroundTasksData, da::IObjectAccessGroupsData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The users' background task manager; without it the routes that start, pause, resume or remove tasks answer
        // 503.
        IUsersTasksControl* usersTasks = nullptr;
    };

    FrontendTaskRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // GET|POST "/FRONTEND/BACKGROUNDTASKS/(\d+)" (argument "PAGE"), a grid request: the page of the tasks in
    // the groups the user may see.
    HttpReply getBackgroundTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/BACKGROUNDTASK/(\d+)" (argument "TASK"): the task's JSON; 400 for an unknown task or one
    // without an access group, 403 when the user may not see its group, 500 when the group cannot be read.
    HttpReply getBackgroundTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/BACKGROUNDTASK/PAUSE|RESUME|REMOVE" and "/FRONTEND/SEARCHTASK/PAUSE|RESUME|REMOVE", the
    // grid's bulk request: {"affectedRows": n} once every task stopped has ended. The search variants skip
    // the tasks that are no search tasks.
    HttpReply pauseBackgroundTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit);
    HttpReply resumeBackgroundTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit);
    HttpReply deleteBackgroundTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit);
    HttpReply pauseSearchTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit);
    HttpReply resumeSearchTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);
    HttpReply deleteSearchTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);

    // POST "/FRONTEND/BACKGROUNDTASK/RENAME", the bulk request and "taskName": every selected task gets the
    // name; 400 for an empty body.
    HttpReply renameBackgroundTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit);

    // POST "/FRONTEND/BACKGROUNDTASKS/ACCESS_GROUP", the bulk request and "accessGroupId".
    HttpReply updateBackgroundTasksAccessGroup(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token, AuditHandler::AuditHelper& audit);

private:
    // The task routes' bulk run: the action for every selected task, then a wait for every stop it asked for.
    HttpReply runOnSelectedTasks(HttpRequestBodyView body, const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                 bool controlRight,
                                 const std::function<void(da::IBackgroundTasksData& data, std::int32_t taskId,
                                                          std::vector<std::shared_future<int>>& stops)>& action);

    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

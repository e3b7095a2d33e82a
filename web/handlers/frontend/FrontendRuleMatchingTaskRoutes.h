#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IConsoleSyncData;
struct RuleMatchingTaskInfo;
}  // namespace da

namespace da
{
class IBackgroundTasksData;
class IConsoleSyncData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class IUsersTasksControl;

// The console's rule matching tasks: creating one from the console's form.
class FrontendRuleMatchingTaskRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IBackgroundTasksData, da::IConsoleSyncData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // How many days of events the server keeps, where a task's window starts by default; 0 for the default of 31.
        int eventsStorageDays = 0;
        // The users' background task manager; without it the routes that start, pause, resume or remove tasks answer
        // 503.
        IUsersTasksControl* usersTasks = nullptr;
    };

    FrontendRuleMatchingTaskRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // POST "/FRONTEND/RULEMATCHINGTASK", body the console's form: stores a rule matching task over the
    // current versions of the chosen rule families in the user's home group for the task right and starts it
    // unless it is created paused. 400 without a home group or for a form the server cannot take (empty
    // name, no rules, a bad date, an unknown group), 403 without the task right in the home group or when
    // the caller may not see the computers of the chosen group, 500 for a failed store.
    HttpReply newRuleMatchingTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit);

    // The record of a new rule matching task from the console's form, with the rule ids of its families.
    std::unique_ptr<da::RuleMatchingTaskInfo>
    readRuleMatchingTaskRequest(da::IConsoleSyncData& data, std::string_view body, const jwt::Token& token) const;

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

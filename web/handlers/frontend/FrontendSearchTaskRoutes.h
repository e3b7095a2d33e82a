#pragma once

#include <cstdint>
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
class IEventSearchData;
struct SearchTaskInfo;
}  // namespace da

namespace da
{
class IBackgroundTasksData;
class IEventSearchData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class IUsersTasksControl;

// The console's search tasks: creating one from the search box and reading its results through the grid.
class FrontendSearchTaskRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IBackgroundTasksData, da::IEventSearchData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The users' background task manager; without it the routes that start, pause, resume or remove tasks answer
        // 503.
        IUsersTasksControl* usersTasks = nullptr;
    };

    FrontendSearchTaskRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // POST "/FRONTEND/SEARCH/RESULTS/(\d+)/(\d+)" (arguments "TASK", "PAGE"), a grid request: the page of a
    // search task's results among the computers the user may see in the selected group; 404 for an unknown
    // task, 500 for a task that is no search, 403 for a group the user may not see.
    HttpReply searchResults(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/SEARCHTASK", body the search definition: stores the search in the user's home group for
    // the task right and starts it; {"searchId": id}. 400 without a home group, 403 without the right there,
    // 500 for an empty body or a failed store.
    HttpReply newSearchTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit);

    // The record of a new search task from the console's definition, named in the user's language.
    std::unique_ptr<da::SearchTaskInfo> makeSearchTaskInfo(da::IEventSearchData& data, std::string_view body,
                                                           const jwt::Token& token, std::int32_t accessGroupId) const;

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

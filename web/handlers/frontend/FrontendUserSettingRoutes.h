#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace utils
{
class ConfigurationManager;
}

namespace da
{
class IConsoleUsersData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The web console's per-user settings and presets, and the external search pages all its users share.
class FrontendUserSettingRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IConsoleUsersData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // Settings that routes read at their point of use; without it every setting has its default.
        const utils::ConfigurationManager* configuration = nullptr;
    };

    FrontendUserSettingRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // GET|PUT "/FRONTEND/USERS/SETTINGS/(\w+)" (argument "SECTION"): the caller's text of the section,
    // stored and returned unread. A section of a switched-off feature reads as 404.
    HttpReply getSettings(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply setSettings(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/USERS/SEARCHPAGES": [{"searchPageId", "order", "label", "link"}...].
    HttpReply getExternalSearchPages(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // PUT "/FRONTEND/USERS/SEARCHPAGES", body {"engines": [{"label", "link", "order"}...]}: every engine is
    // checked before any is stored; an invalid one answers 400 with a message, an order outside -128..127
    // answers 400.
    HttpReply setExternalSearchPages(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/USERS/SEARCHPAGES/DELETE", body {"ids": [...]}: deleted in order up to the first that
    // fails (500).
    HttpReply deleteExternalSearchPages(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|PUT|DELETE "/FRONTEND/USERS/PRESETS/(\w+)" (argument "SECTION"): {"totalCount", "presets":
    // [{"name", "data"}...]} of the caller's presets of the section; a PUT stores and a DELETE removes the
    // preset its body names in "name", the body being the preset's data.
    HttpReply selectPresets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply updatePreset(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply deletePreset(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

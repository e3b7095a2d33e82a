#pragma once

#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace korvan_modules_framework
{
class IKorvanModulesFramework;
}

namespace web
{

class FrontendRouteContext;
class IUserProfileSource;

// The versions of the modules the server runs on the module framework, for the console's about view.
class FrontendAboutRoutes
{
public:
    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The module framework whose modules' versions the console lists; without it the list is empty.
        korvan_modules_framework::IKorvanModulesFramework* modules = nullptr;
    };

    // The users tell the caller's language.
    FrontendAboutRoutes(const FrontendRouteContext& context, IUserProfileSource& users, Collaborators collaborators);

    // GET "/FRONTEND/ABOUT": {"<module's display name in the caller's language, else its name>": "<version>"}
    // for every module of the framework that reports a version, in the framework's order.
    HttpReply about(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    IUserProfileSource& m_users;
    const Collaborators m_collaborators;
};

}  // namespace web

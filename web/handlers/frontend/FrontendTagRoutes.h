#pragma once

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IObjectAccessGroupsData;
class IObjectTagsData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class ITagsChangeNotice;

// Tags of the console's objects: the tag list, attaching and detaching on a grid selection, removing a tag
// everywhere, counting its objects and reading the tags of selected objects.
class FrontendTagRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IObjectAccessGroupsData, da::IObjectTagsData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // Told when executables' or computers' tags change; none tells no one.
        ITagsChangeNotice* tagsChanged = nullptr;
    };

    FrontendTagRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // Tags of the console's objects. The bulk routes take the grid selection with "objectType" (0
    // executables, 1 alarms, 2 scripts, 3 computers, 4 processes with "moduleId", 5 rules, 6 exclusions, 7
    // tasks, 8 blocked hashes, 12 a process's loaded modules with "processId", 13 incidents).
    // POST "/FRONTEND/TAGS/(\d+)" (argument "PAGE"): the tags grid over what the caller may see.
    HttpReply tags(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/TAGS/UPDATE", body with "added" and "removed" (texts): attaches and then detaches the
    // tags on every selected object; {"affectedRows"}, 400 for an added tag holding a comma, 500 for an
    // empty body, an unknown type or a failed change (objects changed before it keep their changes). The
    // agents hear of changed executables' and computers' tags.
    HttpReply updateTags(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                         AuditHandler::AuditHelper& audit);

    // POST "/FRONTEND/TAGS/(\d+)/DELETE" (argument "TAG_ID"): detaches the tag from every object. The caller
    // needs the tag right in the access group of every rule, exclusion, task and incident that carries it
    // (403 before anything changes).
    HttpReply removeTag(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                        AuditHandler::AuditHelper& audit);

    // POST "/FRONTEND/TAGS/(\d+)/COUNT" (argument "TAG_ID"): [{"type", "count"}] per object type.
    HttpReply getTagObjectCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/TAGS/LIST": [{"name", "localizedName"}], each tag of the selected objects once.
    HttpReply getTagsForSpecifiedObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

#pragma once

#include <cstdint>
#include <functional>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

enum class ESqlStatement : std::int32_t;
namespace json_generator
{
class JGInputFilters;
}

namespace da
{
class IAlarmFloodData;
class IBlockedHashesData;
class IModuleDetailsData;
class IModuleInformationData;
class IObjectTargetsData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class IModuleSafetyNotice;

// Marking modules safe or unsafe for chosen groups, and the hashes of chosen modules.
class FrontendModuleSafetyRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IAlarmFloodData, da::IBlockedHashesData, da::IModuleDetailsData,
                             da::IModuleInformationData, da::IObjectTargetsData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // Told when modules' safe flags change; none tells no one.
        IModuleSafetyNotice* moduleSafety = nullptr;
    };

    FrontendModuleSafetyRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // Maps one item of a selection grid to the module it names; false when it names none.
    using ModuleOfItem = std::function<bool(std::int64_t item, std::int64_t& moduleId)>;

    // For grids whose items are module ids.
    static bool itemIsModule(std::int64_t item, std::int64_t& moduleId);

    // Bodies shared with the routes of a process's loaded modules. The query is the grid the console
    // selected in; the extra inputs (may be null) go to its query. Marking needs the right to mark modules
    // safe on every named target ("targets", group ids; 400 for a missing list, a bad id or a group the
    // user may not mark in) and on the list's group; targets in groups the user may not mark in are kept.
    // The agents hear of the change afterwards, whatever came of it. {"affectedRows"}; 500 when an item
    // failed.
    HttpReply markAsSafeCommon(HttpRequestBodyView body, const jwt::Token& token, AuditHandler::AuditHelper& audit,
                               ESqlStatement query, const json_generator::JGInputFilters* extraInputs,
                               const ModuleOfItem& moduleOf);
    HttpReply markAsUnsafeCommon(HttpRequestBodyView body, const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                 ESqlStatement query, const json_generator::JGInputFilters* extraInputs,
                                 const ModuleOfItem& moduleOf);

    // {"totalCount", "hashes"}: each selected module's SHA-1, else its SHA-256, as upper-case hex; 500 when
    // a module cannot be read.
    HttpReply getModulesHashes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               ESqlStatement query, const json_generator::JGInputFilters* extraInputs,
                               const ModuleOfItem& moduleOf);

    // POST "/FRONTEND/EXECUTABLES/SAFE" and ".../UNSAFE": the modules selected in the executables list.
    HttpReply markModulesAsSafe(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);
    HttpReply markModulesAsUnsafe(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit);

    // POST "/FRONTEND/EXECUTABLES/HASHES".
    HttpReply modulesHashes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

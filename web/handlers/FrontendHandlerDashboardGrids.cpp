// The dashboard's counts and short lists that are grid queries over the selected group and what the caller
// may see below it.
#include <optional>
#include <string_view>
#include <utility>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "db/groups/IGroupsManager.h"
#include "db/statements/ESqlStatement.h"
#include "web/access/AccessChecker.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"

namespace web
{

namespace
{

// What a dashboard grid adds to the group scoping.
enum class DashboardInput
{
    None,
    // Whether removed computers' objects are left out.
    ExcludeRemoved,
    // "TOP.LEVEL.GROUP": "1" when the selection is the top of the tree.
    TopLevelGroup,
};

// Whether the grid request filters by time: "localFilters" > "filterTree" > "timestamp", of any value.
bool hasTimestampFilter(const utils::JsonValuePtr& document)
{
    if (!document || !document->isObject())
        return false;
    const utils::JsonValuePtr filters = document->asObject().find("localFilters");
    if (!filters || !filters->isObject())
        return false;
    const utils::JsonValuePtr tree = filters->asObject().find("filterTree");
    return tree && tree->isObject() && tree->asObject().find("timestamp");
}

json_generator::JGInputFilters dashboardInputs(const HandlerCapabilityJsonGenerator& grid,
                                               groups::IGroupsManager& groups, const utils::JsonValuePtr& document,
                                               const jwt::Token& token, DashboardInput extra)
{
    json_generator::JGInputFilters inputs = grid.makeGroupScopedQueryParameters(
        document, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    switch (extra)
    {
    case DashboardInput::None:
        break;
    case DashboardInput::ExcludeRemoved:
        inputs.add(json_generator::input::ExcludeRemoved{grid.excludeRemovedMachinesObjects()});
        break;
    case DashboardInput::TopLevelGroup: {
        const json_generator::input::GroupFilter* selected = inputs.first<json_generator::input::GroupFilter>();
        const groups::INodePtr root = groups.getRoot();
        const bool top = selected && selected->node && root && selected->node->getId() == root->getId();
        inputs.add(json_generator::input::NamedParameter{"TOP.LEVEL.GROUP", top ? "1" : "0"});
        break;
    }
    }
    return inputs;
}

// Every dashboard grid: the body's group selection (none: the top of the tree; 403 for a group the caller
// may not see), the route's own input, and the page of the query; timeBound, when given, is the query of a
// request that filters by time.
HttpReply runDashboardGrid(const FrontendHandler& handler, std::string_view member, ESqlStatement query,
                           std::optional<ESqlStatement> timeBound, DashboardInput extra, const HttpRequest& request,
                           HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = handler.startTiming(member);
    const HandlerCapabilityJsonGenerator& queries = handler.grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    json_generator::JGInputFilters inputs = dashboardInputs(queries, handler.access().groups, document, token, extra);
    if (timeBound && hasTimestampFilter(document))
        query = *timeBound;
    return queries.produceCancellableResult(request, query, document, token.getUserUuid(), token, std::move(inputs));
}

}  // namespace

HttpReply FrontendHandler::dashboardRulesTriggeredAlarms(const HttpRequest& request, HttpRequestBodyView body,
                                                         const jwt::Token& token)
{
    return runDashboardGrid(*this, "dashboardRulesTriggeredAlarms", ESqlStatement::dashboardRulesTriggeredAlarms,
                            std::nullopt, DashboardInput::ExcludeRemoved, request, body, token);
}

HttpReply FrontendHandler::dashboardEndpointTriggeredAlarms(const HttpRequest& request, HttpRequestBodyView body,
                                                            const jwt::Token& token)
{
    return runDashboardGrid(*this, "dashboardEndpointTriggeredAlarms", ESqlStatement::dashboardEndpointTriggeredAlarms,
                            std::nullopt, DashboardInput::ExcludeRemoved, request, body, token);
}

HttpReply FrontendHandler::dashboardAlarmsCountBy(const HttpRequest& request, HttpRequestBodyView body,
                                                  const jwt::Token& token)
{
    return runDashboardGrid(*this, "dashboardAlarmsCountBy", ESqlStatement::dashboardAlarmsCountBy, std::nullopt,
                            DashboardInput::ExcludeRemoved, request, body, token);
}

HttpReply FrontendHandler::dashboardModuleCountByStatus(const HttpRequest& request, HttpRequestBodyView body,
                                                        const jwt::Token& token)
{
    return runDashboardGrid(*this, "dashboardModuleCountByStatus", ESqlStatement::dashboardModuleCountByStatus,
                            std::nullopt, DashboardInput::TopLevelGroup, request, body, token);
}

HttpReply FrontendHandler::dashboardComputersByStatusOrVersion(const HttpRequest& request, HttpRequestBodyView body,
                                                               const jwt::Token& token)
{
    return runDashboardGrid(*this, "dashboardComputersByStatusOrVersion",
                            ESqlStatement::dashboardComputersByStatusOrVersion, std::nullopt, DashboardInput::None,
                            request, body, token);
}

HttpReply FrontendHandler::dashboardComputersPercentageByLastConnection(const HttpRequest& request,
                                                                        HttpRequestBodyView body,
                                                                        const jwt::Token& token)
{
    return runDashboardGrid(*this, "dashboardComputersPercentageByLastConnection",
                            ESqlStatement::dashboardComputersPercentageByLastConnection, std::nullopt,
                            DashboardInput::None, request, body, token);
}

HttpReply FrontendHandler::dashboardComputers(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token)
{
    return runDashboardGrid(*this, "dashboardComputers", ESqlStatement::dashboardComputers,
                            ESqlStatement::dashboardComputersByTime, DashboardInput::ExcludeRemoved, request, body,
                            token);
}

HttpReply FrontendHandler::dashboardExecutables(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token)
{
    return runDashboardGrid(*this, "dashboardExecutables", ESqlStatement::dashboardExecutables,
                            ESqlStatement::dashboardExecutablesByTime, DashboardInput::None, request, body, token);
}

}  // namespace web

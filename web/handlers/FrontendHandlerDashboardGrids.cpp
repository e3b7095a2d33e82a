// The dashboard's counts and short lists that are grid queries over the selected group and what the caller
// may see below it.
#include <optional>
#include <string_view>
#include <utility>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/HttpError.h"

namespace web
{

namespace dashboard_grids_detail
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

}  // namespace dashboard_grids_detail

HttpReply FrontendHandler::dashboardRulesTriggeredAlarms(const HttpRequest& request, HttpRequestBodyView body,
                                                         const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        *this, "dashboardRulesTriggeredAlarms", dbc::sqlStatement<"dashboardRulesTriggeredAlarms">(), std::nullopt,
        dashboard_grids_detail::DashboardInput::ExcludeRemoved, request, body, token);
}

HttpReply FrontendHandler::dashboardEndpointTriggeredAlarms(const HttpRequest& request, HttpRequestBodyView body,
                                                            const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        *this, "dashboardEndpointTriggeredAlarms", dbc::sqlStatement<"dashboardEndpointTriggeredAlarms">(),
        std::nullopt, dashboard_grids_detail::DashboardInput::ExcludeRemoved, request, body, token);
}

HttpReply FrontendHandler::dashboardAlarmsCountBy(const HttpRequest& request, HttpRequestBodyView body,
                                                  const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        *this, "dashboardAlarmsCountBy", dbc::sqlStatement<"dashboardAlarmsCountBy">(), std::nullopt,
        dashboard_grids_detail::DashboardInput::ExcludeRemoved, request, body, token);
}

HttpReply FrontendHandler::dashboardModuleCountByStatus(const HttpRequest& request, HttpRequestBodyView body,
                                                        const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        *this, "dashboardModuleCountByStatus", dbc::sqlStatement<"dashboardModuleCountByStatus">(), std::nullopt,
        dashboard_grids_detail::DashboardInput::TopLevelGroup, request, body, token);
}

HttpReply FrontendHandler::dashboardComputersByStatusOrVersion(const HttpRequest& request, HttpRequestBodyView body,
                                                               const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        *this, "dashboardComputersByStatusOrVersion", dbc::sqlStatement<"dashboardComputersByStatusOrVersion">(),
        std::nullopt, dashboard_grids_detail::DashboardInput::None, request, body, token);
}

HttpReply FrontendHandler::dashboardComputersPercentageByLastConnection(const HttpRequest& request,
                                                                        HttpRequestBodyView body,
                                                                        const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(*this, "dashboardComputersPercentageByLastConnection",
                                                    dbc::sqlStatement<"dashboardComputersPercentageByLastConnection">(),
                                                    std::nullopt, dashboard_grids_detail::DashboardInput::None, request,
                                                    body, token);
}

HttpReply FrontendHandler::dashboardComputers(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        *this, "dashboardComputers", dbc::sqlStatement<"dashboardComputers">(),
        dbc::sqlStatement<"dashboardComputersByTime">(), dashboard_grids_detail::DashboardInput::ExcludeRemoved,
        request, body, token);
}

HttpReply FrontendHandler::dashboardExecutables(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(*this, "dashboardExecutables",
                                                    dbc::sqlStatement<"dashboardExecutables">(),
                                                    dbc::sqlStatement<"dashboardExecutablesByTime">(),
                                                    dashboard_grids_detail::DashboardInput::None, request, body, token);
}

HttpReply FrontendHandler::dashboardTopExecutables(const HttpRequest& request, HttpRequestBodyView body,
                                                   const jwt::Token& token)
{
    const auto timing = startTiming("dashboardTopExecutables");
    const HandlerCapabilityJsonGenerator& queries = grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    refreshModuleEventsStatsIfRequested(document);
    // The statistics are kept per group: the selected group's own rows, no subgroup list.
    const groups::INodePtr group = parseGroupSelection(document, access().groups);
    if (!canSeeNode(group, token))
        throw HttpError(403);
    json_generator::JGInputFilters inputs = queries.makeUserQueryParameters(token);
    inputs.add(json_generator::input::GroupFilter{group});
    return queries.produceCancellableResult(request, dbc::sqlStatement<"dashboardTopExecutables">(), document,
                                            token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendHandler::dashboardTopExecutableInstances(const HttpRequest& request, HttpRequestBodyView body,
                                                           const jwt::Token& token)
{
    const auto timing = startTiming("dashboardTopExecutableInstances");
    const HandlerCapabilityJsonGenerator& queries = grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    refreshModuleEventsStatsIfRequested(document);
    // No refusal: a selection the caller may not see shows what the caller may see below it, maybe nothing.
    const groups::INodePtr group = parseGroupSelection(document, access().groups);
    json_generator::JGInputFilters inputs = queries.makeUserQueryParameters(token);
    inputs.add(json_generator::input::AccessibleGroups{
        access()
            .checkerFor(token.getUserUuid())
            .getAccessibleGroups(group, group_rights::computerVisibility(),
                                 AccessChecker::Collect::SubtreeGroupsAndComputers),
        false});
    return queries.produceCancellableResult(request, dbc::sqlStatement<"dashboardTopExecutableInstances">(), document,
                                            token.getUserUuid(), token, std::move(inputs));
}

}  // namespace web

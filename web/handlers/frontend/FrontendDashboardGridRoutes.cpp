/*
 * Answers the dashboard's paged lists and counts by turning a request body into query inputs and
 * handing them, with a statement id, to the shared grid generator, which produces the reply. Eight
 * routes differ only in their statement, an optional time-bound statement and one extra input, so
 * they share one helper that scopes the query to the selected group. The two routes on top
 * executables build their inputs themselves, since they read statistics that the statistic routes
 * object may first be asked to recompute. That refresh has to come before the query, or the page
 * would show the earlier figures.
 */
#include "web/handlers/frontend/FrontendDashboardGridRoutes.h"

#include <optional>
#include <string_view>
#include <utility>

#include "common/errors/DomainError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendDashboardStatisticRoutes.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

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
    // A null document, or one that is not an object, counts as having no time filter, so nothing
    // is raised here and the grid keeps its ordinary query.
    if (!document || !document->isObject())
        return false;
    const utils::JsonValuePtr filters = document->asObject().find("localFilters");
    if (!filters || !filters->isObject())
        return false;
    const utils::JsonValuePtr tree = filters->asObject().find("filterTree");
    // Only the presence of the member is tested, and only at this depth: {"localFilters":
    // {"filterTree": {"timestamp": {}}}} gives true, while a "timestamp" directly under
    // "localFilters" gives false.
    return tree && tree->isObject() && tree->asObject().find("timestamp");
}

// Builds the group-scoped inputs first and then adds at most one more, chosen by the extra
// argument. The order is needed because the top-level case reads the selected group back out of
// the inputs already built.
json_generator::JGInputFilters dashboardInputs(const HandlerCapabilityJsonGenerator& grid,
                                               groups::IGroupsManager& groups, const utils::JsonValuePtr& document,
                                               const jwt::Token& token, DashboardInput extra)
{
    json_generator::JGInputFilters inputs = grid.makeGroupScopedQueryParameters(
        document, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // here when a new kind of input is added.
    switch (extra)
    {
    case DashboardInput::None:
        break;
    case DashboardInput::ExcludeRemoved:
        inputs.add(json_generator::input::ExcludeRemoved{grid.excludeRemovedMachinesObjects()});
        break;
    case DashboardInput::TopLevelGroup: {
        // The lookup may find no group filter, hence the null test below. The pointer is used only
        // until the comparison is done, before the inputs are changed by the next add.
        const json_generator::input::GroupFilter* selected = inputs.first<json_generator::input::GroupFilter>();
        const groups::INodePtr root = groups.getRoot();
        // Nodes are compared by id, not by pointer, so two objects for the same group still match.
        // With a root of id 1, a selection of id 1 gives "1" and one of id 7 gives "0"; a missing
        // filter, node or root also gives "0".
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
HttpReply runDashboardGrid(const FrontendRouteContext& handler, std::string_view member, ESqlStatement query,
                           std::optional<ESqlStatement> timeBound, DashboardInput extra, const HttpRequest& request,
                           HttpRequestBodyView body, const jwt::Token& token)
{
    // Held in a local so that it lives until the function returns; a discarded temporary would end
    // before the query is even prepared.
    const auto timing = handler.startTiming(member);
    const HandlerCapabilityJsonGenerator& queries = handler.grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    json_generator::JGInputFilters inputs = dashboardInputs(queries, handler.access().groups, document, token, extra);
    // Only the statement is swapped, not the inputs, so a list's ordinary and time-bound
    // statements must both work with the same set. A route that passes no time-bound statement
    // keeps its query even when the body has a timestamp.
    if (timeBound && hasTimestampFilter(document))
        query = *timeBound;
    return queries.produceCancellableResult(request, query, document, token.getUserUuid(), token, std::move(inputs));
}

}  // namespace dashboard_grids_detail

// Both arguments are kept as references, so the context and the statistic routes must outlive this
// object.
FrontendDashboardGridRoutes::FrontendDashboardGridRoutes(const FrontendRouteContext& context,
                                                         FrontendDashboardStatisticRoutes& dashboardStatistic)
    : m_context(context), m_dashboardStatistic(dashboardStatistic)
{
}

// Passes no time-bound statement, so a timestamp in the filter tree does not change which query
// runs; the removed computers' condition is added to the group scoping.
HttpReply FrontendDashboardGridRoutes::dashboardRulesTriggeredAlarms(const HttpRequest& request,
                                                                     HttpRequestBodyView body, const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        m_context, "dashboardRulesTriggeredAlarms", dbc::sqlStatement<"dashboardRulesTriggeredAlarms">(), std::nullopt,
        dashboard_grids_detail::DashboardInput::ExcludeRemoved, request, body, token);
}

HttpReply FrontendDashboardGridRoutes::dashboardEndpointTriggeredAlarms(const HttpRequest& request,
                                                                        HttpRequestBodyView body,
                                                                        const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        m_context, "dashboardEndpointTriggeredAlarms", dbc::sqlStatement<"dashboardEndpointTriggeredAlarms">(),
        std::nullopt, dashboard_grids_detail::DashboardInput::ExcludeRemoved, request, body, token);
}

HttpReply FrontendDashboardGridRoutes::dashboardAlarmsCountBy(const HttpRequest& request, HttpRequestBodyView body,
                                                              const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        m_context, "dashboardAlarmsCountBy", dbc::sqlStatement<"dashboardAlarmsCountBy">(), std::nullopt,
        dashboard_grids_detail::DashboardInput::ExcludeRemoved, request, body, token);
}

// The one grid that tells its statement whether the selection is the root, through the
// "TOP.LEVEL.GROUP" parameter.
HttpReply FrontendDashboardGridRoutes::dashboardModuleCountByStatus(const HttpRequest& request,
                                                                    HttpRequestBodyView body, const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        m_context, "dashboardModuleCountByStatus", dbc::sqlStatement<"dashboardModuleCountByStatus">(), std::nullopt,
        dashboard_grids_detail::DashboardInput::TopLevelGroup, request, body, token);
}

// Needs nothing beyond the group scoping, so removed computers are not filtered out by an input
// added here.
HttpReply FrontendDashboardGridRoutes::dashboardComputersByStatusOrVersion(const HttpRequest& request,
                                                                           HttpRequestBodyView body,
                                                                           const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        m_context, "dashboardComputersByStatusOrVersion", dbc::sqlStatement<"dashboardComputersByStatusOrVersion">(),
        std::nullopt, dashboard_grids_detail::DashboardInput::None, request, body, token);
}

HttpReply FrontendDashboardGridRoutes::dashboardComputersPercentageByLastConnection(const HttpRequest& request,
                                                                                    HttpRequestBodyView body,
                                                                                    const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(m_context, "dashboardComputersPercentageByLastConnection",
                                                    dbc::sqlStatement<"dashboardComputersPercentageByLastConnection">(),
                                                    std::nullopt, dashboard_grids_detail::DashboardInput::None, request,
                                                    body, token);
}

// Combines both variations: a timestamp in the filter tree switches to the
// "dashboardComputersByTime" statement, and either statement receives the condition that leaves
// out removed computers.
HttpReply FrontendDashboardGridRoutes::dashboardComputers(const HttpRequest& request, HttpRequestBodyView body,
                                                          const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(
        m_context, "dashboardComputers", dbc::sqlStatement<"dashboardComputers">(),
        dbc::sqlStatement<"dashboardComputersByTime">(), dashboard_grids_detail::DashboardInput::ExcludeRemoved,
        request, body, token);
}

// Has a time-bound statement like the computers list, but adds no condition on removed computers.
HttpReply FrontendDashboardGridRoutes::dashboardExecutables(const HttpRequest& request, HttpRequestBodyView body,
                                                            const jwt::Token& token)
{
    return dashboard_grids_detail::runDashboardGrid(m_context, "dashboardExecutables",
                                                    dbc::sqlStatement<"dashboardExecutables">(),
                                                    dbc::sqlStatement<"dashboardExecutablesByTime">(),
                                                    dashboard_grids_detail::DashboardInput::None, request, body, token);
}

// Bypasses the shared helper because its scope is a single group: it checks access to the
// selection, then combines the caller's own parameters with a filter on that one node.
HttpReply FrontendDashboardGridRoutes::dashboardTopExecutables(const HttpRequest& request, HttpRequestBodyView body,
                                                               const jwt::Token& token)
{
    const auto timing = m_context.startTiming("dashboardTopExecutables");
    const HandlerCapabilityJsonGenerator& queries = m_context.grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    // Runs before the query so that a request with "refresh": true gets its page from the
    // recomputed statistics.
    m_dashboardStatistic.refreshModuleEventsStatsIfRequested(document);
    // The statistics are kept per group: the selected group's own rows, no subgroup list.
    const groups::INodePtr group = parseGroupSelection(document, m_context.access().groups);
    // The refusal is raised before any input is built, so the query does not run for a group the
    // caller may not see.
    if (!m_context.canSeeNode(group, token))
        throw utils::DomainError(utils::ErrorCode::Forbidden, "No access to the selected group");
    json_generator::JGInputFilters inputs = queries.makeUserQueryParameters(token);
    // The filter carries the selected node alone. The group-scoped inputs of the other grids would
    // also bring in what lies below it, which does not fit rows kept per group.
    inputs.add(json_generator::input::GroupFilter{group});
    return queries.produceCancellableResult(request, dbc::sqlStatement<"dashboardTopExecutables">(), document,
                                            token.getUserUuid(), token, std::move(inputs));
}

// Follows the same steps as the top executables route, but replaces the single group filter and
// its refusal with the list of nodes the caller may see under the selection.
HttpReply FrontendDashboardGridRoutes::dashboardTopExecutableInstances(const HttpRequest& request,
                                                                       HttpRequestBodyView body,
                                                                       const jwt::Token& token)
{
    const auto timing = m_context.startTiming("dashboardTopExecutableInstances");
    const HandlerCapabilityJsonGenerator& queries = m_context.grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    m_dashboardStatistic.refreshModuleEventsStatsIfRequested(document);
    // No refusal: a selection the caller may not see shows what the caller may see below it, maybe nothing.
    const groups::INodePtr group = parseGroupSelection(document, m_context.access().groups);
    json_generator::JGInputFilters inputs = queries.makeUserQueryParameters(token);
    // This list takes the place of the access check in the route above: the checker collects the
    // groups and computers under the selection for which the caller has the visibility right, and
    // the query receives those instead of the selected node.
    inputs.add(json_generator::input::AccessibleGroups{
        m_context.access()
            .checkerFor(token.getUserUuid())
            .getAccessibleGroups(group, group_rights::computerVisibility(),
                                 AccessChecker::Collect::SubtreeGroupsAndComputers),
        false});
    return queries.produceCancellableResult(request, dbc::sqlStatement<"dashboardTopExecutableInstances">(), document,
                                            token.getUserUuid(), token, std::move(inputs));
}

}  // namespace web

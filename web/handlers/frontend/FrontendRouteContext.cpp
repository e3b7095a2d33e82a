/*
 * Gives the route families guarded access to services that may be absent. grid() and access() turn
 * a null pointer into an exception, and canSeeNode() and creationHomeGroup() go through them, so
 * they throw as well when a service is missing.
 */
#include "web/handlers/frontend/FrontendRouteContext.h"

#include <optional>
#include <span>
#include <string>

#include "common/errors/DomainError.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/AccessChecker.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"

namespace web
{

// Stores the pointers without owning them, so what they point to must outlive the context.
FrontendRouteContext::FrontendRouteContext(IReporting& reporting, const utils::ITimeSource& time,
                                           const HandlerAccessContext* access,
                                           const HandlerCapabilityJsonGenerator* grid,
                                           const HandlerCapabilityTelemetry* telemetry)
    : m_reporting(reporting), m_time(time), m_access(access), m_grid(grid), m_telemetry(telemetry)
{
}

std::optional<TimingSample> FrontendRouteContext::startTiming(std::string_view member) const
{
    if (!m_telemetry)
        return std::nullopt;
    // The member "remediation" gives the sample name "FrontendHandler::remediation".
    return m_telemetry->startTimingSample("FrontendHandler::" + std::string(member));
}

const HandlerCapabilityJsonGenerator& FrontendRouteContext::grid() const
{
    // Throwing here lets callers use the reference without a null test; optionalGrid() is for
    // those that can do without.
    if (!m_grid)
        throw utils::DomainError(utils::ErrorCode::Unavailable, "The grid queries are not set up");
    return *m_grid;
}

const HandlerAccessContext& FrontendRouteContext::access() const
{
    if (!m_access)
        throw utils::DomainError(utils::ErrorCode::Unavailable, "The access groups are not set up");
    return *m_access;
}

bool FrontendRouteContext::canSeeNode(const groups::INodePtr& node, const jwt::Token& token) const
{
    return access().checkerFor(token.getUserUuid()).canAccessObject(node);
}

std::variant<std::int32_t, utils::ErrorCode>
FrontendRouteContext::creationHomeGroup(const jwt::Token& token, const taliso::AccessRight& right) const
{
    const HandlerAccessContext& context = access();
    const jwt::Token::UserUuid& user = token.getUserUuid();
    const groups::INodePtr home = context.groups.findByUuid(context.homeGroups.getHomeGroup(user, right));
    // The null test must come first, as getId() needs a node; a node with id -1 counts as not
    // found.
    if (!home || home->getId() == -1)
        return utils::ErrorCode::InvalidInput;
    // The single right is viewed in place as a span of length one, so nothing is copied.
    if (!grid().isAccessToObjectsAllowed(home->getId(), user, std::span<const taliso::AccessRight>(&right, 1)))
        return utils::ErrorCode::Forbidden;
    return home->getId();
}

}  // namespace web

#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "common/errors/ErrorCode.h"
#include "db/groups/INode.h"
#include "web/auth/Token.h"
#include "web/handlers/TimingSample.h"

class IReporting;

namespace utils
{
class ITimeSource;
}  // namespace utils

namespace taliso
{
struct AccessRight;
}  // namespace taliso

namespace web
{

class HandlerCapabilityJsonGenerator;
class HandlerCapabilityTelemetry;
struct HandlerAccessContext;

// What every route family of the web console shares: the log, the clock and, when the application has the
// console services, the user's groups and rights, the grid queries and the timing samples.
class FrontendRouteContext
{
public:
    // Each pointer may be null: the routes that need the groups or the grid then answer 503, and nothing
    // is timed.
    FrontendRouteContext(IReporting& reporting, const utils::ITimeSource& time, const HandlerAccessContext* access,
                         const HandlerCapabilityJsonGenerator* grid, const HandlerCapabilityTelemetry* telemetry);
    FrontendRouteContext(const FrontendRouteContext&) = delete;
    FrontendRouteContext& operator=(const FrontendRouteContext&) = delete;

    IReporting& reporting() const { return m_reporting; }
    // The clock the routes date what they create by.
    const utils::ITimeSource& time() const { return m_time; }

    // The route's timing sample, named "FrontendHandler::<member>" as the telemetry has always named the
    // console's routes; none without telemetry. Held on the route's stack, it records the call's duration on
    // every exit.
    std::optional<TimingSample> startTiming(std::string_view member) const;
    // The grid capability; HttpError 503 when the routes were built without one.
    const HandlerCapabilityJsonGenerator& grid() const;
    // The grid capability, none when the routes were built without one.
    const HandlerCapabilityJsonGenerator* optionalGrid() const { return m_grid; }
    // The user's groups and rights; HttpError 503 without the console services.
    const HandlerAccessContext& access() const;
    // Whether the user may see the node: a group in the user's visible groups or "Unmanaged"; a computer
    // whose parent group gives the user computer visibility, or is "Unmanaged", or that the user is
    // granted by its own UUID.
    bool canSeeNode(const groups::INodePtr& node, const jwt::Token& token) const;
    // The id of the user's home group for the right, where what the user creates with it is kept: InvalidInput
    // when the groups tree does not hold that group, Forbidden when the user may not create objects there.
    std::variant<std::int32_t, utils::ErrorCode> creationHomeGroup(const jwt::Token& token,
                                                                   const taliso::AccessRight& right) const;

private:
    IReporting& m_reporting;
    const utils::ITimeSource& m_time;
    const HandlerAccessContext* m_access;
    const HandlerCapabilityJsonGenerator* m_grid;
    const HandlerCapabilityTelemetry* m_telemetry;
};

}  // namespace web

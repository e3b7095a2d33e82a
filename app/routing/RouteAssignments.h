#pragma once

#include <span>
#include <string_view>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "web/http/RouteCallables.h"

namespace web
{
class AuditHandler;
}  // namespace web

namespace application
{

// The audit pair an audited route hands to its audit adapter. The method is the route's method
// pattern ("POST", "GET|POST"), the path its path pattern, both as registered.
struct AuditAssignment
{
    std::string_view method;
    std::string_view path;
    ah::DatabaseObjectType objectType;
    ah::ActionHistoryOperation operation;
};

// The console routes whose asynchronous call may be answered 202 and fetched later: the grid, count,
// dashboard and statistics reads. Every other asynchronous route waits for its handler.
std::span<const std::string_view> backgroundAcceptedRoutes();
bool isAcceptedInBackground(std::string_view pathPattern);

std::span<const AuditAssignment> auditAssignments();
// The pair of the route with this path pattern whose method pattern admits `method` ("PUT", or a
// whole pattern such as "GET|POST"); null when the route is not audited.
const AuditAssignment* findAuditAssignment(std::string_view method, std::string_view pathPattern);
// The pair of an audited route that audit records: std::logic_error ("No audit for the route <method> <path>")
// when the route has none or there is no audit handler.
const AuditAssignment& requireAuditAssignment(std::string_view method, std::string_view pathPattern,
                                              const web::AuditHandler* audit);

// PUT "/AUTOUPDATE/PINGS/(.+)": agents only check that the server answers; 200, empty body, at once.
web::HttpRouteCallable makeAutoupdatePingRoute();

}  // namespace application

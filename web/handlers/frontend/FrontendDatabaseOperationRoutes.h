#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace dbc
{
class IConnectionManager;
}

namespace da
{
class IDatabaseServerData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class RunningRequestsRegistry;

// Stopping the database statement that one of the caller's own list requests is running.
class FrontendDatabaseOperationRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IDatabaseServerData>;

    // The list requests that run now, and the connections whose statements they run.
    FrontendDatabaseOperationRoutes(const FrontendRouteContext& context, Data data, RunningRequestsRegistry& running,
                                    dbc::IConnectionManager& connections);

    // DELETE "/FRONTEND/DB_OPERATIONS/([\w-]+)" (argument "UUID"): stops on the database server the statement
    // that the caller's list request tagged with that identifier is running. Only the user who sent the list
    // request can stop it; for anyone else, for an identifier that is unknown, finished or malformed, nothing
    // happens. The answer is 200 in every case, so that the console need not tell them apart.
    HttpReply stopDatabaseOperationsForRequest(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    RunningRequestsRegistry& m_running;
    dbc::IConnectionManager& m_connections;
};

}  // namespace web

#pragma once

#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;
namespace dbc
{
class IConnectionManager;
}

namespace web
{

class HandlerCapabilityDataAccess;
class RunningRequestsRegistry;

// The web console's own routes that belong to no single kind of object.
class FrontendHandler
{
public:
    FrontendHandler(IReporting& reporting, const HandlerCapabilityDataAccess& data, RunningRequestsRegistry& running,
                    dbc::IConnectionManager& connections)
        : m_reporting(reporting), m_data(data), m_running(running), m_connections(connections)
    {
    }

    // DELETE "/FRONTEND/DB_OPERATIONS/([\w-]+)" (argument "UUID"): stops on the database server the statement
    // that the caller's list request tagged with that identifier is running. Only the user who sent the list
    // request can stop it; for anyone else, for an identifier that is unknown, finished or malformed, nothing
    // happens. The answer is 200 in every case, so that the console need not tell them apart.
    HttpReply stopDatabaseOperationsForRequest(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token);

private:
    IReporting& m_reporting;
    const HandlerCapabilityDataAccess& m_data;
    RunningRequestsRegistry& m_running;
    dbc::IConnectionManager& m_connections;
};

}  // namespace web

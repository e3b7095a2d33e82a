#pragma once

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IAutoExclusionsData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The computers that learning mode watches.
class FrontendLearningModeRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IAutoExclusionsData>;

    FrontendLearningModeRoutes(const FrontendRouteContext& context, Data data);

    // POST "/FRONTEND/MACHINES/LEARNINGMODE": the computers a learning period watches, from the machines
    // grid's selection; no selection on the root group ("groupId" 1) watches all of them again.
    HttpReply storeLearningModeComputers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                         AuditHandler::AuditHelper& audit);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
};

}  // namespace web

#pragma once

#include <functional>

#include "common/json/JsonValue.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/RemediationOutcome.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IActionHistoryData;
class IObjectTagsData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class HandlerCapabilityQol;
class IRemediationRunner;
class FrontendHashRoutes;

// The console's remediation routes: a remediation request run through the server's remediation handlers
// after the checks of the caller's rights on what it targets.
class FrontendRemediationRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IActionHistoryData, da::IObjectTagsData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The server's remediation handlers; without them the remediation routes answer 503.
        const IRemediationRunner* remediations = nullptr;
        // Whether the token's user is a staff account, whose changes get the tag of the setting Qol.Tag; none treats
        // every caller as a customer.
        std::function<bool(const jwt::Token& token)> isStaffAccount{};
        // The tag of the staff accounts' changes; without it nothing is tagged.
        const HandlerCapabilityQol* staffTags = nullptr;
    };

    FrontendRemediationRoutes(const FrontendRouteContext& context, Data data, FrontendHashRoutes& hash,
                              Collaborators collaborators);

    // POST "/FRONTEND/REMEDIATION", body {"action", "computer", "alarm", ...}: runs the remediation the
    // request names (dispatchRemediation) after checking that the user may see its "computer" (403 and a
    // FORBIDDEN record when not, 400 for a "computer" that is no computer id). Writes its own audit record
    // (the computer, the remediation kind, the outcome) when the request names a computer; a staff account's
    // remediation tags the detection "alarm" it answers.
    HttpReply remediation(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          AuditHandler::AuditHelper& audit);

    // POST "/FRONTEND/REMEDIATEINCIDENT" and "/FRONTEND/REMEDIATEINCIDENT/BLOCKHASH": a remediation for an
    // incident, answered as remediation and blockHash answer the same request.
    HttpReply remediateIncidentAction(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                      AuditHandler::AuditHelper& audit);
    HttpReply remediateIncidentBlockHash(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                         AuditHandler::AuditHelper& audit);

    // Finds the handler of the request's "action" (400 without one), checks the user's rights on every
    // computer it targets (403 at the first that fails; without targets, on the whole tree) and runs it.
    RemediationOutcome dispatchRemediation(const utils::JsonValuePtr& request, const jwt::Token& token,
                                           audit_log::IAuditContext& audit);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    FrontendHashRoutes& m_hash;
    const Collaborators m_collaborators;
};

}  // namespace web

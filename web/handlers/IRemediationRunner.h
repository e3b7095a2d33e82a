#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/json/JsonValue.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/handlers/RemediationOutcome.h"

namespace audit_log
{
class IAuditContext;
}  // namespace audit_log

namespace web
{

struct ActionAuthenticationInfo;

// The remediation handlers as the console routes see them: what a request's "action" would do, for the
// route's checks, and running it. The application implements it over its remediation handlers.
class IRemediationRunner
{
public:
    // The handler of a request, as far as the route checks it.
    struct Action
    {
        // The remediation kind, the second id of the route's audit record.
        std::int32_t kind = 0;
        // What a user needs on each target computer.
        std::vector<taliso::AccessRight> requiredRights;
        // The computers the request would touch; empty when it names none.
        std::vector<int> targetComputers;
    };

    virtual ~IRemediationRunner() = default;

    // None for a request without a string "action" or with an action no handler has.
    virtual std::optional<Action> describe(const utils::JsonValuePtr& request) const = 0;
    // Runs the request's handler: 200 when the work was handed on, else 400 (also for an unknown action),
    // with the handler's message. A member of the wrong kind may throw JsonParserError.
    virtual RemediationOutcome run(const utils::JsonValuePtr& request, audit_log::IAuditContext& audit,
                                   const std::optional<ActionAuthenticationInfo>& caller) const = 0;
};

}  // namespace web

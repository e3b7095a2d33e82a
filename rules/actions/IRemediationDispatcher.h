#pragma once

#include "rules/actions/RemediationAnswer.h"

#include <string_view>

namespace rules
{

// The agents' side of the rule actions: finds the remediation registered for a request document's
// "action" ("killProcess", "submitToSandvault", "isolate", "shutdown", "logOutUser", "reboot") and
// runs it without recording an audit trail of its own. Shared by all upload threads; guards itself.
class IRemediationDispatcher
{
public:
    virtual ~IRemediationDispatcher() = default;

    // A document that names no registered action, or that cannot be parsed, answers a failure.
    virtual RemediationAnswer remediate(std::string_view document) = 0;

    // Runs the "blockHash" remediation, which sends the banned hashes to the agents.
    virtual void dispatchBlockHash() = 0;
};

}  // namespace rules

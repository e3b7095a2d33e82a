#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "agents/remediations/RemediationCaller.h"
#include "common/json/JsonValue.h"
#include "common/vocabulary/rights/AccessRight.h"

namespace audit_log
{
class IAuditContext;
}  // namespace audit_log
namespace control_channel
{
class IControlHandler;
}  // namespace control_channel

namespace remediations
{

// Whether the work was handed on (a job queued for an agent, a task created in the management console) and
// the message the caller passes on, usually a JSON object.
using RemediationResult = std::pair<bool, std::optional<std::string>>;

// One remediation action, named by the request's "action". No handler waits for an agent to act.
class IRemediationHandler
{
public:
    virtual ~IRemediationHandler() = default;

    // The action name: the registry key and, for agent jobs, the job name.
    virtual const char* name() const = 0;
    // The AgentTaskType value that callers store as the second id of their audit record.
    virtual int kind() const = 0;
    // What a console user needs on each target computer.
    virtual std::span<const taliso::AccessRight> requiredAccessRights() const = 0;
    // The computers the action would touch, for the caller's authorisation check; empty for bad JSON.
    virtual std::vector<int> targetComputers(const utils::JsonValuePtr& action) = 0;
    // audit may be null (no user involved); caller is empty for rule actions and synchronisations.
    virtual RemediationResult remediate(const utils::JsonValuePtr& action, audit_log::IAuditContext* audit,
                                        const std::optional<RemediationCaller>& caller) = 0;
    // The agents' control channel; null detaches it. Handlers that do not reach agents ignore it.
    virtual void setControlHandler(control_channel::IControlHandler* channel) = 0;
};

}  // namespace remediations

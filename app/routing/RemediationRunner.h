#pragma once

#include "web/handlers/IRemediationRunner.h"
#include "web/handlers/RemediationOutcome.h"

namespace remediations
{
class RemediationsManager;
}  // namespace remediations

namespace application
{

// The web console's way to the remediation handlers: what the console routes ask of the manager, in the
// web library's own terms.
class RemediationRunner final : public web::IRemediationRunner
{
public:
    explicit RemediationRunner(remediations::RemediationsManager& manager) : m_manager(manager) {}

    std::optional<Action> describe(const utils::JsonValuePtr& request) const override;
    web::RemediationOutcome run(const utils::JsonValuePtr& request, audit_log::IAuditContext& audit,
                                const std::optional<web::ActionAuthenticationInfo>& caller) const override;
    // The "blockHash" remediation after the console changed blocks.
    web::RemediationOutcome dispatchBlockHash() const;

private:
    remediations::RemediationsManager& m_manager;
};

}  // namespace application

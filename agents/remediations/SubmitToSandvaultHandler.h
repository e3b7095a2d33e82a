#pragma once

#include <atomic>

#include "agents/remediations/IRemediationHandler.h"

class IReporting;

namespace remediations
{

// "submitToSandvault": asks one of the listed computers' agents, whichever polls first, to upload a file to
// the cloud sandbox.
class SubmitToSandvaultHandler final : public IRemediationHandler
{
public:
    static constexpr const char* actionName = "submitToSandvault";

    explicit SubmitToSandvaultHandler(IReporting& reporting) : m_reporting(reporting) {}

    const char* name() const override { return actionName; }
    int kind() const override;
    std::span<const taliso::AccessRight> requiredAccessRights() const override;
    // The "computerIds" of the action.
    std::vector<int> targetComputers(const utils::JsonValuePtr& action) override;
    // A bad action reaches the caller as JsonParserError naming the member; nothing is queued then.
    RemediationResult remediate(const utils::JsonValuePtr& action, audit_log::IAuditContext* audit,
                                const std::optional<RemediationCaller>& caller) override;
    void setControlHandler(control_channel::IControlHandler* channel) override { m_control.store(channel); }

private:
    IReporting& m_reporting;
    std::atomic<control_channel::IControlHandler*> m_control{nullptr};
};

}  // namespace remediations

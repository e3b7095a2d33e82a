#pragma once

#include <atomic>

#include "agents/remediations/IRemediationHandler.h"

namespace groups
{
class IGroupsManager;
}  // namespace groups
class IReporting;

namespace remediations
{

class IConsoleTasks;

// "sync": asks one computer's agent to report at once and the management console to wake the computer up.
class ForceSyncHandler final : public IRemediationHandler
{
public:
    static constexpr const char* actionName = "sync";

    // consoleTasks is null without a management console: only the agent is asked.
    ForceSyncHandler(IReporting& reporting, groups::IGroupsManager& groups, IConsoleTasks* consoleTasks);

    const char* name() const override { return actionName; }
    int kind() const override;
    // A console user may only make the computers poll that the user may use.
    std::span<const taliso::AccessRight> requiredAccessRights() const override;
    // The "computer" of the action.
    std::vector<int> targetComputers(const utils::JsonValuePtr& action) override;
    // (false, none) for a bad action or a computer the groups do not hold; waits for the console's answer.
    RemediationResult remediate(const utils::JsonValuePtr& action, audit_log::IAuditContext* audit,
                                const std::optional<RemediationCaller>& caller) override;
    void setControlHandler(control_channel::IControlHandler* channel) override { m_control.store(channel); }

private:
    IReporting& m_reporting;
    groups::IGroupsManager& m_groups;
    IConsoleTasks* m_consoleTasks;
    std::atomic<control_channel::IControlHandler*> m_control{nullptr};
};

}  // namespace remediations

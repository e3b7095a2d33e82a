#pragma once

#include <array>
#include <optional>
#include <string>

#include "agents/remediations/IRemediationHandler.h"
#include "agents/remediations/MendrixTaskTypes.h"

namespace groups
{
class IGroupsManager;
}  // namespace groups
namespace utils
{
class ITimeSource;
struct MachineKey;
}  // namespace utils
class IReporting;

namespace remediations
{

// A computer task that the management console carries out (T is one of the tag types of MendrixTaskTypes.h):
// the console creates the task for the computer, is asked to wake the computer up, and the result carries
// the console's task UUID as {"taskUuid": ...}; failures carry {"message": ...}. Never reaches agents.
template <typename T>
class MendrixTaskRemediationHandler final : public IRemediationHandler
{
public:
    // consoleTasks is null without a management console.
    MendrixTaskRemediationHandler(IReporting& reporting, groups::IGroupsManager& groups, IConsoleTasks* consoleTasks,
                                  utils::ITimeSource& time);

    const char* name() const override { return T::name; }
    int kind() const override { return static_cast<int>(T::kind); }
    std::span<const taliso::AccessRight> requiredAccessRights() const override { return m_rights; }
    // The "computer" of the action.
    std::vector<int> targetComputers(const utils::JsonValuePtr& action) override;
    // Blocks until the console has answered the task request and the wake-up call.
    RemediationResult remediate(const utils::JsonValuePtr& action, audit_log::IAuditContext* audit,
                                const std::optional<RemediationCaller>& caller) override;
    void setControlHandler(control_channel::IControlHandler*) override {}

private:
    RemediationResult fail(const std::string& text, const utils::MachineKey* machine) const;

    IReporting& m_reporting;
    groups::IGroupsManager& m_groups;
    IConsoleTasks* m_consoleTasks;
    utils::ITimeSource& m_time;
    std::array<taliso::AccessRight, 2> m_rights;
};

extern template class MendrixTaskRemediationHandler<MendrixLogOut>;
extern template class MendrixTaskRemediationHandler<MendrixIntegrate>;
extern template class MendrixTaskRemediationHandler<MendrixIsolate>;
extern template class MendrixTaskRemediationHandler<MendrixProbelogLog>;
extern template class MendrixTaskRemediationHandler<MendrixTaskScan>;
extern template class MendrixTaskRemediationHandler<MendrixTaskShutdown>;
extern template class MendrixTaskRemediationHandler<MendrixTaskReboot>;

}  // namespace remediations

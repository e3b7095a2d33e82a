#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agents/remediations/IRemediationHandler.h"
#include "db/access/DataAreaSupplier.h"

namespace da
{
class IActionHistoryData;
class IModuleInformationData;
class IProcessesData;
}  // namespace da
class IReporting;

namespace remediations
{

// "killProcess": asks agents to kill processes, one job per process for the computer it runs on. The
// action names the process itself ("computerId", "processId", "sha1", "sha256") or stored processes by
// their database ids ("dbProcessesIds"); for those, every request is audited here.
class KillProcessHandler final : public IRemediationHandler
{
public:
    static constexpr const char* actionName = "killProcess";

    struct KillProcessRequest
    {
        int computerId = 0;
        // The operating system's process id.
        int processId = 0;
        std::string sha1;
        std::string sha256;
        std::optional<std::int64_t> dbProcessId;
        bool submitted = false;
    };

    // The stored processes and their modules are read through one object of processes for each action; the
    // audit records are stored through one of audits.
    using ProcessLookups = da::DataAreasSupplier<da::IProcessesData, da::IModuleInformationData>;
    KillProcessHandler(IReporting& reporting, ProcessLookups processes,
                       da::DataAreaSupplier<da::IActionHistoryData> audits);

    const char* name() const override { return actionName; }
    int kind() const override;
    std::span<const taliso::AccessRight> requiredAccessRights() const override;
    std::vector<int> targetComputers(const utils::JsonValuePtr& action) override;
    // Submits what could be found; (false, {"failedProcessesIds":[...]}) names the stored processes that
    // could not be read, and (false, none) an action with nothing to kill or a bad one.
    RemediationResult remediate(const utils::JsonValuePtr& action, audit_log::IAuditContext* audit,
                                const std::optional<RemediationCaller>& caller) override;
    void setControlHandler(control_channel::IControlHandler* channel) override { m_control.store(channel); }

    void submitRequest(const KillProcessRequest& request);

private:
    struct ParsedAction
    {
        std::vector<KillProcessRequest> requests;
        std::vector<std::int64_t> failed;
    };

    // JsonParserError for a bad action, the database's exceptions for a failed lookup.
    ParsedAction parse(const utils::JsonValuePtr& action) const;
    void audit(const std::vector<KillProcessRequest>& requests, audit_log::IAuditContext* context) const noexcept;

    IReporting& m_reporting;
    ProcessLookups m_processes;
    da::DataAreaSupplier<da::IActionHistoryData> m_audits;
    std::atomic<control_channel::IControlHandler*> m_control{nullptr};
};

}  // namespace remediations

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "agents/remediations/BanHashesHandler.h"
#include "agents/remediations/IRemediationHandler.h"
#include "agents/remediations/KillProcessHandler.h"

namespace control_channel
{
class ISqlClientsStatusWriter;
}  // namespace control_channel
namespace groups
{
class IGroupsManager;
}  // namespace groups
namespace utils
{
class ITimeSource;
}  // namespace utils
class IReporting;

namespace remediations
{

class IConsoleTasks;

// The registry of the remediation handlers by action name: the one way in for the web console, rule actions,
// the console synchronisation and every other caller. Filled in the constructor and not changed while the
// server serves, so lookups take no lock; each handler guards its own state.
class RemediationsManager
{
public:
    // What the handlers borrow. consoleTasks is null when no management console is configured and
    // statusWriter when the agents' ban-list lag is not recorded.
    struct Services
    {
        IReporting& reporting;
        // The database areas of the handlers that read or store there.
        BanHashesHandler::BanLists banLists;
        KillProcessHandler::ProcessLookups processes;
        da::DataAreaSupplier<da::IActionHistoryData> audits;
        groups::IGroupsManager& groups;
        // Dates the console tasks' expiry.
        utils::ITimeSource& time;
        IConsoleTasks* consoleTasks = nullptr;
        control_channel::ISqlClientsStatusWriter* statusWriter = nullptr;
    };

    // Creates and registers every handler; none has a control channel yet.
    explicit RemediationsManager(const Services& services);
    ~RemediationsManager();
    RemediationsManager(const RemediationsManager&) = delete;
    RemediationsManager& operator=(const RemediationsManager&) = delete;

    // Replaces (and destroys) a handler already registered under the same name.
    void registerHandler(std::unique_ptr<IRemediationHandler> handler);
    // The handler of the request's "action"; null for a request without a string "action" or with an
    // action nobody registered (names are case-sensitive).
    IRemediationHandler* findHandler(const utils::JsonValuePtr& action) const;
    // Tells the agents that the banned hashes may have changed: runs "blockHash". 200, or 400 when it did
    // not run (no handler, or no control channel yet).
    std::pair<int, std::optional<std::string>> dispatchBlockHash(audit_log::IAuditContext* audit) const;
    // Attaches the agents' control channel to every handler; null detaches it.
    void setControlHandler(control_channel::IControlHandler* channel);

private:
    template <typename T>
    void registerConsoleTask(const Services& services);

    IReporting& m_reporting;
    std::unordered_map<std::string, std::unique_ptr<IRemediationHandler>> m_handlers;
};

}  // namespace remediations

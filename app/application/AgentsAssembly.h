#pragma once

#include <memory>

namespace groups
{
class ComputerGroupsLookup;
}  // namespace groups
namespace utils
{
class ConfigurationManager;
}
namespace groups
{
class DatabaseGroupsManager;
}  // namespace groups
namespace agents
{
class DownloadModuleManager;
}
namespace control_channel
{
class IControlHandler;
}  // namespace control_channel
namespace groups
{
class IGroupsCache;
}  // namespace groups
class IReporting;
namespace audit_log
{
class IActionHistoryStore;
}  // namespace audit_log
namespace tasks
{
class RemlinkHandler;
}  // namespace tasks

namespace control_channel
{
class ComputerInfoHandler;
class RulesEvaluationDataChangeHandler;
}  // namespace control_channel

namespace da
{
class IDataAccessFactory;
}  // namespace da
namespace rules
{
class ITargetsForRulesAndExclusionsHandler;
}

namespace impl
{
class AsioServerBase;
}

namespace events
{
class IEventsUploadHandler;
}

namespace web
{
class RequestAuthHandler;
}  // namespace web
namespace shell_commander
{
class ShellCommanderHandler;
}

namespace console
{
class IKorvanOrvelConnector;
}  // namespace console
namespace remediations
{
class IConsoleTasks;
class RemediationsManager;
class RulesRemediationDispatcher;
}  // namespace remediations

namespace application
{

// The agents' side of the server: the computer groups the agents belong to, the control channel with the jobs
// behind it (computer information, downloads, live terminals, the remote connector) and the agents'
// listener's routes. The application calls the steps in its initialisation order.
class AgentsAssembly
{
public:
    AgentsAssembly(IReporting& reporting, utils::ConfigurationManager& configuration,
                   da::IDataAccessFactory& dataAccess);
    ~AgentsAssembly();
    AgentsAssembly(const AgentsAssembly&) = delete;
    AgentsAssembly& operator=(const AgentsAssembly&) = delete;

    // The cache the groups manager and the console's machine synchronisation share; before the database steps.
    void createGroupsCache();
    // The groups manager over the stored tree, with the mock groups merged in when asked for, and the computer
    // information handler over it.
    void createGroups(bool mockGroups);
    void createDownloads();
    void createLiveTerminals();
    // The remediation handlers, after the groups; they reach agents once setupRoutes has made the control
    // channel. The connector is null without a management console.
    void createRemediations(std::shared_ptr<console::IKorvanOrvelConnector> connector);
    // The agents' control channel on the data server's I/O context, the handlers that reach agents through it
    // and the agents' listener's routes. With client certificates, every route, whatever its handler, is
    // checked against the computer the certificate names.
    // The upload routes come first, with the upload handler when there is one.
    // The diff routes tailor rules and exclusions to a computer through the rule targets.
    void setupRoutes(impl::AsioServerBase& server, control_channel::RulesEvaluationDataChangeHandler* rulesChanges,
                     std::shared_ptr<events::IEventsUploadHandler> uploads, bool clientCertificates,
                     rules::ITargetsForRulesAndExclusionsHandler& ruleTargets);
    // The agents' update pings and error reports on the plain-HTTP listener, for agents that have no TLS; after
    // the groups.
    void addPlainRoutes(impl::AsioServerBase& plain);
    // The live terminal's console socket on the web console's listener; its tokens are checked by the console's
    // login gate, which must outlive the listener.
    void addConsoleShellRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate);
    // Sends the agents the remote configuration of the settings and, when Server.ClearConnectorOfflineEvents
    // is set, the job that clears their connector-offline events. After the agents' routes.
    void submitRemoteConfiguration();
    // The control channel runs on the agents' listener's I/O context, so it goes before the listener; nothing
    // may reach it through the handlers once it is gone.
    void releaseControlHandler(control_channel::RulesEvaluationDataChangeHandler* rulesChanges);

    groups::IGroupsCache* groupsCache() const noexcept { return m_groupsCache.get(); }
    const std::shared_ptr<groups::DatabaseGroupsManager>& groupsManager() const noexcept { return m_groupsManager; }
    const std::shared_ptr<control_channel::ComputerInfoHandler>& computerInfoHandler() const noexcept
    {
        return m_computerInfoHandler;
    }
    shell_commander::ShellCommanderHandler* shellCommander() const noexcept { return m_shellCommander.get(); }
    // The remote connector process; null before createLiveTerminals.
    tasks::RemlinkHandler* remlink() const noexcept { return m_remlink.get(); }
    // Null before createDownloads.
    agents::DownloadModuleManager* downloadManager() const noexcept { return m_downloadManager.get(); }
    // Null before createRemediations.
    remediations::RemediationsManager* remediations() const noexcept { return m_remediations.get(); }
    // What rule actions run remediations through; null before createRemediations.
    remediations::RulesRemediationDispatcher* rulesRemediations() const noexcept { return m_rulesRemediations.get(); }
    // Null before setupRoutes.
    control_channel::IControlHandler* controlHandler() const noexcept { return m_controlHandler.get(); }

private:
    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    da::IDataAccessFactory& m_dataAccess;
    std::shared_ptr<groups::IGroupsCache> m_groupsCache;
    std::shared_ptr<groups::DatabaseGroupsManager> m_groupsManager;
    std::unique_ptr<groups::ComputerGroupsLookup> m_groupsLookup;
    std::shared_ptr<control_channel::ComputerInfoHandler> m_computerInfoHandler;
    std::shared_ptr<agents::DownloadModuleManager> m_downloadManager;
    std::shared_ptr<shell_commander::ShellCommanderHandler> m_shellCommander;
    std::unique_ptr<tasks::RemlinkHandler> m_remlink;
    // The live terminal's connect, command and disconnect records.
    std::unique_ptr<audit_log::IActionHistoryStore> m_shellAudit;
    // Before the control channel: its jobs borrow the handlers, so the handlers go after it.
    std::unique_ptr<remediations::IConsoleTasks> m_consoleTasks;
    std::unique_ptr<remediations::RemediationsManager> m_remediations;
    std::unique_ptr<remediations::RulesRemediationDispatcher> m_rulesRemediations;
    std::shared_ptr<control_channel::IControlHandler> m_controlHandler;
};

}  // namespace application

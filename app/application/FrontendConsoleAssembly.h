#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "web/handlers/HandlerCapabilityRuleHelper.h"

namespace cloudutils
{
class CloudInfoCollector;
}
namespace agents
{
class DownloadModuleManager;
}
namespace utils
{
class CredentialsStore;
}
class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace web
{
class VirtualUsersManager;
}  // namespace web
namespace utils
{
class ConfigurationManager;
}
namespace dbc
{
class IConnectionManager;
}
namespace da
{
class IDataAccessFactory;
}  // namespace da
namespace groups
{
class IGroupsManager;
}
namespace control_channel
{
class ComputerInfoHandler;
class IRulesEvaluationDataChangeHandler;
}  // namespace control_channel
namespace console
{
class IKorvanOrvelConnector;
}
namespace korvan_modules_framework
{
class IKorvanModulesFramework;
}
namespace cloudutils
{
class IModuleInfoCache;
}
namespace telemetry
{
class ITelemetryClient;
}
namespace remediations
{
class RemediationsManager;
}
namespace rules
{
class FloodPreventionHandler;
class IEngine;
class IRuleEngineReloader;
class ITargetsForRulesAndExclusionsHandler;
}  // namespace rules
namespace impl
{
class AsioServerBase;
}
namespace web
{
class AsyncRequestsHandler;
class AuthenticationProvider;
class IShellCommander;
class AuthorizationProvider;
class HandlerCapabilityJsonGenerator;
class IUsersTasksControl;
class LoginHandler;
class RequestAuthHandler;
class RulesAndExclusionsHandler;
class RunningRequestsRegistry;
class SlowRequestReporter;
class UserLanguageStore;
}  // namespace web

namespace vq::server::connect_integration
{
class IPublicApiBridge;
}

namespace kelvo_incidents
{
class IIncidentManagementApi;
}  // namespace kelvo_incidents

namespace application
{

// The web console handler with its routes for the user, the home group, the agent count, asynchronous
// results, rule diagnostic tasks, target lists and webhook receivers, and what it needs of the server.
class FrontendConsoleAssembly
{
public:
    // Everything is borrowed and outlives the assembly. The rule engine's parts may be missing (a server
    // that does not evaluate events); diagnostic-task changes then only reach the agents. Without a
    // credential store the report archives have no password and cannot be made.
    struct Collaborators
    {
        IReporting& reporting;
        const utils::ConfigurationManager& configuration;
        utils::CredentialsStore* credentials;
        da::IDataAccessFactory& dataAccess;
        dbc::IConnectionManager& connections;
        groups::IGroupsManager& groups;
        web::AuthenticationProvider& authentication;
        web::AuthorizationProvider& authorization;
        web::UserLanguageStore& languages;
        control_channel::IRulesEvaluationDataChangeHandler& agents;
        rules::ITargetsForRulesAndExclusionsHandler* ruleTargets;
        rules::IRuleEngineReloader* ruleEngine;
        rules::FloodPreventionHandler* floodPrevention;
        web::ServerTaskPool& serverPool;
        web::AsyncRequestsHandler* asyncRequests;
        // The lists' running requests, which the cancellation route looks up.
        web::RunningRequestsRegistry& runningRequests;
        // The grid queries of the lists.
        const web::HandlerCapabilityJsonGenerator& grid;
        // Where the routes' durations go; may be null.
        telemetry::ITelemetryClient* telemetry = nullptr;
        // What the executables' safe marking tells of changed modules; may be null.
        cloudutils::IModuleInfoCache* moduleInfo = nullptr;
        // Process details, actions, loaded modules and trees: the catalogue the stored-event reads use;
        // without it a process's actions cannot be read.
        const dbc::ISqlStatementsHandler* statements = nullptr;
        // The hash and dashboard statistics routes: the module events statistics, recomputed on request (may
        // be empty), and the collector of modules' cloud reputation (may be null).
        std::function<void()> refreshModuleEventsStats{};
        cloudutils::CloudInfoCollector* cloudInfoCollector = nullptr;
        // The remote shell routes' broker; may be null.
        web::IShellCommander* shell = nullptr;
        // The about view lists the versions of this framework's modules; may be null.
        korvan_modules_framework::IKorvanModulesFramework* modules = nullptr;
        // The Probelog logs of managed computers come from the management console; may be null.
        console::IKorvanOrvelConnector* consoleConnector = nullptr;
        // The server's client of the cloud incident service: with it enabled, the comments of incidents are kept
        // there; may be null.
        std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> incidentApi{};
        // The remediation handlers the hash and remediation routes run; null leaves those routes without
        // them (the agents then learn of changed blocks at their next version check).
        remediations::RemediationsManager* remediations = nullptr;
        // Offers the agents their computers' new tags after the console changed them; may be null.
        control_channel::ComputerInfoHandler* computerInfo = nullptr;
        // The background task routes: the users' background task manager; may be null.
        web::IUsersTasksControl* usersTasks = nullptr;
        // The password of the archives of agents' files, which the script fragment archives share; empty
        // leaves the script fragment routes answering 503.
        std::function<std::string()> downloadArchivePassword{};
        // The download routes' manager of files fetched from the computers; may be null.
        agents::DownloadModuleManager* downloads = nullptr;
        // The days of events the server keeps, where a rule matching task's window starts by default.
        int eventsStorageDays = 0;
        // A fresh engine without rules for the rules and exclusions handler, which compiles the console's
        // rules with it; empty leaves new and changed rules unchecked by the compiler, so stored invalid.
        std::function<std::unique_ptr<rules::IEngine>()> makeRuleValidationEngine{};
        // Brings the incident synchronisation forward after the console changed incidents; may be empty.
        std::function<void()> requestIncidentSync{};
        // The configuration's writable settings, where the rule routes store the detect-only switch; null
        // leaves that switch refused.
        utils::ConfigurationManager* settingsWriter = nullptr;
        // The learning-period exclusion creator is active (it is not after the data's migration).
        bool learningModeActive = false;
        // The console's login, which the public API's login reuses; null leaves that route answering 503.
        web::LoginHandler* login = nullptr;
        // The web console listener's port: the public address's port unless Server.PublicPort is set.
        std::uint16_t webConsolePort = 0;
        // The system users the incident statistics count as one; may be null.
        const web::VirtualUsersManager* virtualUsers = nullptr;
    };

    explicit FrontendConsoleAssembly(const Collaborators& collaborators);
    ~FrontendConsoleAssembly();
    FrontendConsoleAssembly(const FrontendConsoleAssembly&) = delete;
    FrontendConsoleAssembly& operator=(const FrontendConsoleAssembly&) = delete;

    void addRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate);
    // Times the public API's calls; its settings' listener goes to the configuration manager.
    const std::shared_ptr<web::SlowRequestReporter>& slowRequests() const noexcept;
    // Reloads rules and exclusions for the console's changes; null without the rule engine's parts.
    const web::HandlerCapabilityRuleHelper* ruleHelper() const noexcept;

    // The connect API's way into the public API handler of the routes addRoutes made, with those routes'
    // rights and action-history records; null before addRoutes.
    std::shared_ptr<vq::server::connect_integration::IPublicApiBridge> connectBridge() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace application

#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/DataAccessRecords.h"
#include "web/handlers/PurgeProgress.h"
#include "web/handlers/RemediationOutcome.h"

#include "web/auth/Token.h"

namespace utils
{
class ConfigurationManager;
}

namespace da
{
class IDatabaseServerData;
class IPurgeData;
}  // namespace da
namespace korvan_modules_framework
{
class IKorvanModulesFramework;
}
namespace jwt
{
class Token;
}

namespace events
{
class IStoredEventsSource;
}  // namespace events
namespace web
{

class AsyncRequestsHandler;
class HandlerCapabilityJsonGenerator;
class HandlerCapabilityQol;
class IEventFilterRuleWriterFactory;
class HandlerCapabilityTelemetry;
class IModuleSafetyNotice;
class IRulesChangeNotice;
class ITagsChangeNotice;
class AuthenticationProvider;
class IRuleBodyReader;
class IShellCommander;
class IProbelogLogSource;
class IRemediationRunner;
class IUsersTasksControl;
class IDownloadRequests;
struct HandlerAccessContext;

// What the web console's own routes for the user, diagnostic tasks, target lists and webhook receivers
// use beside the handler's data access. All borrowed from the application.
struct FrontendConsoleServices
{
    // The user's groups and rights.
    const HandlerAccessContext& access;
    IRulesChangeNotice& rulesChanged;
    // The password of the diagnostic report archives, read for each request; never logged.
    std::function<std::string()> archivePassword;
    // Where report folders are made (a folder "VQ" in it holds one folder per download).
    std::filesystem::path temporaryRoot;
    // The pool of the long requests; none when the application runs without one.
    AsyncRequestsHandler* asyncRequests = nullptr;
    // The grid queries of the lists, counts, dashboards and single objects; without it those routes answer
    // 503.
    const HandlerCapabilityJsonGenerator* grid = nullptr;
    // Settings that routes read at their point of use; without it every setting has its default.
    const utils::ConfigurationManager* configuration = nullptr;
    // Where the routes' timing samples go; none records nothing.
    const HandlerCapabilityTelemetry* telemetry = nullptr;
    // Alarm details and exclusion proposals: checks the one-time token of an alarm link and issues the
    // console a fresh one; without it alarm links answer 503.
    AuthenticationProvider* authentication = nullptr;
    // Alarm details and exclusion proposals: the texts of rule bodies; without it the alarm pages of rule
    // alarms answer 503.
    const IRuleBodyReader* ruleBodies = nullptr;

    // Computers and groups: the one-time token the console hands on to the management console for the
    // caller's session (a provider's error passes); without it the one-time token route answers 503.
    std::function<std::string(const jwt::Token&)> oneTimeToken{};

    // Executables and module details, safety marking and module hashes: told when modules' safe flags
    // change; none tells no one.
    IModuleSafetyNotice* moduleSafety = nullptr;
    // Process details, actions, loaded modules and trees: the stored events a process's actions are read
    // from; without it the actions route answers 503.
    events::IStoredEventsSource* storedEvents = nullptr;
    // Hash checking, blocking, cleaning and unblocking; dashboard statistics and the reputation wait. Each
    // may be empty: the statistics are then not recomputed on request, no module is queued for its cloud
    // reputation, the reputation wait ends at once, and the agents learn of changed blocks by the
    // banned-hashes version at their next poll.
    // Recomputes the module events statistics now; waits for a run under way instead of starting another.
    std::function<void()> refreshModuleEventsStats{};
    // Queues the modules for a cloud reputation lookup and wakes the collector, without waiting.
    std::function<void(const std::vector<utils::UniqueModuleIdentifier>&)> queueModuleReputation{};
    // Wakes the collector and waits, at most 60 s, until nothing is pending: false when something still is.
    std::function<bool()> waitForModuleReputation{};
    // Tells the agents that blocked hashes changed (the "blockHash" remediation).
    std::function<RemediationOutcome()> dispatchBlockHash{};
    // The remediation routes: the server's remediation handlers; without them those routes answer 503.
    const IRemediationRunner* remediations = nullptr;
    // The size in GiB the database needs to keep the events of the whole storage period, from the stored
    // events' figures; std::runtime_error for settings it cannot work with.
    std::function<double(da::IDatabaseServerData& server, da::IPurgeData& storage, const da::StoredEventsStats& stats)>
        requiredDatabaseSizeGiB{};
    // Whether the token's user is a staff account: the alarms such an account marks get the tag of the
    // setting Qol.Tag, and so do the detections it blocks hashes for; none treats every caller as a customer.
    std::function<bool(const jwt::Token& token)> isStaffAccount{};
    // The tag of the staff accounts' blocks; without it nothing is tagged.
    const HandlerCapabilityQol* staffTags = nullptr;
    // The remote shell routes' broker; without it they answer 503.
    IShellCommander* shell = nullptr;
    // Module activity on a computer: the writer of the event-filter rule downloads; without it that
    // download answers 503.
    const IEventFilterRuleWriterFactory* eventFilterRules = nullptr;

    // About: the module framework whose modules' versions the console lists; without it the list is empty.
    korvan_modules_framework::IKorvanModulesFramework* modules = nullptr;
    // Probelog logs: the management console's logs of managed computers; none when the server has no
    // console connector.
    IProbelogLogSource* probelogs = nullptr;
    // Server statistics: how far the purge that runs now has got, none while none runs; database errors
    // reach the caller. Without it no progress is reported.
    std::function<std::optional<PurgeProgress>(da::IDatabaseServerData& data)> purgeProgress{};
    // Tags: told when executables' or computers' tags change; none tells no one.
    ITagsChangeNotice* tagsChanged = nullptr;
    // Background task routes: the users' background task manager; without it the routes that pause,
    // resume or remove tasks answer 503.
    IUsersTasksControl* usersTasks = nullptr;
    // The password of the archives of files fetched from agents and of script fragments, read for each
    // request; never logged. Without it the script fragment routes answer 503.
    std::function<std::string()> downloadArchivePassword{};
    // Downloads of files from the computers: the download manager; without it the download routes answer
    // 503.
    IDownloadRequests* downloads = nullptr;
    // Rule matching tasks: how many days of events the server keeps, where a task's window starts by
    // default; 0 for the default of 31.
    int eventsStorageDays = 0;
};

}  // namespace web

#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/json/JsonValue.h"
#include "db/access/DataAreaSupplier.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace utils
{
class CredentialsStore;
}
class IReporting;
namespace utils
{
enum class CredentialKind : std::int32_t;
}

namespace utils
{
class ConfigurationManager;
}
namespace da
{
class IConfigurationData;
class IDatabaseServerData;
class IPurgeData;
class IRuleActionsData;
}  // namespace da
namespace events
{
class EventsStatisticMultithreaded;
}

namespace web
{

class StagedSettings;

// The console's constants script "/serverInfo.js" and the server settings page: reading the settings and
// saving the sections the user changed. A save checks every section first and stores nothing unless all
// of them pass; then the changes are written together (and put back when one cannot be written), the
// configuration is published and the running server follows them.
class ServerInfoHandler
{
public:
    // Input of the settings page that a section refuses; its text is shown to the user.
    class ServerSettingError : public std::runtime_error
    {
    public:
        explicit ServerSettingError(const char* text) : std::runtime_error(text) {}
        explicit ServerSettingError(const std::string& text) : std::runtime_error(text) {}
    };

    // Storage periods in days.
    struct StorageDays
    {
        std::int32_t eventsAndProcesses = 0;
        std::int32_t alarmsAndModules = 0;
    };

    // The result of the disk-space check for a storage period and event-filter mask: whether the space is
    // there, and how much the database still has to grow (when it must).
    struct DiskCheck
    {
        bool enough = true;
        std::optional<std::uint64_t> missingBytes;
    };

    // The database areas the handler reads and writes, one new object per use.
    struct Data
    {
        // The constants script's tag ids and column filters.
        da::DataAreasSupplier<da::IRuleActionsData, da::IConfigurationData> constants;
        // The disk-space check and the storage periods.
        da::DataAreasSupplier<da::IDatabaseServerData, da::IPurgeData> storage;
        // The rules revision an event-filter change raises.
        da::DataAreaSupplier<da::IRuleActionsData> rules;
    };

    // What the handler asks of the rest of the server. Everything borrowed outlives the handler; an empty
    // function leaves its part out as described.
    struct Services
    {
        IReporting& reporting;
        Data dataAccess;
        utils::ConfigurationManager& configuration;
        // Passwords of the proxy and the listener certificates; may be null (then nothing is shown as stored
        // and a proxy section cannot be saved).
        utils::CredentialsStore* credentials = nullptr;
        // The received-events statistics; null shows every share as 0.
        const events::EventsStatisticMultithreaded* statistics = nullptr;
        // The application's storage periods and their update after a save.
        std::function<StorageDays()> storageDays{};
        std::function<void(StorageDays)> setStorageDays{};
        // The management console's address; empty without a console.
        std::function<std::string()> consoleUrl{};
        // Whether incidents live in the cloud incident service.
        std::function<bool()> cloudIncidentsEnabled{};
        // This server's base address for links.
        std::function<std::string()> serverBaseUrl{};
        // Restarts the Server Pool with that many threads.
        std::function<void(std::size_t)> restartServerPool{};
        // Runs a full purge of the database to its end, on the calling thread; empty without a purge task.
        std::function<void()> runFullPurge{};
        // Tells the agents that the rules-evaluation data changed (the rules revision has been raised).
        std::function<void()> rulesEvaluationChanged{};
        // Brings the webhooks synchronisation forward after the automatic incidents switch changed.
        std::function<void()> bringWebhooksForward{};
        // The disk-space check of a longer storage period or new event-filter mask; empty: always enough.
        std::function<DiskCheck(da::IDatabaseServerData& server, da::IPurgeData& storage, std::uint32_t mask,
                                std::int32_t eventDays)>
            checkDiskSpace{};
        // Registers the agents' "serverInfo" job with this event-filter mask; empty before the agents'
        // channel exists.
        std::function<void(std::uint32_t mask)> submitAgentsJob{};
    };

    explicit ServerInfoHandler(Services services);
    // Waits for a purge that the settings page started.
    ~ServerInfoHandler();
    ServerInfoHandler(const ServerInfoHandler&) = delete;
    ServerInfoHandler& operator=(const ServerInfoHandler&) = delete;

    // "var serverInfo = {...};" as application/javascript.
    HttpReply getServerInfoScript(const HttpRequest& request, HttpRequestBodyView body);
    HttpReply getServerSettings(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // Always 200 with {"success", "serverError", "message", "restartRequired"}, but for an empty body (400)
    // and a body that is no JSON object (the parser error goes on to the listener, 400).
    HttpReply setServerSettings(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);
    // Empties the CA store folder: POST "/FRONTEND/SERVER/SETTINGS/CLEARCASTORE". Writes its own audit record.
    HttpReply clearCaStore(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           AuditHandler::AuditHelper& audit);
    // Tells the agents the current event-filter mask and the server version.
    void submitServerInfo();

    // The constants document alone (the script's JSON).
    std::string buildServerInfoConstants();

    // The text that stands for a stored password: 50 asterisks.
    static const std::string passwordMask;

private:
    struct Save;

    // The section writers: empty when the section is not in the body, else whether its values could be
    // staged; refused input throws ServerSettingError.
    std::optional<bool> setWebCertificatesSection(Save& save);
    std::optional<bool> setServerCertificatesSection(Save& save);
    std::optional<bool> setCertificateAuthoritiesSection(Save& save);
    std::optional<bool> setPerformanceSection(Save& save);
    std::optional<bool> setDatabaseSettings(Save& save);
    std::optional<bool> setProxySection(Save& save);
    std::optional<bool> setMiscSection(Save& save);
    std::optional<bool> setLoggingSection(Save& save);
    std::optional<bool> setInstanceSection(Save& save);
    std::optional<bool> setDataCollectionSection(Save& save);
    void checkDiskSpace(std::uint32_t mask, std::int32_t eventDays, const char* refusal, Save& save);
    // Runs what the committed save asks of the running server.
    void applyEffects(Save& save);
    void startPurge();

    struct ListenerCertificate;
    std::optional<bool> setListenerCertificate(Save& save, const ListenerCertificate& listener);
    std::string restoreMaskedPassword(const std::string& password, utils::CredentialKind kind) const;
    HttpReply clearCaStoreFolder(bool& cleared);
    std::size_t defaultQueueThreadCount() const;

    Services m_services;
    // One save at a time: a save reads the values it replaces and puts them back when it fails, which a
    // second save running beside it would undo.
    std::mutex m_saveMutex;
    // Purges started from the settings page: one at a time.
    std::mutex m_purgeMutex;
    std::future<void> m_purge;
    std::thread m_purgeThread;
};

}  // namespace web

#include "app/application/Configuration.h"

#include <chrono>
#include <limits>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/system/UsableProcessors.h"
#include "common/tls/OpenSslSecurityLevel.h"

namespace application
{

const char* const kDefaultCipherList =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-SHA384:ECDHE-ECDSA-AES128-SHA256";

namespace
{

constexpr utils::Ticks kSixtySeconds = std::chrono::duration_cast<utils::Ticks>(std::chrono::seconds(60));

std::function<unsigned int()> threadCountOf(const utils::ConfigurationManager& configuration, std::string path,
                                            std::uint32_t defaultValue)
{
    return [&configuration, path = std::move(path), defaultValue]() {
        return static_cast<unsigned int>(configuration.getUIntAtPath(path, defaultValue));
    };
}

utils::ConfiguredFile certificateOf(const utils::ConfigurationManager& configuration, std::string_view path)
{
    if (auto text = configuration.findStringAtPath(path))
        return configuration.resolveConfiguredFile(*text);
    return {};
}

// A size setting; zero and negative values keep the default, since they would refuse every request.
std::uint64_t sizeOf(const utils::ConfigurationManager& configuration, std::string_view path,
                     std::uint64_t defaultValue)
{
    const std::int64_t value = configuration.getInt64AtPath(path, static_cast<std::int64_t>(defaultValue));
    return value > 0 ? static_cast<std::uint64_t>(value) : defaultValue;
}

// What bounds one request, the same on every listener.
void readRequestLimits(const utils::ConfigurationManager& configuration, ListenerSettings& listener)
{
    listener.requestLineMaxSize = sizeOf(configuration, "Server.RequestLineMaxSize", 8192);
    listener.requestHeadMaxSize = sizeOf(configuration, "Server.RequestHeadMaxSize", 65536);
    listener.requestHeaderMaxCount = sizeOf(configuration, "Server.RequestHeaderMaxCount", 100);
    listener.requestBodiesMaxMemory = sizeOf(configuration, "Server.RequestBodiesMaxMemory", 268435456);
    listener.maxConnections = sizeOf(configuration, "Server.MaxConnectionsPerListener", 20000);
}

// Where one listener's own settings are kept, with their defaults.
struct ListenerKeys
{
    const char* threads;
    std::uint32_t defaultThreads;
    const char* maintenancePeriod;
    const char* port;
    std::uint16_t defaultPort;
    const char* bindAddress;
};

// A listener's own settings, and the connection settings and request limits every listener shares.
void readListener(const utils::ConfigurationManager& configuration, const ListenerKeys& keys, std::int64_t timeout,
                  std::uint64_t bufferLimit, ListenerSettings& listener)
{
    listener.threadCount = threadCountOf(configuration, keys.threads, keys.defaultThreads);
    listener.maintenancePeriod = configuration.getDurationAtPath(keys.maintenancePeriod, kSixtySeconds);
    listener.port = configuration.getUShortAtPath(keys.port, keys.defaultPort);
    listener.connectionTimeoutSeconds = timeout;
    listener.requestBufferLimit = bufferLimit;
    listener.bindAddress = configuration.getStringAtPath(keys.bindAddress, "");
    readRequestLimits(configuration, listener);
}

// The store's value wins; the setting of the same name is the fallback. Empty when neither has one.
std::string certificatePassword(const utils::ConfigurationManager& configuration, utils::CredentialsStore* credentials,
                                utils::CredentialKind kind, std::string_view settingPath)
{
    std::string user;
    std::string secret;
    if (credentials && credentials->read(kind, user, secret, configuration.role()) && !secret.empty())
        return secret;
    return configuration.getStringAtPath(settingPath, "");
}

}  // namespace

std::uint64_t defaultServerPoolThreadCount(unsigned int hardwareThreads)
{
    if (hardwareThreads == 0)
        return 32;
    return static_cast<std::uint64_t>(hardwareThreads) * 3 / 2;
}

Configuration Configuration::load(const utils::ConfigurationManager& configuration)
{
    auto store = utils::getCredentialsStore();
    // The processors the server may run on, not the machine's: a server held to two of them runs a pool
    // sized for two, rather than threads that only take turns and each hold a cycle's bundles in memory.
    return load(configuration, store.get(), machine_data::usableProcessorCount());
}

Configuration Configuration::load(const utils::ConfigurationManager& configuration,
                                  utils::CredentialsStore* credentials, unsigned int hardwareThreads)
{
    Configuration result;

    const std::int64_t timeout = configuration.getIntAtPath("Server.ConnectionTimeout", 90);
    const std::uint64_t bufferLimit =
        static_cast<std::uint64_t>(configuration.getInt64AtPath("Server.ConnectionBufferMaxSize", 67108864));
    utils::ConfiguredFile webCertificate = certificateOf(configuration, "Server.CertificateFileForWeb");
    utils::ConfiguredFile agentsCertificate = certificateOf(configuration, "Server.CertificateFileForAgents");
    std::optional<std::string> dhParams = configuration.findValue("Server.DhParamsFile");

    result.cloud = configuration.getBoolAtPath("Server.Cloud", false);
    result.webRoot = configuration.getWStringAtPath("Server.WebRoot", "");
    result.queriesRoot = configuration.getWStringAtPath("Server.QueriesRoot", "FrontendQueries");

    readListener(configuration,
                 {"Server.ThreadsForWeb", 1, "Server.ThreadpoolMaintainPeriodForWeb", "Server.PortForWeb", 80,
                  "Server.BindAddressForWeb"},
                 timeout, bufferLimit, result.plainListener);

    const std::string cipherList = configuration.getStringAtPath("Server.CipherList", kDefaultCipherList);
    const int securityLevel = cert::getOpenSslSecurityLevel(&configuration).value_or(0);

    SecureListenerSettings& web = result.webConsoleListener;
    readListener(configuration,
                 {"Server.ThreadsForSecureWeb", 5, "Server.ThreadpoolMaintainPeriodForSecureWeb",
                  "Server.PortForSecureWeb", 443, "Server.BindAddressForSecureWeb"},
                 timeout, bufferLimit, web);
    web.connectionLogging = configuration.getBoolAtPath("Server.ConnectionLoggingForWeb", false);
    web.certificate = std::move(webCertificate);
    web.dhParamsFile = dhParams;
    web.cipherList = cipherList;
    web.securityLevel = securityLevel;

    SecureListenerSettings& agents = result.agentsListener;
    // When the agents share the web console's port they share its listener, and its bind address.
    readListener(configuration,
                 {"Server.ThreadsForAgents", 32, "Server.ThreadpoolMaintainPeriodForAgents", "Server.PortForAgents",
                  8093, "Server.BindAddressForAgents"},
                 timeout, bufferLimit, agents);
    agents.connectionLogging = configuration.getBoolAtPath("Server.ConnectionLoggingForAgents", false);
    agents.certificate = std::move(agentsCertificate);
    agents.clientCaStorePath = configuration.findValue("Server.AgentCertificateForServerConnectionCaStorePath");
    agents.dhParamsFile = dhParams;
    agents.cipherList = cipherList;
    agents.securityLevel = securityLevel;

    web.certificatePassword = certificatePassword(configuration, credentials, utils::CredentialKind::WebCertificate,
                                                  "Server.CertificatePasswordForWeb");
    agents.certificatePassword = certificatePassword(
        configuration, credentials, utils::CredentialKind::AgentsCertificate, "Server.CertificatePasswordForAgents");

    result.tokenExpirationSeconds = configuration.getInt64AtPath("Server.TokenExpirationTime", 3600);
    result.receivedEventsThresholdPercentage =
        configuration.getIntAtPath("Server.ReceivedEventsThresholdPercentage", 10);

    const utils::Ticks day = std::chrono::duration_cast<utils::Ticks>(std::chrono::hours(24));
    // The database section's value wins only when it parses; otherwise the older MySql key applies.
    const utils::Ticks unset = utils::Ticks::min();
    const utils::Ticks databaseValue = configuration.getDurationAtPath("Database.DBScheduleLocalTime", unset);
    result.databaseScheduleTime =
        databaseValue != unset ? databaseValue : configuration.getDurationAtPath("MySql.DBScheduleLocalTime", day);

    // No limit unless an administrator sets one: a full queue turns away the uploads of computers that have
    // nothing queued yet (answered 503, so the agents send again later) until the pool has drained.
    const std::int64_t queueLimit = configuration.getInt64AtPath(
        "Server.queueSizeLimit", static_cast<std::int64_t>(std::numeric_limits<unsigned int>::max()));
    const unsigned int serverPoolQueueLimit =
        queueLimit <= 0 || queueLimit >= static_cast<std::int64_t>(std::numeric_limits<unsigned int>::max())
            ? std::numeric_limits<unsigned int>::max()
            : static_cast<unsigned int>(queueLimit);
    result.serverPoolQueueSizeLimit = [serverPoolQueueLimit]() { return serverPoolQueueLimit; };
    result.serverPoolThreadCount = static_cast<std::uint64_t>(configuration.getInt64AtPath(
        "Server.queueThreadCount", static_cast<std::int64_t>(defaultServerPoolThreadCount(hardwareThreads))));
    result.internalRuleEditionEnabled = configuration.getBoolAtPath("Server.InternalRuleEditionEnabled", false);
    result.staffAccountTag = configuration.getStringAtPath("Qol.Tag", "Korvan ZOZ");
    return result;
}

}  // namespace application

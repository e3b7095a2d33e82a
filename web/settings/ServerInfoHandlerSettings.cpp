// The settings page's current values: GET "/FRONTEND/SERVER/SETTINGS".
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/system/UsableProcessors.h"
#include "events/statistics/EventsStatistic.h"
#include "events/statistics/EventsStatisticMultithreaded.h"
#include "web/handlers/FeatureSwitch.h"
#include "web/settings/JsonSwitch.h"
#include "web/settings/ServerInfoHandler.h"
#include "web/settings/ServerSettingsVocabulary.h"

namespace web
{

namespace
{

struct StoredCredential
{
    std::string user;
    std::string secret;
};

// From the credentials store, else as configured; empty when neither has it.
std::optional<StoredCredential> readCredential(utils::CredentialsStore* store,
                                               const utils::ConfigurationManager& configuration,
                                               utils::CredentialKind kind)
{
    StoredCredential credential;
    if (store && store->read(kind, credential.user, credential.secret, configuration.role()))
        return credential;
    if (utils::readCredentialsFromConfiguration(&configuration, kind, credential.user, credential.secret))
        return credential;
    return std::nullopt;
}

std::string maskedSecret(const std::optional<StoredCredential>& credential)
{
    return credential && !credential->secret.empty() ? ServerInfoHandler::passwordMask : std::string();
}

// The file name of a certificate setting: no folders, nothing for inline "base64:" data.
std::string certificateFileName(const utils::ConfigurationManager& configuration, const char* path)
{
    const std::optional<std::string> value = configuration.findValue(path);
    if (!value || value->empty() || value->rfind("base64:", 0) == 0)
        return {};
    return std::filesystem::path(*value).filename().string();
}

// The share of each event kind as the page lists them, with the counter that feeds it.
constexpr std::pair<const char*, int> kStatisticsShares[] = {
    {"numOfFilesystemEvents", events::EventsCounter_File},
    {"numOfRegistryEvents", events::EventsCounter_Registry},
    {"numOfTcpEvents", events::EventsCounter_Tcp},
    {"numOfHttpEvents", events::EventsCounter_Http},
    {"numOfDnsEvents", events::EventsCounter_Dns},
    {"numOfCodeInjectionEvents", events::EventsCounter_CodeInjection},
    {"numOfOpenProcessEvents", events::EventsCounter_OpenProcess},
    {"numOfUserActivityEvents", events::EventsCounter_UserActivity},
    {"numOfAmsiEvents", events::EventsCounter_AmsiTrigger},
    {"numOfWmiEvents", events::EventsCounter_Wmi},
    {"numOfDllLoadEvents", events::EventsCounter_Dll},
    {"numOfModuleDropEvents", events::EventsCounter_ModuleDrop},
    {"numOfDriverEvents", events::EventsCounter_LoadUnloadDriver},
    {"numOfSystemApiCallEvents", events::EventsCounter_SystemApiCall},
    // No counter feeds the behavioural events.
    {"numOfBehavioralEvent", -1},
};

void writeEventStatistics(utils::JsonSerializer& json, const events::EventsStatisticMultithreaded* statistics)
{
    events::EventsCounters shares{};
    if (statistics)
        shares = statistics->getCounters(true);
    json.writeName("eventStatistics").beginObject();
    for (const auto& [name, counter] : kStatisticsShares)
        json.writeName(name).writeNumber(counter < 0 ? std::uint64_t{0} : shares[static_cast<std::size_t>(counter)]);
    json.endObject();
}

}  // namespace

std::size_t ServerInfoHandler::defaultQueueThreadCount() const
{
    const unsigned hardware = machine_data::usableProcessorCount();
    return hardware == 0 ? 32 : static_cast<std::size_t>(hardware * 3 / 2);
}

HttpReply ServerInfoHandler::getServerSettings(const HttpRequest&, HttpRequestBodyView, const jwt::Token&)
{
    const utils::ConfigurationManager& configuration = m_services.configuration;
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("server").beginObject();
    writeSwitch(json.writeName("auto_incident_creation_enable"),
                configuration.getBoolAtPath("Server.AutoIncidentCreationEnable", true));
    writeEventStatistics(json, m_services.statistics);
    json.endObject();
    json.writeName("instance").beginObject();
    json.writeName("instanceName").writeString(configuration.getWStringAtPath("Server.InstanceName", ""));
    json.endObject();

    if (isFeatureEnabled(&configuration, kServerSettingsFeature))
    {
        json.writeName("webCertificates").beginObject();
        json.writeName("certFilenameForWeb")
            .writeString(certificateFileName(configuration, "Server.CertificateFileForWeb"));
        json.writeName("certPasswordForWeb")
            .writeString(maskedSecret(
                readCredential(m_services.credentials, configuration, utils::CredentialKind::WebCertificate)));
        json.endObject();
        json.writeName("serverCertificates").beginObject();
        json.writeName("certFilenameForAgents")
            .writeString(certificateFileName(configuration, "Server.CertificateFileForAgents"));
        json.writeName("certPasswordForAgents")
            .writeString(maskedSecret(
                readCredential(m_services.credentials, configuration, utils::CredentialKind::AgentsCertificate)));
        json.endObject();

        json.writeName("performance").beginObject();
        json.writeName("numberOfDatabaseWritingThreads")
            .writeNumber(static_cast<std::uint64_t>(configuration.getInt64AtPath(
                "Server.queueThreadCount", static_cast<std::int64_t>(defaultQueueThreadCount()))));
        json.endObject();

        const StorageDays days = m_services.storageDays ? m_services.storageDays() : StorageDays{};
        json.writeName("database").beginObject();
        json.writeName("dbStorageDaysEventsProcesses").writeNumber(days.eventsAndProcesses);
        json.writeName("dbStorageDaysAlarmsModules").writeNumber(days.alarmsAndModules);
        writeSwitch(json.writeName("runFullPurgeImmediately"), false);
        json.endObject();

        const std::optional<StoredCredential> proxy =
            readCredential(m_services.credentials, configuration, utils::CredentialKind::Proxy);
        json.writeName("proxy").beginObject();
        writeSwitch(json.writeName("enabled"), configuration.getBoolAtPath("Proxy.Enabled", false));
        json.writeName("address").writeString(configuration.getWStringAtPath("Proxy.Address", ""));
        json.writeName("port").writeNumber(configuration.getIntAtPath("Proxy.Port", 3128));
        json.writeName("username").writeString(proxy ? proxy->user : std::string());
        json.writeName("password").writeString(maskedSecret(proxy));
        writeSwitch(json.writeName("use_direct_connection_fallback"),
                    configuration.getBoolAtPath("Proxy.UseDirectConnectionIfServerNotAvailable", false));
        json.endObject();

        json.writeName("improvement").beginObject();
        writeSwitch(json.writeName("send_crash_reports_and_telemetry"),
                    configuration.getBoolAtPath("Common.Telemetry", true) ||
                        configuration.getIntAtPath("Common.DumpUpload", 1) == 1);
        json.endObject();

        json.writeName("logging").beginObject();
        // What the sink applies now, which a saved level only becomes once the listeners have been told.
        json.writeName("trace_log_verbosity").writeNumber(m_services.reporting.level());
        json.endObject();

        json.writeName("remlink").beginObject();
        writeSwitch(json.writeName("enabled"), configuration.getBoolAtPath("Remlink.Enabled", false));
        json.writeName("uri").writeString(configuration.getWStringAtPath("Remlink.Uri", ""));
        json.endObject();

        json.writeName("dataCollection").beginObject();
        writeSwitch(json.writeName("filterProcessesWithoutEvents"),
                    configuration.getBoolAtPath("Server.FilterProcessesWithoutEvents", false));
        const std::uint32_t mask = configuration.getUIntAtPath(kEventFilterMaskPath, 0);
        if (mask > kAllEventFilterBits && mask != kEveryEventFiltered)
            throw std::runtime_error("not supported value to initialize event filters!");
        json.writeName("filterOutDatabaseEvents").beginObject();
        for (const auto& [name, bit] : kEventFilterSwitches)
            writeSwitch(json.writeName(name), (mask & bit) != 0);
        json.endObject();
        json.endObject();
    }
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web

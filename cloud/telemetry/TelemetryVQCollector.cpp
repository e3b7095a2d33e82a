/*
 * Reads the database's figures in one call and passes them to the client, first the single values,
 * then the counts keyed by name, then the detection details. The name tables run parallel to the
 * arrays in VQMetrics, so a position in one is a position in the other. The details come from the
 * stored events but use the same set of data-access objects as the figures. If the figures cannot
 * be read the collection ends at once, whereas a failure to read the details loses only the
 * details.
 */
#include "cloud/telemetry/TelemetryVQCollector.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "cloud/telemetry/DetectionMetrics.h"
#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricReporting.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/access/DetectionTelemetryInfo.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IProcessesData.h"
#include "db/access/ITelemetryData.h"
#include "db/access/VQMetrics.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/StoredEventsAccess.h"

namespace telemetry
{

namespace
{

// Entry i names detectionsByType[i], so the order must follow that of VQMetrics. A name left out
// would not stop the build: std::array fills the remaining places with empty views.
constexpr std::array<std::string_view, VQMetrics::kDetectionTypes> kDetectionTypeNames{
    "UnknownType", "Rule", "BlockedExe", "Antivirus", "Firewall", "HIPS", "BlockedUrl"};
constexpr std::array<std::string_view, VQMetrics::kSeverities> kSeverityNames{"UnknownSeverity", "Information",
                                                                              "Warning", "Threat"};
// The first index of metrics.notifications. Each name also ends a metric path, so changing one
// changes the metric under which the counts are reported.
constexpr std::array<std::string_view, VQMetrics::kNotificationTypes> kNotificationTypeNames{
    "AutomaticExclusion",
    "EnableExclusionSuggestion",
    "RepunetConnectivity",
    "PurgeFailed",
    "FullDisk",
    "TooLargeEstimatedDbSize",
    "DbSettingOn",
    "AutomaticEventFilter",
    "FullDatabase",
    "DetectionsMute",
    "RulesExclusionsUpdate",
    "WarnOpenSslLowSecurityLevel",
    "WarnOpenSslWeakSha1CertificateSignature",
    "DeprecatedDatabaseVersion"};
// The second index of metrics.notifications, used as the key within a type's metric:
// notifications[4][0] goes to VQ/Notifications_By_Status_FullDisk under Active.
constexpr std::array<std::string_view, VQMetrics::kNotificationStatuses> kNotificationStatusNames{
    "Active", "Accepted", "Rejected", "Resolved", "DontShow", "DefaultResolveAction", "AutoResolved"};

}  // namespace

// The two cloud settings are read once, here, so changing them later has no effect on this
// collector. Both must be true to turn the details off; with only one of them set the details stay
// on.
TelemetryVQCollector::TelemetryVQCollector(IReporting& reporting, Data data,
                                           const utils::ConfigurationManager& configuration,
                                           events::IStoredEventsSource* storedEvents)
    : m_reporting(reporting),
      m_data(std::move(data)),
      m_configuration(configuration),
      m_storedEvents(storedEvents),
      m_detectionDetails(!(configuration.getBoolAtPath("Server.Cloud", false) &&
                           configuration.getBoolAtPath("Server.EdrDataMigrated", false)))
{
}

void TelemetryVQCollector::collect(ITelemetryClient& client)
{
    // Keeps the shared pointers alive until collect returns; telemetry below is a plain reference
    // to an object they own.
    const auto areas = m_data();
    da::ITelemetryData& telemetry = *std::get<std::shared_ptr<da::ITelemetryData>>(areas);
    const std::optional<VQMetrics> read = telemetry.getVqTelemetryStatistics();
    // Tested before the first metric is added, so that a failed read cannot leave a partial set
    // with the client.
    if (!read)
    {
        m_reporting.debug("TelemetryVQCollector: the database figures could not be read");
        return;
    }
    const VQMetrics& metrics = *read;

    addIntValue(client, "VQ/Modules", metrics.modules);
    addIntValue(client, "VQ/Dlls", metrics.dlls);
    addIntValue(client, "VQ/Executions", metrics.executedModules);
    addIntValue(client, "VQ/Clients", metrics.clients);
    addIntValue(client, "VQ/Rule_Families", metrics.ruleFamilies);
    addIntValue(client, "VQ/Exclusions", metrics.exclusions);
    addIntValue(client, "VQ/Event_Filters", metrics.eventFilters);
    addIntValue(client, "VQ/Detections_Per_Client_24h", metrics.detectionsPerClientPerDay);
    addIntValue(client, "VQ/Detections", metrics.detections);
    // A share, not a count: 30 resolved out of 120 gives 0.25. The casts prevent an integer
    // division, which would give 0 here, and the test for zero avoids 0/0, which is not a number
    // in floating point.
    addDoubleValue(client, "VQ/Resolved_Detections",
                   metrics.detections == 0
                       ? 0.0
                       : static_cast<double>(metrics.resolvedDetections) / static_cast<double>(metrics.detections));
    addIntValue(client, "VQ/Network_Traffic_Per_Client", metrics.networkTrafficPerClient);
    addIntValue(client, "VQ/New_Rules_Minimal_Severity_Score", metrics.newRulesMinimalSeverityScore);
    addIntValue(client, "VQ/Events_And_Processes_Storage_Days", metrics.eventsAndProcessesStorageDays);
    addIntValue(client, "VQ/Alarms_And_Modules_Storage_Days", metrics.alarmsAndModulesStorageDays);
    // This value comes from the configuration and is read anew at each collection, then sent as 1
    // or 0.
    addIntValue(client, "VQ/Filter_Processes_Without_Events",
                m_configuration.getBoolAtPath("Server.FilterProcessesWithoutEvents", false) ? 1 : 0);
    addIntValue(client, "VQ/BlockedHashes", metrics.blockedHashes);
    addIntValue(client, "VQ/CleanedHashes", metrics.cleanedHashes);

    // Counts of zero are handed over as well, so the same keys are passed at each collection.
    for (std::size_t type = 0; type < kDetectionTypeNames.size(); ++type)
        addKeyedIntValue(client, "VQ/Detections_By_Type", std::string(kDetectionTypeNames[type]),
                         metrics.detectionsByType[type]);
    for (std::size_t severity = 0; severity < kSeverityNames.size(); ++severity)
        addKeyedIntValue(client, "VQ/Detections_By_Severity", std::string(kSeverityNames[severity]),
                         metrics.detectionsBySeverity[severity]);

    // Summed in 64 bits, so that adding up the counts of the type and status pairs does not
    // overflow on the way.
    std::int64_t total = 0;
    for (std::size_t type = 0; type < kNotificationTypeNames.size(); ++type)
    {
        const std::string name = "VQ/Notifications_By_Status_" + std::string(kNotificationTypeNames[type]);
        for (std::size_t status = 0; status < kNotificationStatusNames.size(); ++status)
        {
            addKeyedIntValue(client, name, std::string(kNotificationStatusNames[status]),
                             metrics.notifications[type][status]);
            total += metrics.notifications[type][status];
        }
    }
    // Exact up to 2147483647. Beyond that the low 32 bits are kept, so 2147483648 would go out as
    // -2147483648.
    addIntValue(client, "VQ/Notifications", static_cast<std::int32_t>(static_cast<std::uint32_t>(total)));
    if (m_detectionDetails && m_storedEvents)
    {
        std::vector<da::DetectionTelemetryInfo> details;
        // The callback fills details through its address and captures by reference, so it has to
        // run before read returns. The list is moved into the metric only when read reports
        // success; otherwise it is dropped, even if it was partly filled.
        if (m_storedEvents->read([&](da::StoredEventsAccess& events) {
                return events.getDetectionsTelemetry(telemetry,
                                                     *std::get<std::shared_ptr<da::IConfigurationData>>(areas),
                                                     *std::get<std::shared_ptr<da::IProcessesData>>(areas), &details);
            }))
            client.addMetric("VQ/Detections_Details", DetectionMetrics(std::move(details), metrics.clients));
        else
            m_reporting.debug("TelemetryVQCollector: the detection details could not be read");
    }
    // Stands outside the branch above, so it is added whether the details were reported, turned
    // off or unreadable.
    addDoubleValue(client, "VQ/Automatic_Incidents_Per_Client_Per_24h", metrics.automaticIncidentsPerClientPerDay);
}

}  // namespace telemetry

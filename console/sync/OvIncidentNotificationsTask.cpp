#include "console/sync/OvIncidentNotificationsTask.h"

#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "console/connector/IKorvanOrvelIncidentExporter.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "db/SQLException.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IConsoleSyncData.h"

namespace console_sync
{

OvIncidentNotificationsTask::OvIncidentNotificationsTask(
    IReporting& reporting, std::string name, console::IKorvanOrvelIncidentExporter* exporter,
    da::DataAreasSupplier<da::IConsoleSyncData, da::IConfigurationData> data,
    const utils::ConfigurationManager& configuration, utils::ITimeSource& time)
    : utils::PeriodicTask([this] { run(); }, reporting, std::move(name), {},
                          configuration.getDuration("Server", "KorvanOrvelIncidentUpdateInterval", kDefaultInterval),
                          time),
      m_exporter(exporter),
      m_data(std::move(data))
{
}

void OvIncidentNotificationsTask::run()
{
    try
    {
        exportFreshIncidents();
        return;
    }
    catch (const dbc::SQLException& e)
    {
        reporting().logWithException(Error, e, "{}: {}", getName(),
                                     "Failed to retrieve incident updates from database");
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        reporting().logWithException(Error, e, "{}: {}", getName(),
                                     "Failed to export incident updates to Korvan Orvel");
    }
    catch (const std::exception& e)
    {
        reporting().logWithException(Error, e, "{}: {}", getName(),
                                     "Exporting incident updates to Korvan Orvel failed");
    }
}

void OvIncidentNotificationsTask::exportFreshIncidents()
{
    const auto [access, settings] = m_data();
    const std::vector<da::ConsoleIncident> fresh = access->getFreshOpenIncidents();
    if (fresh.empty())
        return;

    std::vector<std::int32_t> ids;
    ids.reserve(fresh.size());
    for (const auto& incident : fresh)
        ids.push_back(incident.id);
    reporting().info("{}: {}", getName(),
                     fmt::format("Exporting new incidents to Tovra. Incident IDs: [{}]", fmt::join(ids, ", ")));

    std::vector<taliso::Incident> incidents;
    incidents.reserve(fresh.size());
    for (const auto& row : fresh)
    {
        taliso::Incident incident;
        incident.id = row.id;
        incident.name = row.name;
        incident.description = row.description;
        incident.author = row.author;
        incident.severity = row.severity;
        incident.occurred = row.occurred;
        incident.computers = access->getIncidentMachines(row.id);
        incidents.push_back(std::move(incident));
    }

    m_exporter->exportIncidents(std::move(incidents)).get();

    // The last incident of the list, as the statement ordered it, marks the position.
    const std::string position = std::to_string(fresh.back().id);
    try
    {
        settings->setConfigValue(kPositionKey, position);
    }
    catch (const dbc::SQLException& e)
    {
        throw std::runtime_error(fmt::format("Failed to set '{}' config value. {}", kPositionKey, e.what()));
    }
}

}  // namespace console_sync

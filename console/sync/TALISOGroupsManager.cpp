#include "console/sync/TALISOGroupsManager.h"

#include <cstdint>
#include <utility>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"
#include "common/reporting/IReporting.h"
#include "console/sync/InventoryComparison.h"
#include "db/SQLException.h"
#include "db/groups/IGroupsManager.h"
#include "db/statements/RetrySqlCall.h"
#include "tasks/groups/GroupsCache.h"
#include "tasks/groups/ListGroupsManager.h"

namespace console_sync
{

namespace
{

constexpr const char* kClientsMetric = "VQ/Taliso_Clients";

class TALISOGroupsManager : public console_sync::ITALISOProcessGroupsAndDevices
{
public:
    TALISOGroupsManager(IReporting& reporting, groups::IGroupsManager* groupsManager,
                        telemetry::ITelemetryClient* telemetry)
        : m_reporting(reporting), m_groupsManager(groupsManager), m_telemetry(telemetry)
    {
    }

    bool process(std::vector<taliso::Group>&& receivedGroups, std::vector<taliso::Machine>&& receivedMachines) override
    {
        std::vector<taliso::Group> groups = std::move(receivedGroups);
        std::vector<taliso::Machine> machines = std::move(receivedMachines);
        receivedGroups.clear();
        receivedMachines.clear();
        try
        {
            return processSnapshot(std::move(groups), std::move(machines));
        }
        catch (const dbc::SQLException& e)
        {
            dbc::errorLocalized(m_reporting, e);
        }
        catch (const std::runtime_error& e)
        {
            m_reporting.logWithException(Info, e,
                                         "Korvan Orvel: there was a problem while synchronizing "
                                         "groups/machines");
        }
        // The previous snapshot stays, so that the next call sees the same differences and merges again.
        return false;
    }

private:
    bool processSnapshot(std::vector<taliso::Group> groups, std::vector<taliso::Machine> machines)
    {
        console_sync::sortGroups(groups);
        console_sync::sortMachines(machines);
        if (m_telemetry != nullptr)
            m_telemetry->addMetric(kClientsMetric, telemetry::MetricInt(telemetry::Value<long long>{
                                                       static_cast<long long>(machines.size())}));

        const auto groupChanges = console_sync::compareGroups(m_lastGroups, groups);
        const auto machineChanges = console_sync::compareMachines(m_lastMachines, machines);
        logList("added groups", groupChanges.added);
        logList("removed group", groupChanges.removed);
        logList("moved group", groupChanges.moved);
        logList("added machines", machineChanges.added);
        logList("removed machines", machineChanges.removed);
        logList("moved machines", machineChanges.moved);
        bool changed = !groupChanges.empty() || !machineChanges.empty();

        std::uint64_t version = m_groupsManager->getVersionTag();
        if (version != m_lastVersion)
        {
            changed = true;
            m_reporting.debug("Korvan Orvel: groups manager version tag changes, merging");
        }

        if (changed)
        {
            std::vector<groups::ConsoleGroupEntry> groupEntries;
            groupEntries.reserve(groups.size());
            for (const auto& group : groups)
                groupEntries.push_back({group.name, group.uuid, group.parentUuid, static_cast<int>(group.locationType),
                                        da::NodeUuid(group.tenantUuid)});
            std::vector<groups::ConsoleMachineEntry> machineEntries;
            machineEntries.reserve(machines.size());
            for (const auto& machine : machines)
                machineEntries.push_back({machine.name, machine.uuid, machine.staticGroupUuid});

            auto cache = groups::makeGroupsCache();
            {
                groups::ListGroupsManager snapshot(m_reporting, groupEntries, machineEntries, cache.get());
                m_groupsManager->merge(snapshot, false);
            }
            version = m_groupsManager->getVersionTag();
            m_reporting.debug("Korvan Orvel: synchronized {} machines in {} groups", machines.size(), groups.size());
            m_lastVersion = version;
        }

        m_lastGroups = std::move(groups);
        m_lastMachines = std::move(machines);
        return changed;
    }

    void logList(const char* label, const std::vector<boost::uuids::uuid>& uuids)
    {
        if (!uuids.empty())
            m_reporting.debug("Korvan Orvel: {}[{}]", label, console_sync::formatUuidList(uuids));
    }

    IReporting& m_reporting;
    groups::IGroupsManager* m_groupsManager;
    telemetry::ITelemetryClient* m_telemetry;
    std::vector<taliso::Machine> m_lastMachines;
    std::vector<taliso::Group> m_lastGroups;
    std::uint64_t m_lastVersion = 0;
};

}  // namespace

console_sync::ITALISOProcessGroupsAndDevicesPtr makeTALISOGroupsManager(IReporting& reporting,
                                                                        groups::IGroupsManager* groupsManager,
                                                                        telemetry::ITelemetryClient* telemetry)
{
    return std::make_unique<TALISOGroupsManager>(reporting, groupsManager, telemetry);
}

}  // namespace console_sync

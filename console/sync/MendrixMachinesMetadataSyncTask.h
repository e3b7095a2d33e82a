#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/scheduler/PeriodicTask.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "console/connector/TalisoRecords.h"
#include "console/sync/ITALISOProcessGroupsAndDevices.h"
#include "db/access/DataAreaSupplier.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace groups
{
class IGroupsCache;
}  // namespace groups
namespace console
{
class IKorvanOrvelConnector;
}  // namespace console
class IReporting;

namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}

namespace da
{
class IConfigurationData;
class IConsoleSyncData;
class IObjectTagsData;
}  // namespace da

namespace console_sync
{

// Keeps the server's view of computers and groups in step with the console: the console's groups and computers
// go to the groups processor, changed names and descriptions to the database, the console's alerts and the set
// of isolated computers are kept, computer tags are synchronised both ways (the server's changes winning), the
// access groups of removed groups move to the nearest surviving ancestor, and when computers or groups moved the
// rules, exclusions, module safe flags and banned modules whose targeting changed get new revisions.
class MendrixMachinesMetadataSyncTask : public utils::PeriodicTask
{
public:
    static constexpr utils::Ticks kDefaultInterval{60 * utils::kTicksPerSecond};
    static constexpr std::int32_t kIsolationProblem = 0x13330069;
    static constexpr const char* kTagSyncPointKey = "lastTagSynchronizationPoint";
    static constexpr std::size_t kTagsPerCall = 1024;

    // What the agents' side does for the task; either may be empty.
    // The data-access areas of one run, views of one object: the console's synchronised records, the stored
    // settings that keep the tag synchronisation point, and the computers' tags.
    struct MetadataAreas
    {
        da::IConsoleSyncData& sync;
        da::IConfigurationData& settings;
        da::IObjectTagsData& tags;
    };
    using DataAreas = da::DataAreasSupplier<da::IConsoleSyncData, da::IConfigurationData, da::IObjectTagsData>;

    struct AgentNotifications
    {
        // Computers whose groups or tags changed: the agents' computer information is offered again.
        std::function<void(const std::vector<std::int32_t>& computerIds)> refreshComputerInfo;
        // The banned modules changed: the block-hash remediation runs.
        std::function<void()> dispatchBlockHash;
    };

    // Nothing but the processor is owned; rulesChanged may be null. Interval: `Server.GroupsAndMachinesSyncInterval`
    // (a duration), else `TalisoServer.UpdateInterval` (a duration or whole seconds), else 60 s; the first run is
    // due at once or after `Server.GroupsAndMachinesSyncStartDelay`. The last known groups and computers start
    // from the groups tree, so that the first run compares the console with what the server already knows.
    MendrixMachinesMetadataSyncTask(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                    std::string name, groups::IGroupsCache* groupsCache,
                                    console::IKorvanOrvelConnector* connector, DataAreas data,
                                    console_sync::ITALISOProcessGroupsAndDevicesPtr groupsProcessor,
                                    AgentNotifications notifications,
                                    control_channel::IRulesEvaluationDataChangeHandler* rulesChanged,
                                    utils::ITimeSource& time);

    // The clock of the tag synchronisation points (tests).
    void setClock(std::function<utils::TimePoint()> now) { m_now = std::move(now); }

    const std::vector<taliso::Group>& lastGroups() const { return m_lastGroups; }
    const std::vector<taliso::Machine>& lastMachines() const { return m_lastMachines; }

    // One synchronisation; console and database failures are logged, never thrown.
    void run();

    // The tag step: brings the console's and the database's computer tags together and updates `machines` with
    // what is sent to the console. computerIds receives the computers whose database tags were changed. True
    // when the database's tags were changed.
    bool synchronizeTags(const std::vector<taliso::Machine>& lastMachines, std::vector<taliso::Machine>& machines,
                         const MetadataAreas& access, std::vector<std::int32_t>& computerIds);

private:
    bool updateNames(const std::vector<taliso::Group>& groups, const std::vector<taliso::Machine>& machines,
                     const MetadataAreas& access);
    void updateIsolation(const std::vector<taliso::Alert>& alerts, const MetadataAreas& access);
    void updateStoredAlerts(const std::vector<taliso::Alert>& alerts, const MetadataAreas& access);
    void moveAccessGroupsOfRemovedGroups(const std::vector<taliso::Group>& groups, const MetadataAreas& access);
    void updateRevisionsOfMovedNodes(const std::vector<taliso::Group>& groups,
                                     const std::vector<taliso::Machine>& machines, const MetadataAreas& access);
    std::vector<std::int32_t> oldHierarchy(const boost::uuids::uuid& uuid, const boost::uuids::uuid& oldParent);
    std::vector<std::int32_t> newHierarchy(const boost::uuids::uuid& uuid);

    groups::IGroupsCache* m_groupsCache;
    console::IKorvanOrvelConnector* m_connector;
    DataAreas m_data;
    console_sync::ITALISOProcessGroupsAndDevicesPtr m_groupsProcessor;
    AgentNotifications m_notifications;
    control_channel::IRulesEvaluationDataChangeHandler* m_rulesChanged;
    std::function<utils::TimePoint()> m_now = [this] { return clock().now(); };

    std::vector<taliso::Group> m_lastGroups;
    std::vector<taliso::Machine> m_lastMachines;
    std::vector<boost::uuids::uuid> m_isolatedMachines;
    utils::TimePoint m_lastTagSync{};
};

}  // namespace console_sync

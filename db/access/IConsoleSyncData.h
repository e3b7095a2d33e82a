#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/ConsoleSyncRecords.h"

namespace da
{

// The synchronisation with the management console. The calling rules are those of DataAreas.
class IConsoleSyncData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IConsoleSyncData() = default;

    // Console synchronisation. A database without the statement of a read answers nothing (an empty list or
    // batch); one without the statement of a write stores nothing.
    // The open incidents not yet exported to the console, ascending by id.
    virtual std::vector<ConsoleIncident> getFreshOpenIncidents() = 0;
    // The computers of one incident.
    virtual std::vector<boost::uuids::uuid> getIncidentMachines(std::int32_t incidentId) = 0;
    // The users whose directory details are older than maxAge (passed on in whole minutes).
    virtual std::vector<std::string> getUsersWithStaleADInfo(utils::Ticks maxAge) = 0;
    virtual void setUserInfo(const ExtendedUserInfo& info) = 0;
    // Marks the users' directory details as fresh without changing them.
    virtual void setUsersLastUpdated(const std::vector<std::string>& users) = 0;
    virtual void addDyvaultInfo(const DyvaultRecord& info) = 0;
    // At most limit alarms after lastId, ascending.
    virtual AlarmReportBatch getAlarmsBatchForReporting(int limit, int lastId) = 0;
    virtual AlarmReportBatch getExtendedAlarmsBatchForReporting(int limit, int lastId) = 0;
    virtual DetectionResolutionBatch getAlarmsResolvedInfoBatchForMendrix(int limit, std::int64_t lastId) = 0;
    // Keeps the console's detection states until mergePendingDetectionEvents applies them.
    virtual void updatePendingDetectionEvents(const std::vector<PendingDetectionState>& states) = 0;
    // Applies the pending states of stored alarms; returns how many alarms changed.
    virtual std::uint64_t mergePendingDetectionEvents() = 0;
    virtual void updateMendrixUserNames(const std::vector<ConsoleUserName>& users) = 0;
    // The name of a console user as last stored; empty when none is stored.
    virtual std::optional<std::string> getTalisoUsername(const boost::uuids::uuid& user) = 0;
    // Stores (or replaces) the name of a console user.
    // The home group and the staff flag are kept as stored when not given.
    virtual void setTalisoUserDetails(const boost::uuids::uuid& user, const std::string& name,
                                      const std::optional<boost::uuids::uuid>& homeGroup = std::nullopt,
                                      std::optional<bool> staff = std::nullopt) = 0;
    // The name (and, for a computer, the description) of the group or computer with the UUID.
    virtual void updateMachineDisplayNameAndDescription(const boost::uuids::uuid& uuid, const std::u16string& name,
                                                        const std::u16string& description) = 0;
    // Exactly these computers are isolated afterwards; an empty list clears every computer.
    virtual void updateMachinesIsolationStatus(const std::vector<boost::uuids::uuid>& computers) = 0;
    // The change sequence numbers of the stored console alerts, ascending.
    virtual std::vector<std::int64_t> selectAlertsIds() = 0;
    virtual void deleteAlertsIds(const std::vector<std::int64_t>& ids) = 0;
    virtual void insertAlerts(const std::vector<ConsoleAlert>& alerts) = 0;
    // Moves what had one of the removed groups as its access group to the group of the key.
    virtual void updateAccessGroupsOnGroupRemoval(const std::map<std::int32_t, std::vector<std::int32_t>>& moves) = 0;
    // The objects of the kind that target any of the groups or computers.
    virtual std::set<std::int64_t> getObjectsForTargets(const std::vector<std::int32_t>& targets,
                                                        ah::DatabaseObjectType kind) = 0;
    virtual std::set<std::int64_t> getActiveRuleIdsForFamilyIds(const std::set<std::int64_t>& families) = 0;
    // New revisions for the objects, so that the agents fetch them again; kinds without revisions do nothing.
    virtual void updateRevisions(const std::set<std::int64_t>& objects, ah::DatabaseObjectType kind) = 0;
    // Per computer id, its tags ordered by text: attached and unchanged since the time, attached since, or
    // detached since.
    virtual std::map<std::int32_t, std::vector<MachineTagState>> getMachinesTagStateSince(const std::tm& since) = 0;
};

}  // namespace da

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

// The synchronisation with the management console. The calling rules are those of IDataAccess.
class IConsoleSyncData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IConsoleSyncData() = default;

    // Console synchronisation.
    // The open incidents not yet exported to the console, ascending by id; replaces the list.
    virtual bool getFreshOpenIncidents(std::vector<ConsoleIncident>* incidents) = 0;
    // The computers of one incident; replaces the list.
    virtual bool getIncidentMachines(std::int32_t incidentId, std::vector<boost::uuids::uuid>* computers) = 0;
    // The users whose directory details are older than maxAge (passed on in whole minutes); appends.
    virtual bool getUsersWithStaleADInfo(utils::Ticks maxAge, std::vector<std::string>* users) = 0;
    virtual bool setUserInfo(const ExtendedUserInfo& info) = 0;
    // Marks the users' directory details as fresh without changing them.
    virtual bool setUsersLastUpdated(const std::vector<std::string>& users) = 0;
    virtual bool addDyvaultInfo(const DyvaultRecord& info) = 0;
    // At most limit alarms after lastId, ascending; next receives the id of the last row read (0 without rows).
    virtual bool getAlarmsBatchForReporting(int limit, int lastId, std::vector<AlarmReportRow>* alarms, int* next) = 0;
    virtual bool getExtendedAlarmsBatchForReporting(int limit, int lastId, std::vector<AlarmReportRow>* alarms,
                                                    int* next) = 0;
    virtual bool getAlarmsResolvedInfoBatchForMendrix(int limit, std::int64_t lastId,
                                                      std::vector<DetectionResolutionState>* states,
                                                      std::int64_t* next) = 0;
    // Keeps the console's detection states until mergePendingDetectionEvents applies them.
    virtual bool updatePendingDetectionEvents(const std::vector<PendingDetectionState>& states) = 0;
    virtual bool mergePendingDetectionEvents(std::uint64_t* count) = 0;
    virtual bool updateMendrixUserNames(const std::vector<ConsoleUserName>& users) = 0;
    // The name of a console user as last stored; false, and the output untouched, when none is stored.
    virtual bool getTalisoUsername(const boost::uuids::uuid& user, std::string* name) = 0;
    // Stores (or replaces) the name of a console user.
    // The home group and the staff flag are kept as stored when not given.
    virtual bool setTalisoUserDetails(const boost::uuids::uuid& user, const std::string& name,
                                      const std::optional<boost::uuids::uuid>& homeGroup = std::nullopt,
                                      std::optional<bool> staff = std::nullopt) = 0;
    // The name (and, for a computer, the description) of the group or computer with the UUID.
    virtual bool updateMachineDisplayNameAndDescription(const boost::uuids::uuid& uuid, const std::u16string& name,
                                                        const std::u16string& description) = 0;
    // Exactly these computers are isolated afterwards; an empty list clears every computer.
    virtual bool updateMachinesIsolationStatus(const std::vector<boost::uuids::uuid>& computers) = 0;
    // The change sequence numbers of the stored console alerts, ascending; appends.
    virtual bool selectAlertsIds(std::vector<std::int64_t>* ids) = 0;
    virtual bool deleteAlertsIds(const std::vector<std::int64_t>& ids) = 0;
    virtual bool insertAlerts(const std::vector<ConsoleAlert>& alerts) = 0;
    // Moves what had one of the removed groups as its access group to the group of the key.
    virtual bool updateAccessGroupsOnGroupRemoval(const std::map<std::int32_t, std::vector<std::int32_t>>& moves) = 0;
    // The objects of the kind that target any of the groups or computers; inserts.
    virtual bool getObjectsForTargets(const std::vector<std::int32_t>& targets, std::set<std::int64_t>* objects,
                                      ah::DatabaseObjectType kind) = 0;
    virtual bool getActiveRuleIdsForFamilyIds(const std::set<std::int64_t>& families,
                                              std::set<std::int64_t>* rules) = 0;
    // New revisions for the objects, so that the agents fetch them again; kinds without revisions do nothing.
    virtual bool updateRevisions(const std::set<std::int64_t>& objects, ah::DatabaseObjectType kind) = 0;
    // Per computer id, its tags ordered by text: attached and unchanged since the time, attached since, or
    // detached since.
    virtual bool getMachinesTagStateSince(const std::tm& since,
                                          std::map<std::int32_t, std::vector<MachineTagState>>* states) = 0;
};

}  // namespace da

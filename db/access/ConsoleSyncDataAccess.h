#pragma once

#include <memory>
#include <set>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IConsoleSyncData.h"

namespace da
{

// IConsoleSyncData on the calling thread's connection of the shared core.
class ConsoleSyncDataAccess : public virtual DataAccessArea, public virtual IConsoleSyncData
{
public:
    using time_point = utils::TimePoint;

    explicit ConsoleSyncDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<da::ConsoleIncident> getFreshOpenIncidents() override;
    std::vector<boost::uuids::uuid> getIncidentMachines(std::int32_t incidentId) override;
    std::vector<std::string> getUsersWithStaleADInfo(utils::Ticks maxAge) override;
    void setUserInfo(const da::ExtendedUserInfo& info) override;
    void setUsersLastUpdated(const std::vector<std::string>& users) override;
    void addDyvaultInfo(const da::DyvaultRecord& info) override;
    da::AlarmReportBatch getAlarmsBatchForReporting(int limit, int lastId) override;
    da::AlarmReportBatch getExtendedAlarmsBatchForReporting(int limit, int lastId) override;
    da::DetectionResolutionBatch getAlarmsResolvedInfoBatchForMendrix(int limit, std::int64_t lastId) override;
    void updatePendingDetectionEvents(const std::vector<da::PendingDetectionState>& states) override;
    std::uint64_t mergePendingDetectionEvents() override;
    void updateMendrixUserNames(const std::vector<da::ConsoleUserName>& users) override;
    std::optional<std::string> getTalisoUsername(const boost::uuids::uuid& user) override;
    void setTalisoUserDetails(const boost::uuids::uuid& user, const std::string& name,
                              const std::optional<boost::uuids::uuid>& homeGroup = std::nullopt,
                              std::optional<bool> staff = std::nullopt) override;
    void updateMachineDisplayNameAndDescription(const boost::uuids::uuid& uuid, const std::u16string& name,
                                                const std::u16string& description) override;
    void updateMachinesIsolationStatus(const std::vector<boost::uuids::uuid>& computers) override;
    std::vector<std::int64_t> selectAlertsIds() override;
    void deleteAlertsIds(const std::vector<std::int64_t>& ids) override;
    void insertAlerts(const std::vector<da::ConsoleAlert>& alerts) override;
    void updateAccessGroupsOnGroupRemoval(const std::map<std::int32_t, std::vector<std::int32_t>>& moves) override;
    std::set<std::int64_t> getObjectsForTargets(const std::vector<std::int32_t>& targets,
                                                ah::DatabaseObjectType kind) override;
    std::set<std::int64_t> getActiveRuleIdsForFamilyIds(const std::set<std::int64_t>& families) override;
    void updateRevisions(const std::set<std::int64_t>& objects, ah::DatabaseObjectType kind) override;
    std::map<std::int32_t, std::vector<da::MachineTagState>> getMachinesTagStateSince(const std::tm& since) override;

private:
    // Stamps the blocked rows of these modules with a new banned-hashes version, so that agents fetch them
    // (and their targets) again.
    void renewBannedVersions(const std::set<std::int64_t>& modules);
};

}  // namespace da

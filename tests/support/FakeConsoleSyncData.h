#pragma once

#include "db/access/IConsoleSyncData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeConsoleSyncData : public da::IConsoleSyncData
{
public:
    bool getFreshOpenIncidents(std::vector<da::ConsoleIncident>*) override
    {
        return script.call<bool>("getFreshOpenIncidents");
    }
    bool getIncidentMachines(std::int32_t, std::vector<boost::uuids::uuid>*) override
    {
        return script.call<bool>("getIncidentMachines");
    }
    bool getUsersWithStaleADInfo(utils::Ticks, std::vector<std::string>*) override
    {
        return script.call<bool>("getUsersWithStaleADInfo");
    }
    bool setUserInfo(const da::ExtendedUserInfo&) override { return script.call<bool>("setUserInfo"); }
    bool setUsersLastUpdated(const std::vector<std::string>&) override
    {
        return script.call<bool>("setUsersLastUpdated");
    }
    bool addDyvaultInfo(const da::DyvaultRecord&) override { return script.call<bool>("addDyvaultInfo"); }
    bool getAlarmsBatchForReporting(int, int, std::vector<da::AlarmReportRow>*, int*) override
    {
        return script.call<bool>("getAlarmsBatchForReporting");
    }
    bool getExtendedAlarmsBatchForReporting(int, int, std::vector<da::AlarmReportRow>*, int*) override
    {
        return script.call<bool>("getExtendedAlarmsBatchForReporting");
    }
    bool getAlarmsResolvedInfoBatchForMendrix(int, std::int64_t, std::vector<da::DetectionResolutionState>*,
                                              std::int64_t*) override
    {
        return script.call<bool>("getAlarmsResolvedInfoBatchForMendrix");
    }
    bool updatePendingDetectionEvents(const std::vector<da::PendingDetectionState>&) override
    {
        return script.call<bool>("updatePendingDetectionEvents");
    }
    bool mergePendingDetectionEvents(std::uint64_t*) override
    {
        return script.call<bool>("mergePendingDetectionEvents");
    }
    bool updateMendrixUserNames(const std::vector<da::ConsoleUserName>&) override
    {
        return script.call<bool>("updateMendrixUserNames");
    }
    bool getTalisoUsername(const boost::uuids::uuid&, std::string*) override
    {
        return script.call<bool>("getTalisoUsername");
    }
    bool setTalisoUserDetails(const boost::uuids::uuid&, const std::string&,
                              const std::optional<boost::uuids::uuid>& = std::nullopt,
                              std::optional<bool> = std::nullopt) override
    {
        return script.call<bool>("setTalisoUserDetails");
    }
    bool updateMachineDisplayNameAndDescription(const boost::uuids::uuid&, const std::u16string&,
                                                const std::u16string&) override
    {
        return script.call<bool>("updateMachineDisplayNameAndDescription");
    }
    bool updateMachinesIsolationStatus(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<bool>("updateMachinesIsolationStatus");
    }
    bool selectAlertsIds(std::vector<std::int64_t>*) override { return script.call<bool>("selectAlertsIds"); }
    bool deleteAlertsIds(const std::vector<std::int64_t>&) override { return script.call<bool>("deleteAlertsIds"); }
    bool insertAlerts(const std::vector<da::ConsoleAlert>&) override { return script.call<bool>("insertAlerts"); }
    bool updateAccessGroupsOnGroupRemoval(const std::map<std::int32_t, std::vector<std::int32_t>>&) override
    {
        return script.call<bool>("updateAccessGroupsOnGroupRemoval");
    }
    bool getObjectsForTargets(const std::vector<std::int32_t>&, std::set<std::int64_t>*,
                              ah::DatabaseObjectType) override
    {
        return script.call<bool>("getObjectsForTargets");
    }
    bool getActiveRuleIdsForFamilyIds(const std::set<std::int64_t>&, std::set<std::int64_t>*) override
    {
        return script.call<bool>("getActiveRuleIdsForFamilyIds");
    }
    bool updateRevisions(const std::set<std::int64_t>&, ah::DatabaseObjectType) override
    {
        return script.call<bool>("updateRevisions");
    }
    bool getMachinesTagStateSince(const std::tm&, std::map<std::int32_t, std::vector<da::MachineTagState>>*) override
    {
        return script.call<bool>("getMachinesTagStateSince");
    }

    FakeDataScript script;
};

}  // namespace vqtest

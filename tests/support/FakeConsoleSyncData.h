/*
 * Replaces the data area used for console synchronisation, so that code moving incidents,
 * detections, users, alerts and machine states can be tested without a database. Reads and writes
 * alike become a call to the one script under the method's name, without their arguments. Nothing
 * written is kept as data, so a later read gives its scripted answer and not the result of earlier
 * writes. A test that needs a write to show up in a read has to script that read or override both
 * methods.
 */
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
    std::vector<da::ConsoleIncident> getFreshOpenIncidents() override
    {
        return script.call<std::vector<da::ConsoleIncident>>("getFreshOpenIncidents");
    }
    std::vector<boost::uuids::uuid> getIncidentMachines(std::int32_t) override
    {
        return script.call<std::vector<boost::uuids::uuid>>("getIncidentMachines");
    }
    std::vector<std::string> getUsersWithStaleADInfo(utils::Ticks) override
    {
        // The time limit is not applied: users scripted here come back whatever the caller passes
        // as its threshold.
        return script.call<std::vector<std::string>>("getUsersWithStaleADInfo");
    }
    void setUserInfo(const da::ExtendedUserInfo&) override { return script.call<void>("setUserInfo"); }
    void setUsersLastUpdated(const std::vector<std::string>&) override
    {
        return script.call<void>("setUsersLastUpdated");
    }
    void addDyvaultInfo(const da::DyvaultRecord&) override { return script.call<void>("addDyvaultInfo"); }
    da::AlarmReportBatch getAlarmsBatchForReporting(int, int) override
    {
        return script.call<da::AlarmReportBatch>("getAlarmsBatchForReporting");
    }
    da::AlarmReportBatch getExtendedAlarmsBatchForReporting(int, int) override
    {
        // Has the same return type as the plain batch but its own name, so the two are scripted
        // separately and an answer set for one does not serve the other.
        return script.call<da::AlarmReportBatch>("getExtendedAlarmsBatchForReporting");
    }
    da::DetectionResolutionBatch getAlarmsResolvedInfoBatchForMendrix(int, std::int64_t) override
    {
        return script.call<da::DetectionResolutionBatch>("getAlarmsResolvedInfoBatchForMendrix");
    }
    void updatePendingDetectionEvents(const std::vector<da::PendingDetectionState>&) override
    {
        return script.call<void>("updatePendingDetectionEvents");
    }
    std::uint64_t mergePendingDetectionEvents() override
    {
        // The count does not follow from the pending states handed over before: after an update
        // with five states this still gives 0 unless a number is scripted.
        return script.call<std::uint64_t>("mergePendingDetectionEvents");
    }
    void updateMendrixUserNames(const std::vector<da::ConsoleUserName>&) override
    {
        return script.call<void>("updateMendrixUserNames");
    }
    std::optional<std::string> getTalisoUsername(const boost::uuids::uuid&) override
    {
        return script.call<std::optional<std::string>>("getTalisoUsername");
    }
    // Default arguments of a virtual method come from the static type of the caller's object, so
    // these two apply to calls made on the fake itself; a call through the interface uses the
    // interface's own defaults. Keep both declarations in step.
    void setTalisoUserDetails(const boost::uuids::uuid&, const std::string&,
                              const std::optional<boost::uuids::uuid>& = std::nullopt,
                              std::optional<bool> = std::nullopt) override
    {
        return script.call<void>("setTalisoUserDetails");
    }
    void updateMachineDisplayNameAndDescription(const boost::uuids::uuid&, const std::u16string&,
                                                const std::u16string&) override
    {
        return script.call<void>("updateMachineDisplayNameAndDescription");
    }
    void updateMachinesIsolationStatus(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<void>("updateMachinesIsolationStatus");
    }
    std::vector<std::int64_t> selectAlertsIds() override
    {
        // Inserting or deleting alerts does not alter this list, so code that compares stored ids
        // with new ones sees just the ids the test scripted.
        return script.call<std::vector<std::int64_t>>("selectAlertsIds");
    }
    void deleteAlertsIds(const std::vector<std::int64_t>&) override { return script.call<void>("deleteAlertsIds"); }
    void insertAlerts(const std::vector<da::ConsoleAlert>&) override { return script.call<void>("insertAlerts"); }
    void updateAccessGroupsOnGroupRemoval(const std::map<std::int32_t, std::vector<std::int32_t>>&) override
    {
        return script.call<void>("updateAccessGroupsOnGroupRemoval");
    }
    std::set<std::int64_t> getObjectsForTargets(const std::vector<std::int32_t>&, ah::DatabaseObjectType) override
    {
        // The object type is not part of the name, so requests for different types share one
        // scripting name; a test that must tell them apart overrides the method.
        return script.call<std::set<std::int64_t>>("getObjectsForTargets");
    }
    std::set<std::int64_t> getActiveRuleIdsForFamilyIds(const std::set<std::int64_t>&) override
    {
        return script.call<std::set<std::int64_t>>("getActiveRuleIdsForFamilyIds");
    }
    void updateRevisions(const std::set<std::int64_t>&, ah::DatabaseObjectType) override
    {
        return script.call<void>("updateRevisions");
    }
    std::map<std::int32_t, std::vector<da::MachineTagState>> getMachinesTagStateSince(const std::tm&) override
    {
        return script.call<std::map<std::int32_t, std::vector<da::MachineTagState>>>("getMachinesTagStateSince");
    }

    FakeDataScript script;
};

}  // namespace vqtest

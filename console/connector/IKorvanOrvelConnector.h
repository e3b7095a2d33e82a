#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/Ticks.h"
#include "console/connector/AuthenticationInfo.h"
#include "console/connector/ConsoleVersion.h"
#include "console/connector/DeviceDetectionStatistics.h"
#include "console/connector/IKorvanOrvelIncidentExporter.h"
#include "console/connector/TalisoRecords.h"
#include "events/reporters/AlarmReportingInfo.h"
#include "events/reporters/AuditInfo.h"

namespace console
{
class KorvanOrvelConnectorError;
}  // namespace console

namespace console
{

// The management console connector: every exchange of the server with the console goes through it. Console
// exchanges answer with futures whose get() throws KorvanOrvelConnectorError (or a class derived from it) when
// the console call failed, or std::future_error (broken promise) when the connector stopped before running it.
// Calls come from any thread; each connector serialises its own work.
//
// The exchanges have bodies here that answer "not supported" at once, so that a partial connector (a test's
// fake) names only what it uses; both real connectors override every one of them.
class IKorvanOrvelConnector : public IKorvanOrvelIncidentExporter
{
public:
    using UserUuid = taliso::UserUuid;
    using NodeUuid = taliso::NodeUuid;
    using OptionalAuthentication = std::optional<AuthenticationInfo>;

    ~IKorvanOrvelConnector() override = default;

    // True when the console answers.
    virtual bool ping();
    virtual ConsoleVersion getLibraryVersion() const;
    // Empty until the console's version has been read.
    virtual std::optional<ConsoleVersion> getServerVersion() const;

    virtual std::optional<bool> serverAtLeast_7_0_182() const;
    virtual std::optional<bool> serverAtLeast_7_1_248() const;
    // 0..3: how much of the extended user access rights the console knows; empty while its version is unknown.
    virtual std::optional<int> extendedAccessRightsLevel() const;
    virtual std::optional<bool> serverAtLeast_9_0() const;
    virtual std::optional<bool> serverAtLeast_10_1_17() const;

    virtual bool isGrpcConnector() const;
    virtual std::string getConsoleUrl() const;
    virtual utils::Ticks getRequestTimeout() const;

    virtual std::future<taliso::DevicesInventory> getDevicesInventory();
    virtual std::future<void> assignDevicesTags(std::vector<boost::uuids::uuid> devices,
                                                std::vector<std::string> tagsToAssign,
                                                std::vector<std::string> tagsToRemove);
    virtual std::future<std::vector<UserUuid>> getEnabledUsers();
    virtual std::future<std::vector<taliso::Alert>> getAlerts();
    virtual std::future<void> publishAlarmLogs(std::vector<da::AlarmReportingInfo> alarms);
    virtual std::future<void> publishAudits(std::vector<audit_log::AuditInfo> audits);
    virtual std::future<std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>>
    getDetectionEventsState(std::int64_t lastChangeSequenceNumber);
    virtual std::future<std::vector<taliso::UserUuidNamePair>> getUserNames(std::vector<UserUuid> users);
    virtual std::future<std::string> getUserName(UserUuid user);
    virtual std::future<std::vector<taliso::DyvaultInfo>> getDyvaultReport(std::int64_t lastChangeSequenceNumber);
    virtual std::future<std::vector<taliso::AdExtendedUserInfo>>
    getComputerUsersInfo(std::vector<std::string> userNames);
    virtual std::future<boost::uuids::uuid> createsStaffSynchronizationServerTask(std::string name,
                                                                                  std::string description);
    virtual std::future<void> runServerTaskNow(boost::uuids::uuid task);
    virtual std::future<void> removeServerTask(boost::uuids::uuid task);
    virtual std::future<std::vector<taliso::ServerTaskInfo>> getServerTasks();

    // Remote actions on one computer, valid until the time point; the result names the action the console made.
    virtual std::future<boost::uuids::uuid> shutdownClient(NodeUuid computer, utils::TimePoint validUntil,
                                                           OptionalAuthentication caller);
    virtual std::future<boost::uuids::uuid> logOutUser(NodeUuid computer, utils::TimePoint validUntil,
                                                       OptionalAuthentication caller);
    virtual std::future<boost::uuids::uuid> rebootClient(NodeUuid computer, utils::TimePoint validUntil,
                                                         OptionalAuthentication caller);
    virtual std::future<boost::uuids::uuid> scanClient(NodeUuid computer, utils::TimePoint validUntil,
                                                       OptionalAuthentication caller);
    virtual std::future<boost::uuids::uuid> createProbelogLogOnClient(NodeUuid computer, utils::TimePoint validUntil,
                                                                      OptionalAuthentication caller);
    virtual std::future<boost::uuids::uuid> isolateClient(NodeUuid computer, utils::TimePoint validUntil,
                                                          OptionalAuthentication caller);
    virtual std::future<boost::uuids::uuid> reintegrateClient(NodeUuid computer, utils::TimePoint validUntil,
                                                              OptionalAuthentication caller);

    virtual std::future<void> muteDetectionEvents(std::vector<taliso::VqToMendrixDetectionEventState> states,
                                                  OptionalAuthentication caller);
    virtual std::future<std::vector<taliso::ProbelogLogInfo>> getProbelogLogs(NodeUuid computer,
                                                                              OptionalAuthentication caller);
    virtual std::future<std::string> getProbelogLog(std::int64_t logId, OptionalAuthentication caller);
    virtual std::future<void> sendWakeUpCall(NodeUuid computer, OptionalAuthentication caller);
    virtual std::future<taliso::BasicUserInfo> getBasicUserInfo(AuthenticationInfo credentials, utils::Ticks duration);
    virtual std::future<taliso::UserAuthorizationInfo> getUserAuthorizationInfo(AuthenticationInfo credentials);

    virtual std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics> statistics) = 0;
    virtual std::future<void>
    exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal> statistics) = 0;

    virtual std::future<void> configureVqGlobalPolicy(std::string policy);
    virtual std::future<std::pair<std::string, utils::TimePoint>> getOneTimeToken(UserUuid user);
    virtual void forgetUserSession(UserUuid user);
    // True when the failure is one the connector expects to pass (callers log it at Debug only).
    virtual bool isTransientError(const KorvanOrvelConnectorError& error) const;

    // What the application's start-up and periodic exports use.

    // Opens the console session (one ping; the keep-alive is the authorisation provider's).
    virtual void startPing(int updateIntervalSeconds, int maxRetryCount);
    // The access rights of the server's own console account.
    virtual std::future<std::vector<taliso::AccessRight>> getAccessRights() = 0;
    // Empty while the console's version is unknown; else whether it knows any extended user access rights.
    virtual std::optional<bool> supportsExtendedUserAccessRights();
    // Sends the agents' global policy document to the console.
    virtual std::future<void> setGlobalPolicy(std::string document);
    // Empty while the console's version is not known; else whether it accepts detection statistics.
    virtual std::optional<bool> supportsDetectionStatistics() const = 0;
    virtual bool isToleratedTransientFailure(const KorvanOrvelConnectorError& error);

protected:
    // The predicates' common form: empty while the version is unknown.
    std::optional<bool> serverAtLeast(const ConsoleVersion& threshold) const;
};

// The access-rights level a console of this version knows (0..3).
int extendedAccessRightsLevelOf(const ConsoleVersion& version) noexcept;

}  // namespace console

#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "common/utils/Ticks.h"
#include "console/connector/GrpcTaskCompletionPolicyAsync.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelGrpcSettings.h"

class IReporting;
namespace utils
{
class ITimeSource;
}

namespace web
{
class TokenGenerator;
}  // namespace web

namespace console
{

// The management console connector of the cloud edition: every exchange is one unary call of the console
// cloud API over one gRPC channel, started on the caller's thread and completed on the connector's own
// completion thread, where the reply is converted and the future made ready. Each call carries the request
// id, the server's identity and a token (the caller's own, or the identity server's client token for the
// server), and the MaxWaitUntilReady deadline. Calls still in flight when the connector goes are cancelled
// and awaited; their futures then fail.
class KorvanOrvelConnectorGrpc final : public IKorvanOrvelConnector, public GrpcTaskCompletionPolicyAsync
{
public:
    // Most inventory pages followed in one read: a console that keeps answering with new page tokens fails the
    // read rather than have the server hold an unbounded inventory.
    static constexpr int kMaxInventoryPages = 10'000;

    KorvanOrvelConnectorGrpc(IReporting& reporting, KorvanOrvelGrpcSettings settings,
                             std::shared_ptr<web::TokenGenerator> tokenGenerator, utils::ITimeSource& time);
    ~KorvanOrvelConnectorGrpc() override;

    bool ping() override;
    ConsoleVersion getLibraryVersion() const override;
    std::optional<ConsoleVersion> getServerVersion() const override;
    std::optional<int> extendedAccessRightsLevel() const override;
    bool isGrpcConnector() const override;
    std::string getConsoleUrl() const override;
    utils::Ticks getRequestTimeout() const override;

    std::future<void> exportIncidents(std::vector<taliso::Incident> incidents) override;
    std::future<taliso::DevicesInventory> getDevicesInventory() override;
    std::future<void> assignDevicesTags(std::vector<boost::uuids::uuid> devices, std::vector<std::string> tagsToAssign,
                                        std::vector<std::string> tagsToRemove) override;
    std::future<std::vector<UserUuid>> getEnabledUsers() override;
    std::future<std::vector<taliso::Alert>> getAlerts() override;
    std::future<void> publishAlarmLogs(std::vector<da::AlarmReportingInfo> alarms) override;
    std::future<void> publishAudits(std::vector<audit_log::AuditInfo> audits) override;
    std::future<std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>>
    getDetectionEventsState(std::int64_t lastChangeSequenceNumber) override;
    std::future<std::vector<taliso::UserUuidNamePair>> getUserNames(std::vector<UserUuid> users) override;
    std::future<std::string> getUserName(UserUuid user) override;
    std::future<std::vector<taliso::DyvaultInfo>> getDyvaultReport(std::int64_t lastChangeSequenceNumber) override;
    std::future<std::vector<taliso::AdExtendedUserInfo>> getComputerUsersInfo(std::vector<std::string> names) override;
    std::future<boost::uuids::uuid> createsStaffSynchronizationServerTask(std::string name,
                                                                          std::string description) override;
    std::future<void> runServerTaskNow(boost::uuids::uuid task) override;
    std::future<void> removeServerTask(boost::uuids::uuid task) override;
    std::future<std::vector<taliso::ServerTaskInfo>> getServerTasks() override;

    std::future<boost::uuids::uuid> shutdownClient(NodeUuid computer, utils::TimePoint validUntil,
                                                   OptionalAuthentication caller) override;
    std::future<boost::uuids::uuid> logOutUser(NodeUuid computer, utils::TimePoint validUntil,
                                               OptionalAuthentication caller) override;
    std::future<boost::uuids::uuid> rebootClient(NodeUuid computer, utils::TimePoint validUntil,
                                                 OptionalAuthentication caller) override;
    std::future<boost::uuids::uuid> scanClient(NodeUuid computer, utils::TimePoint validUntil,
                                               OptionalAuthentication caller) override;
    std::future<boost::uuids::uuid> createProbelogLogOnClient(NodeUuid computer, utils::TimePoint validUntil,
                                                              OptionalAuthentication caller) override;
    std::future<boost::uuids::uuid> isolateClient(NodeUuid computer, utils::TimePoint validUntil,
                                                  OptionalAuthentication caller) override;
    std::future<boost::uuids::uuid> reintegrateClient(NodeUuid computer, utils::TimePoint validUntil,
                                                      OptionalAuthentication caller) override;

    std::future<void> muteDetectionEvents(std::vector<taliso::VqToMendrixDetectionEventState> states,
                                          OptionalAuthentication caller) override;
    std::future<std::vector<taliso::ProbelogLogInfo>> getProbelogLogs(NodeUuid computer,
                                                                      OptionalAuthentication caller) override;
    std::future<std::string> getProbelogLog(std::int64_t logId, OptionalAuthentication caller) override;
    std::future<void> sendWakeUpCall(NodeUuid computer, OptionalAuthentication caller) override;
    std::future<taliso::BasicUserInfo> getBasicUserInfo(AuthenticationInfo credentials, utils::Ticks duration) override;
    std::future<taliso::UserAuthorizationInfo> getUserAuthorizationInfo(AuthenticationInfo credentials) override;

    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics> statistics) override;
    std::future<void>
    exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal> statistics) override;

    std::future<void> configureVqGlobalPolicy(std::string policy) override;
    // The cloud console hands out no one-time tokens: UNIMPLEMENTED, at once.
    std::future<std::pair<std::string, utils::TimePoint>> getOneTimeToken(UserUuid user) override;
    void forgetUserSession(UserUuid user) override;
    bool isTransientError(const KorvanOrvelConnectorError& error) const override;

    void startPing(int updateIntervalSeconds, int maxRetryCount) override;
    // The server's own rights come from the cloud console's authorisation, not from a query at start.
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override;
    std::future<void> setGlobalPolicy(std::string document) override;
    std::optional<bool> supportsDetectionStatistics() const override;

    const KorvanOrvelGrpcSettings& settings() const noexcept { return m_settings; }

    struct Calls;

private:
    friend struct Calls;

    IReporting& m_reporting;
    KorvanOrvelGrpcSettings m_settings;
    std::shared_ptr<web::TokenGenerator> m_tokenGenerator;
    utils::ITimeSource& m_time;
    std::string m_instanceId;
    std::string m_runId;
    std::string m_instanceName;
    std::string m_serverUuid;
    std::string m_clientCredentials;

    struct Channel;
    std::unique_ptr<Channel> m_channel;

    // The calls gRPC still holds: counted so that destruction cancels them and waits for every completion
    // callback before the completion thread stops. Then it waits for every call object to be gone as well: the
    // last one must never take the channel with it on one of gRPC's own threads.
    std::mutex m_callsMutex;
    std::condition_variable m_callsEnded;
    bool m_stopping = false;
    std::size_t m_callsAlive = 0;

    mutable std::mutex m_failureMutex;
    mutable std::optional<std::error_code> m_lastFailure;
    mutable utils::TimePoint m_firstOccurrence{};
};

// Reads the cloud connector's settings, logs "Creating Tovra Connector with {}" and makes the connector, timed
// by `time`; the settings' errors propagate.
std::unique_ptr<KorvanOrvelConnectorGrpc> createTovraConnector(IReporting& reporting,
                                                               const utils::ConfigurationManager& configuration,
                                                               std::shared_ptr<web::TokenGenerator> tokenGenerator,
                                                               const std::string& serverBaseUrl,
                                                               utils::ITimeSource& time);

}  // namespace console

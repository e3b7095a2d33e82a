/*
 * Turns calls from many threads into sequential use of one client. A public operation packs its
 * work through dispatchTask and enqueue onto m_queue; run, on m_worker, takes tasks off with
 * popTask and hands them the client. Work that needs a login goes through the session methods,
 * which stay on the worker, as do the connection state and current user, so these carry no lock.
 * The queue, the user sessions and the server version have a mutex each. Getters over m_settings
 * need neither queue nor lock, because that member is const.
 */
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/TalisoDispatcherSettings.h"
#include "console/legacy/ConsoleCertificateValidator.h"
#include "console/legacy/ITALISOBrokwire.h"
#include "console/legacy/MendrixBrokwireDispatcherError.h"

class IReporting;

namespace console
{

// The connector of an on-premises console. The console library keeps one connection and one logged-in user
// and is not safe for concurrent use, so every operation becomes a task that one worker thread runs against
// the client; callers get futures. Bulk operations wait while the queue is full, all others overtake them.
class TALISOBrokwireDispatcher : public IKorvanOrvelConnector
{
public:
    // The values rise with progress, so states can be compared by order: LoggedIn (4) >= Connected
    // (3) holds, ServerVerified (2) >= Connected does not. A new state must be numbered at its
    // place in that sequence.
    enum class ConnectionState
    {
        NotStarted = 0,
        Started = 1,
        ServerVerified = 2,
        Connected = 3,
        LoggedIn = 4,
    };

    struct UserSession
    {
        std::string token;
        utils::TimePoint expiry{};
    };

    // Counts tasks, not the items inside them: one exportIncidents call is one task however many
    // incidents it carries.
    static constexpr std::size_t kQueueLimit = 4096;
    // This has 28 characters, while Linux keeps at most 15 plus the terminator for a thread name,
    // so only a shortened form can be set there.
    static constexpr const char* kThreadName = "TALISO Server API Dispatcher";

    // `systemCertificateDirectory` holds the machine's trusted roots. Throws std::system_error when the worker
    // thread cannot start.
    TALISOBrokwireDispatcher(TalisoDispatcherSettings settings, IReporting& reporting,
                             std::unique_ptr<ITALISOBrokwire> client, utils::ITimeSource& time,
                             std::string systemCertificateDirectory = "/etc/ssl/certs");
    // Drops queued tasks unrun (their futures report a broken promise) and disconnects. Never call it from a task.
    ~TALISOBrokwireDispatcher() override;

    // The worker thread works on this very object, so its address must not change. Deleting the
    // copies also suppresses the implicit moves.
    TALISOBrokwireDispatcher(const TALISOBrokwireDispatcher&) = delete;
    TALISOBrokwireDispatcher& operator=(const TALISOBrokwireDispatcher&) = delete;

    // Arguments are taken by value here and in the operations below, because the task may run long
    // after the caller's own objects are gone. Discarding the returned future does not cancel the
    // task.
    std::future<void> exportIncidents(std::vector<taliso::Incident> incidents) override;
    bool ping() override;
    ConsoleVersion getLibraryVersion() const override;
    std::optional<ConsoleVersion> getServerVersion() const override;
    bool isGrpcConnector() const override { return false; }
    std::string getConsoleUrl() const override { return m_settings.serverConsoleUrl; }
    utils::Ticks getRequestTimeout() const override { return m_settings.requestTimeout; }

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
    std::future<std::vector<taliso::AdExtendedUserInfo>>
    getComputerUsersInfo(std::vector<std::string> userNames) override;
    std::future<boost::uuids::uuid> createsStaffSynchronizationServerTask(std::string name,
                                                                          std::string description) override;
    std::future<void> runServerTaskNow(boost::uuids::uuid task) override;
    std::future<void> removeServerTask(boost::uuids::uuid task) override;
    std::future<std::vector<taliso::ServerTaskInfo>> getServerTasks() override;
    // This and the six client operations after it share the parameters and result of
    // dispatchRemediation, which takes only a task definition in addition. A new operation of this
    // kind should need no more than its own definition.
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
    // The credentials are mandatory here and in getUserAuthorizationInfo, unlike the optional
    // caller of the operations above.
    std::future<taliso::BasicUserInfo> getBasicUserInfo(AuthenticationInfo credentials, utils::Ticks duration) override;
    std::future<taliso::UserAuthorizationInfo> getUserAuthorizationInfo(AuthenticationInfo credentials) override;
    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics> statistics) override;
    std::future<void>
    exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal> statistics) override;
    std::future<void> configureVqGlobalPolicy(std::string policy) override;
    std::future<std::pair<std::string, utils::TimePoint>> getOneTimeToken(UserUuid user) override;
    void forgetUserSession(UserUuid user) override;

    // The service user's access rights.
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override;
    // Has three outcomes, so test has_value() and the value separately: an optional holding false
    // still counts as true in a plain condition.
    std::optional<bool> supportsDetectionStatistics() const override;

    const TalisoDispatcherSettings& settings() const noexcept { return m_settings; }

private:
    enum class TaskKind
    {
        Priority,
        Bounded,
    };
    using Task = std::function<void(ITALISOBrokwire&)>;

    struct Session
    {
        UserUuid userUuid;
        std::optional<std::string> deviceToken;
    };

    // The future's type follows from what the body returns for a client reference, so a body
    // returning nothing yields std::future<void>. Task is a std::function and needs a copyable
    // target: a move-only object such as a std::promise has to be held through a shared pointer.
    template <typename Body>
    auto dispatchTask(TaskKind kind, Body body) -> std::future<decltype(body(std::declval<ITALISOBrokwire&>()))>;
    void enqueue(TaskKind kind, Task task);
    // An empty result means that no task was obtained, so the caller must check it before invoking
    // anything.
    std::optional<Task> popTask(utils::TimePoint deadline);
    // Being noexcept, it ends the process if an exception escapes. A failing task therefore has to
    // deliver its error through its future.
    void run() noexcept;

    // Worker thread only.
    std::optional<Session> obtainSession(const std::optional<AuthenticationInfo>& credentials);
    // Takes the credentials by mutable reference and can alter them, so the const ones given to
    // obtainSession cannot be passed on without a copy. `retry` is a second output beside the
    // session.
    std::optional<Session> attemptSession(AuthenticationInfo& credentials, bool isService, bool& retry);
    // Returns a plain Session where obtainSession returns an optional, so a missing session can
    // only be reported by an exception.
    Session requireSession(const std::optional<AuthenticationInfo>& credentials);
    void require(bool accepted);
    MendrixBrokwireDispatcherError buildConnectionError() const;
    void disconnect(bool force);
    void refreshSessions(utils::Ticks window);
    void checkServerVersion();
    // `session` may be empty, so a login that yielded no token can be passed as it is.
    void registerUserSession(const AuthenticationInfo& credentials, const UserUuid& user,
                             const std::optional<taliso::SessionToken>& session);
    bool verifyServerCertificate(const std::string& data);
    boost::uuids::uuid remediate(const taliso::ClientTaskDefinition& definition, const NodeUuid& computer,
                                 utils::TimePoint validUntil, const std::optional<AuthenticationInfo>& caller);
    // Callable from outside the worker: it takes its arguments by value so that the task can own
    // them, whereas remediate, on the worker, only borrows them.
    std::future<boost::uuids::uuid> dispatchRemediation(taliso::ClientTaskDefinition definition, NodeUuid computer,
                                                        utils::TimePoint validUntil, OptionalAuthentication caller);

    // Held by reference, like m_time, so both objects must outlive the dispatcher.
    IReporting& m_reporting;
    const TalisoDispatcherSettings m_settings;
    std::unique_ptr<ITALISOBrokwire> m_client;
    utils::ITimeSource& m_time;
    AuthenticationInfo m_serviceCredentials;
    UserUuid m_currentUser;
    std::string m_currentUserName;

    // The worker registers sessions while forgetUserSession comes in from other threads, so
    // m_sessions needs this lock.
    mutable std::mutex m_sessionsMutex;
    std::unordered_map<UserUuid, UserSession> m_sessions;

    // Neither atomic nor guarded, so reading it outside the worker would be a data race.
    ConnectionState m_state = ConnectionState::NotStarted;

    // Guards m_queue and m_stop together. A change to either must be made under this mutex before
    // notifying, or a thread about to wait could miss the wake-up.
    std::mutex m_queueMutex;
    std::condition_variable m_queueCondition;
    std::deque<Task> m_queue;
    bool m_stop = false;

    // Mutable so that const getters can lock it. m_serverVersion stays empty until a version has
    // been stored.
    mutable std::mutex m_versionMutex;
    std::optional<ConsoleVersion> m_serverVersion;

    ConsoleCertificateValidator m_validator;
    // Must remain the last member: members are constructed in declaration order, so the thread
    // finds the others ready when it starts. It has to be joined before destruction, since
    // destroying a joinable std::thread terminates the process.
    std::thread m_worker;
};

}  // namespace console

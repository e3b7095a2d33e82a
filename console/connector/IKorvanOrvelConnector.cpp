/*
 * Supplies the default behaviour of a console connector. Exchanges with the console answer with a
 * future that already holds a "not supported" error, while simple queries answer with a neutral
 * value such as false, empty or zero. The version predicates and the access-rights level are real
 * logic built on the virtual getServerVersion(), so a connector that overrides that one method
 * gets working answers from all of them.
 */
#include "console/connector/IKorvanOrvelConnector.h"

#include "console/connector/KorvanOrvelConnectorError.h"

namespace console
{

namespace
{

// The returned future is ready at once and the error surfaces at get(), not at the call. The
// exception must be stored before the promise goes out of scope, or the caller would see a broken
// promise instead.
template <typename T>
std::future<T> notSupported(const char* operation)
{
    std::promise<T> promise;
    promise.set_exception(std::make_exception_ptr(
        KorvanOrvelConnectorError(std::make_error_code(std::errc::function_not_supported),
                                  std::string("Korvan Orvel: ") + operation + " is not supported by this connector")));
    return promise.get_future();
}

}  // namespace

// The incidents are taken by value and discarded; even an empty list yields the error.
std::future<void> IKorvanOrvelIncidentExporter::exportIncidents(std::vector<taliso::Incident>)
{
    return notSupported<void>("exportIncidents");
}

bool IKorvanOrvelConnector::ping()
{
    return false;
}
ConsoleVersion IKorvanOrvelConnector::getLibraryVersion() const
{
    return {};
}
// This default means "unknown", and through it every version predicate and the access-rights level
// answer empty as well.
std::optional<ConsoleVersion> IKorvanOrvelConnector::getServerVersion() const
{
    return std::nullopt;
}

std::optional<bool> IKorvanOrvelConnector::serverAtLeast(const ConsoleVersion& threshold) const
{
    // The version is read once into a local, so the test and the comparison use the same value
    // even if another thread updates it in between.
    const std::optional<ConsoleVersion> version = getServerVersion();
    if (!version)
        return std::nullopt;
    return version->atLeast(threshold);
}

std::optional<bool> IKorvanOrvelConnector::serverAtLeast_7_0_182() const
{
    // The last part of the threshold is 0, so the first three parts decide.
    return serverAtLeast({7, 0, 182, 0});
}
std::optional<bool> IKorvanOrvelConnector::serverAtLeast_7_1_248() const
{
    return serverAtLeast({7, 1, 248, 0});
}
std::optional<bool> IKorvanOrvelConnector::serverAtLeast_9_0() const
{
    return serverAtLeast({9, 0, 0, 0});
}
std::optional<bool> IKorvanOrvelConnector::serverAtLeast_10_1_17() const
{
    return serverAtLeast({10, 1, 17, 0});
}

// Maps a version to its level: 7.x gives 0, 8.0 gives 0 up to build 1257 and 1 from build 1258,
// 8.1 and later 8.x give 2, and 9 or higher gives 3.
int extendedAccessRightsLevelOf(const ConsoleVersion& version) noexcept
{
    if (version.major < 8)
        return 0;
    // This test must come before the one on minor: 9.0 has minor 0 and would otherwise be judged
    // by its build number.
    if (version.major >= 9)
        return 3;
    if (version.minor >= 1)
        return 2;
    // Only 8.0 gets here, so the build number decides within that release alone.
    return version.build >= 1258 ? 1 : 0;
}

std::optional<int> IKorvanOrvelConnector::extendedAccessRightsLevel() const
{
    // An unknown version stays empty and is not reported as level 0, which would claim that the
    // console lacks the rights.
    const std::optional<ConsoleVersion> version = getServerVersion();
    if (!version)
        return std::nullopt;
    return extendedAccessRightsLevelOf(*version);
}

bool IKorvanOrvelConnector::isGrpcConnector() const
{
    return false;
}
std::string IKorvanOrvelConnector::getConsoleUrl() const
{
    return {};
}
utils::Ticks IKorvanOrvelConnector::getRequestTimeout() const
{
    return utils::Ticks{0};
}

std::future<taliso::DevicesInventory> IKorvanOrvelConnector::getDevicesInventory()
{
    return notSupported<taliso::DevicesInventory>("getDevicesInventory");
}

// The tag lists are not looked at, so a call with nothing to assign or remove fails too.
std::future<void> IKorvanOrvelConnector::assignDevicesTags(std::vector<boost::uuids::uuid>, std::vector<std::string>,
                                                           std::vector<std::string>)
{
    return notSupported<void>("assignDevicesTags");
}

std::future<std::vector<IKorvanOrvelConnector::UserUuid>> IKorvanOrvelConnector::getEnabledUsers()
{
    return notSupported<std::vector<UserUuid>>("getEnabledUsers");
}

std::future<std::vector<taliso::Alert>> IKorvanOrvelConnector::getAlerts()
{
    return notSupported<std::vector<taliso::Alert>>("getAlerts");
}

std::future<void> IKorvanOrvelConnector::publishAlarmLogs(std::vector<da::AlarmReportingInfo>)
{
    return notSupported<void>("publishAlarmLogs");
}

std::future<void> IKorvanOrvelConnector::publishAudits(std::vector<audit_log::AuditInfo>)
{
    return notSupported<void>("publishAudits");
}

// The sequence number is ignored, and no new one comes back with the error, so a caller keeps the
// one it had.
std::future<std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>>
IKorvanOrvelConnector::getDetectionEventsState(std::int64_t)
{
    return notSupported<std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>>(
        "getDetectionEventsState");
}

std::future<std::vector<taliso::UserUuidNamePair>> IKorvanOrvelConnector::getUserNames(std::vector<UserUuid>)
{
    return notSupported<std::vector<taliso::UserUuidNamePair>>("getUserNames");
}

// Independent of getUserNames: a connector that overrides only one of the two still answers "not
// supported" for the other.
std::future<std::string> IKorvanOrvelConnector::getUserName(UserUuid)
{
    return notSupported<std::string>("getUserName");
}

std::future<std::vector<taliso::DyvaultInfo>> IKorvanOrvelConnector::getDyvaultReport(std::int64_t)
{
    return notSupported<std::vector<taliso::DyvaultInfo>>("getDyvaultReport");
}

std::future<std::vector<taliso::AdExtendedUserInfo>>
IKorvanOrvelConnector::getComputerUsersInfo(std::vector<std::string>)
{
    return notSupported<std::vector<taliso::AdExtendedUserInfo>>("getComputerUsersInfo");
}

// No task is created, so there is no identifier to pass to runServerTaskNow or removeServerTask.
std::future<boost::uuids::uuid> IKorvanOrvelConnector::createsStaffSynchronizationServerTask(std::string, std::string)
{
    return notSupported<boost::uuids::uuid>("createsStaffSynchronizationServerTask");
}

std::future<void> IKorvanOrvelConnector::runServerTaskNow(boost::uuids::uuid)
{
    return notSupported<void>("runServerTaskNow");
}

std::future<void> IKorvanOrvelConnector::removeServerTask(boost::uuids::uuid)
{
    return notSupported<void>("removeServerTask");
}

std::future<std::vector<taliso::ServerTaskInfo>> IKorvanOrvelConnector::getServerTasks()
{
    return notSupported<std::vector<taliso::ServerTaskInfo>>("getServerTasks");
}

// The time limit is not checked: an expired one gets the same error as a valid one. The other
// remote actions below behave alike.
std::future<boost::uuids::uuid> IKorvanOrvelConnector::shutdownClient(NodeUuid, utils::TimePoint,
                                                                      OptionalAuthentication)
{
    return notSupported<boost::uuids::uuid>("shutdownClient");
}

std::future<boost::uuids::uuid> IKorvanOrvelConnector::logOutUser(NodeUuid, utils::TimePoint, OptionalAuthentication)
{
    return notSupported<boost::uuids::uuid>("logOutUser");
}

std::future<boost::uuids::uuid> IKorvanOrvelConnector::rebootClient(NodeUuid, utils::TimePoint, OptionalAuthentication)
{
    return notSupported<boost::uuids::uuid>("rebootClient");
}

std::future<boost::uuids::uuid> IKorvanOrvelConnector::scanClient(NodeUuid, utils::TimePoint, OptionalAuthentication)
{
    return notSupported<boost::uuids::uuid>("scanClient");
}

std::future<boost::uuids::uuid> IKorvanOrvelConnector::createProbelogLogOnClient(NodeUuid, utils::TimePoint,
                                                                                 OptionalAuthentication)
{
    return notSupported<boost::uuids::uuid>("createProbelogLogOnClient");
}

std::future<boost::uuids::uuid> IKorvanOrvelConnector::isolateClient(NodeUuid, utils::TimePoint, OptionalAuthentication)
{
    return notSupported<boost::uuids::uuid>("isolateClient");
}

std::future<boost::uuids::uuid> IKorvanOrvelConnector::reintegrateClient(NodeUuid, utils::TimePoint,
                                                                         OptionalAuthentication)
{
    return notSupported<boost::uuids::uuid>("reintegrateClient");
}

// This error tells the caller that no state was sent to the console.
std::future<void> IKorvanOrvelConnector::muteDetectionEvents(std::vector<taliso::VqToMendrixDetectionEventState>,
                                                             OptionalAuthentication)
{
    return notSupported<void>("muteDetectionEvents");
}

std::future<std::vector<taliso::ProbelogLogInfo>> IKorvanOrvelConnector::getProbelogLogs(NodeUuid,
                                                                                         OptionalAuthentication)
{
    return notSupported<std::vector<taliso::ProbelogLogInfo>>("getProbelogLogs");
}

std::future<std::string> IKorvanOrvelConnector::getProbelogLog(std::int64_t, OptionalAuthentication)
{
    return notSupported<std::string>("getProbelogLog");
}

std::future<void> IKorvanOrvelConnector::sendWakeUpCall(NodeUuid, OptionalAuthentication)
{
    return notSupported<void>("sendWakeUpCall");
}

// The credentials are not checked, so the error says nothing about whether they are valid.
std::future<taliso::BasicUserInfo> IKorvanOrvelConnector::getBasicUserInfo(AuthenticationInfo, utils::Ticks)
{
    return notSupported<taliso::BasicUserInfo>("getBasicUserInfo");
}

std::future<taliso::UserAuthorizationInfo> IKorvanOrvelConnector::getUserAuthorizationInfo(AuthenticationInfo)
{
    return notSupported<taliso::UserAuthorizationInfo>("getUserAuthorizationInfo");
}

std::future<void> IKorvanOrvelConnector::configureVqGlobalPolicy(std::string)
{
    return notSupported<void>("configureVqGlobalPolicy");
}

std::future<std::pair<std::string, utils::TimePoint>> IKorvanOrvelConnector::getOneTimeToken(UserUuid)
{
    return notSupported<std::pair<std::string, utils::TimePoint>>("getOneTimeToken");
}

// Does nothing, since no session is kept here. With no future to carry an error, the call simply
// returns.
void IKorvanOrvelConnector::forgetUserSession(UserUuid) {}

// By default no failure counts as passing, and isToleratedTransientFailure follows this answer.
bool IKorvanOrvelConnector::isTransientError(const KorvanOrvelConnectorError&) const
{
    return false;
}

// Both arguments are ignored and the result of the ping is dropped, so a console that does not
// answer goes unreported here.
void IKorvanOrvelConnector::startPing(int, int)
{
    ping();
}

// Level 0 gives false and levels 1 to 3 give true. The level comes from a virtual call, so an
// override of extendedAccessRightsLevel changes this answer too.
std::optional<bool> IKorvanOrvelConnector::supportsExtendedUserAccessRights()
{
    const std::optional<int> level = extendedAccessRightsLevel();
    if (!level)
        return std::nullopt;
    return *level > 0;
}

// Forwards to the virtual configureVqGlobalPolicy, so a connector needs to override only that
// method for both to work.
std::future<void> IKorvanOrvelConnector::setGlobalPolicy(std::string document)
{
    return configureVqGlobalPolicy(std::move(document));
}

// Goes through the virtual isTransientError, so overriding that one keeps both answers in step.
bool IKorvanOrvelConnector::isToleratedTransientFailure(const KorvanOrvelConnectorError& error)
{
    return isTransientError(error);
}

}  // namespace console

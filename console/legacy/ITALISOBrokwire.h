#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "console/connector/ConsoleVersion.h"
#include "console/connector/DeviceDetectionStatistics.h"
#include "console/connector/TalisoRecords.h"
#include "events/reporters/AlarmReportingInfo.h"
#include "events/reporters/AuditInfo.h"

namespace taliso
{

// A console session token and when it expires.
struct SessionToken
{
    std::string token;
    utils::TimePoint expiry{};
};

// A one-time password, with the choice to remember this device when the user made one.
struct OneTimePassword
{
    std::string code;
    std::optional<bool> rememberDevice;
};

// Asks the console to provision the second factor by SMS.
struct ProvisionBySms
{
    bool request = true;
};

using SecondFactor = std::variant<std::monostate, OneTimePassword, ProvisionBySms>;

// What an accepted login gives.
struct LoginResult
{
    UserUuid userUuid;
    std::optional<SessionToken> session;
    std::optional<std::string> deviceToken;
};

// A console task or trigger: its UUID and the version guard later changes must present.
struct TaskIdentification
{
    boost::uuids::uuid uuid{};
    std::int64_t versionGuard = 0;
};

// The client task a remote action creates.
struct ClientTaskDefinition
{
    std::string name;
    std::string description;
    std::int32_t taskType = 0;
    bool restart = false;                     // task type 35: reboot rather than shut down
    bool scanAllTargetsWithCleaning = false;  // task type 2
    bool storeLogOnComputer = false;          // task type 8
};

// One detection statistics log message: the device, its number, the time and six counters, the console log
// type and the console column ids of the message's eleven values.
struct StatisticsRow
{
    std::array<std::uint8_t, 16> deviceUuid{};
    std::int64_t number = 0;
    utils::TimePoint time{};
    DetectionCounters counters;
    std::int32_t logType = 0;
    std::vector<std::int32_t> columns;
};

}  // namespace taliso

namespace console
{

// The client of the on-premises console's server library: one JSON request and reply per operation. Every
// operation answers true when the console accepted it; on false lastErrorCode/lastErrorText say why. Not
// thread-safe: the dispatcher's worker thread is its only user.
class ITALISOBrokwire
{
public:
    virtual ~ITALISOBrokwire() = default;

    virtual int lastErrorCode() const = 0;
    virtual std::string lastErrorText() const = 0;
    // The library file's own version; all zero when unknown.
    virtual console::ConsoleVersion libraryVersion() const = 0;

    // Session.
    virtual bool configure() = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    // Asks the library to connect; the console's certificate data comes back for verification.
    virtual bool createConnection(const std::string& host, std::uint16_t port, std::string& certificateData) = 0;
    // Tells the library the certificate was accepted.
    virtual bool acceptServerCertificate() = 0;
    virtual bool authLogin(const std::string& userName, const std::string& password, bool domainUser,
                           const taliso::SecondFactor& secondFactor, const std::string& locale,
                           taliso::LoginResult& result) = 0;
    virtual bool authLoginWithOneTimeToken(const std::string& token, const std::string& locale,
                                           taliso::LoginResult& result) = 0;
    virtual bool isConnectionAlive() = 0;
    virtual bool closeConnection() = 0;
    virtual bool renewSessionToken(taliso::SessionToken& session) = 0;
    virtual bool getServerInfo(std::string& productVersion) = 0;
    virtual bool generateLoginOneTimeToken(const std::string& sessionToken, std::string& token,
                                           utils::TimePoint& expiry) = 0;

    // Directory, alerts, users.
    virtual bool getGroups(int locationTypeSupport, std::vector<taliso::Group>& groups) = 0;
    virtual bool getMachines(bool withTags, std::vector<taliso::Machine>& machines) = 0;
    virtual bool assignTags(const std::vector<boost::uuids::uuid>& devices, const std::vector<std::string>& tags) = 0;
    virtual bool unassignTags(const std::vector<boost::uuids::uuid>& devices, const std::vector<std::string>& tags) = 0;
    virtual bool getEnabledUsers(std::vector<taliso::UserUuid>& users) = 0;
    virtual bool getAlerts(std::vector<taliso::Alert>& alerts) = 0;
    virtual bool getUserNames(const std::vector<taliso::UserUuid>& users,
                              std::vector<taliso::UserUuidNamePair>& names) = 0;
    virtual bool getDyvaultReport(std::int64_t lastChangeSequenceNumber, std::vector<taliso::DyvaultInfo>& report) = 0;
    virtual bool getComputerUsersInfo(const std::vector<std::string>& userNames, bool extended,
                                      std::vector<taliso::AdExtendedUserInfo>& info) = 0;
    virtual bool getBasicInfo(const taliso::UserUuid& user, std::string& name, utils::Ticks& duration) = 0;
    virtual bool getUserAccessRights(bool withMatrix, std::vector<taliso::AccessRight>& rights,
                                     std::optional<taliso::AccessRightsMatrix>& matrix) = 0;
    virtual bool getAccessibleGroups(std::vector<boost::uuids::uuid>& groups) = 0;
    virtual bool getAccessibeMachines(std::vector<boost::uuids::uuid>& computers) = 0;

    // Log messages and incidents.
    virtual bool publishIncidents(const std::vector<taliso::Incident>& incidents) = 0;
    virtual bool publishAlarmLog(const da::AlarmReportingInfo& alarm, bool extended) = 0;
    virtual bool publishAudit(const audit_log::AuditInfo& audit, const boost::uuids::uuid& serverIdentity) = 0;
    virtual bool getDetectionEventsState(std::int64_t& lastChangeSequenceNumber, bool supported,
                                         std::vector<taliso::MendrixToVqDetectionEventState>& states) = 0;
    virtual bool publishDetectionState(const taliso::VqToMendrixDetectionEventState& state) = 0;
    virtual bool publishStatisticsRow(const taliso::StatisticsRow& row) = 0;
    virtual bool configureGlobalPolicy(const std::string& policy) = 0;

    // Server and client tasks.
    virtual bool createStaffSynchronizationServerTask(bool supported, const std::string& name,
                                                      const std::string& description, boost::uuids::uuid& task) = 0;
    virtual bool runServerTaskNow(const boost::uuids::uuid& task) = 0;
    virtual bool getServerTask(const boost::uuids::uuid& task, taliso::TaskIdentification& identification) = 0;
    virtual bool removeServerTask(const taliso::TaskIdentification& identification) = 0;
    virtual bool getServerTasks(std::vector<taliso::ServerTaskInfo>& tasks) = 0;
    virtual bool createClientTask(const taliso::ClientTaskDefinition& definition, taliso::TaskIdentification& task) = 0;
    virtual bool createClientTrigger(const taliso::TaskIdentification& task, const std::string& description,
                                     utils::TimePoint validUntil, taliso::TaskIdentification& trigger) = 0;
    virtual bool setClientTriggerTargets(const taliso::TaskIdentification& trigger, const boost::uuids::uuid& computer,
                                         taliso::TaskIdentification& result) = 0;
    virtual bool getProbelogLogs(const taliso::NodeUuid& computer, std::vector<taliso::ProbelogLogInfo>& logs) = 0;
    virtual bool getBlobFromLog(std::int64_t logId, std::string& content) = 0;
    virtual bool sendWakeUpCall(const taliso::NodeUuid& computer) = 0;
};

}  // namespace console

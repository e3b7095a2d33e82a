#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/connector/ConsoleVersion.h"
#include "console/legacy/ITALISOBrokwire.h"
#include "platform/TalisoPlugin.h"

class IReporting;

namespace console
{

// The client of the on-premises console through its server library: every operation is one JSON request
// and one JSON reply. This part carries the message envelope, the reply check with the last error, and the
// session requests; the dispatcher drives them. Not thread-safe.
class TALISOBrokwire : public ITALISOBrokwire
{
public:
    struct Reply
    {
        std::uint32_t status = 0;
        platform::ReplyText text;
    };

    TALISOBrokwire(IReporting& reporting, bool libraryLogging, std::optional<std::string> libraryLogPath,
                   std::string detectionLinkBase, std::string incidentLinkBase, std::string serverIdentity,
                   std::unique_ptr<platform::ITalisoPlugin> plugin);
    // Loads the library from the program's folder (or `directory`); a load failure propagates.
    static std::unique_ptr<TALISOBrokwire> load(IReporting& reporting, bool libraryLogging,
                                                std::optional<std::string> libraryLogPath,
                                                std::string detectionLinkBase, std::string incidentLinkBase,
                                                std::string serverIdentity,
                                                const std::optional<std::string>& directory = std::nullopt);

    Reply sendRequest(const std::string& request);
    // Settles the last error from a reply that was not accepted; answers `accepted`.
    bool checkReply(bool accepted, const Reply& reply);
    int lastErrorCode() const override { return m_lastErrorCode; }
    std::string lastErrorText() const override { return m_lastErrorText; }
    ConsoleVersion libraryVersion() const override;

    bool configure() override;
    bool start() override;
    bool stop() override;
    bool closeConnection() override;
    bool isConnectionAlive() override;
    bool createConnection(const std::string& host, std::uint16_t port, std::string& certificateData) override;
    bool acceptServerCertificate() override;
    bool authLogin(const std::string& userName, const std::string& password, bool domainUser,
                   const taliso::SecondFactor& secondFactor, const std::string& locale,
                   taliso::LoginResult& result) override;
    bool authLoginWithOneTimeToken(const std::string& token, const std::string& locale,
                                   taliso::LoginResult& result) override;
    bool renewSessionToken(taliso::SessionToken& session) override;

    bool getServerInfo(std::string& productVersion) override;
    bool runServerTaskNow(const boost::uuids::uuid& task) override;
    bool sendWakeUpCall(const taliso::NodeUuid& computer) override;
    bool publishAlarmLog(const da::AlarmReportingInfo& alarm, bool extended) override;
    bool publishAudit(const audit_log::AuditInfo& audit, const boost::uuids::uuid& serverIdentity) override;
    bool publishDetectionState(const taliso::VqToMendrixDetectionEventState& state) override;
    bool publishStatisticsRow(const taliso::StatisticsRow& row) override;

    bool generateLoginOneTimeToken(const std::string& sessionToken, std::string& token,
                                   utils::TimePoint& expiry) override;
    bool assignTags(const std::vector<boost::uuids::uuid>& devices, const std::vector<std::string>& tags) override;
    bool unassignTags(const std::vector<boost::uuids::uuid>& devices, const std::vector<std::string>& tags) override;
    bool getBlobFromLog(std::int64_t logId, std::string& content) override;
    bool configureGlobalPolicy(const std::string& policy) override;

    // Console tasks and triggers.
    bool createClientTask(const taliso::ClientTaskDefinition& definition, taliso::TaskIdentification& task) override;
    bool createClientTrigger(const taliso::TaskIdentification& task, const std::string& description,
                             utils::TimePoint validUntil, taliso::TaskIdentification& trigger) override;
    bool setClientTriggerTargets(const taliso::TaskIdentification& trigger, const boost::uuids::uuid& computer,
                                 taliso::TaskIdentification& result) override;
    bool createStaffSynchronizationServerTask(bool extended, const std::string& name, const std::string& description,
                                              boost::uuids::uuid& task) override;
    bool getServerTask(const boost::uuids::uuid& task, taliso::TaskIdentification& identification) override;
    bool removeServerTask(const taliso::TaskIdentification& identification) override;

    // Report queries.
    bool getGroups(int locationTypeSupport, std::vector<taliso::Group>& groups) override;
    bool getMachines(bool withTags, std::vector<taliso::Machine>& machines) override;
    bool getEnabledUsers(std::vector<taliso::UserUuid>& users) override;
    bool getAlerts(std::vector<taliso::Alert>& alerts) override;
    bool getUserNames(const std::vector<taliso::UserUuid>& users,
                      std::vector<taliso::UserUuidNamePair>& names) override;
    bool getDyvaultReport(std::int64_t lastChangeSequenceNumber, std::vector<taliso::DyvaultInfo>& report) override;
    bool getComputerUsersInfo(const std::vector<std::string>& userNames, bool extended,
                              std::vector<taliso::AdExtendedUserInfo>& info) override;
    bool getBasicInfo(const taliso::UserUuid& user, std::string& name, utils::Ticks& duration) override;
    bool getAccessibleGroups(std::vector<boost::uuids::uuid>& groups) override;
    bool getAccessibeMachines(std::vector<boost::uuids::uuid>& computers) override;
    bool getDetectionEventsState(std::int64_t& lastChangeSequenceNumber, bool withUser,
                                 std::vector<taliso::MendrixToVqDetectionEventState>& states) override;
    bool getServerTasks(std::vector<taliso::ServerTaskInfo>& tasks) override;
    bool getProbelogLogs(const taliso::NodeUuid& computer, std::vector<taliso::ProbelogLogInfo>& logs) override;

    bool getUserAccessRights(bool withMatrix, std::vector<taliso::AccessRight>& rights,
                             std::optional<taliso::AccessRightsMatrix>& matrix) override;
    bool publishIncidents(const std::vector<taliso::Incident>& incidents) override;

    // The console's severity class of a 0..100 score.
    static int severityClass(std::int32_t score) noexcept;

    // {"<type>": <fields>} with the fields' object text ("{}" when empty).
    static std::string envelope(const std::string& type, const std::string& fields = "{}");

private:
    bool simpleRequest(const std::string& type, const std::string& fields = "{}");
    bool login(const std::string& request, bool keepDeviceToken, taliso::LoginResult& result);
    // Sends a request whose reply is only acknowledged by its type.
    bool acknowledgedRequest(const std::string& request, const char* replyType);
    bool publishLogMessage(std::uint32_t logType, const std::string& symbols);
    // Sends one report request and hands every row of the reply's table to `readRow`.
    template <typename ReadRow>
    bool report(std::uint32_t definition, const std::vector<std::uint32_t>& symbols, const std::string& filters,
                const std::string& sorting, const char* caller, ReadRow readRow);
    bool tagRequest(const char* request, const char* reply, const std::vector<boost::uuids::uuid>& devices,
                    const std::vector<std::string>& tags);
    // Sends a request whose reply carries one identification under `member`, or an array of them.
    bool identificationRequest(const std::string& request, const char* replyType, const char* member, bool array,
                               taliso::TaskIdentification& identification);

    IReporting& m_reporting;
    bool m_libraryLogging;
    std::optional<std::string> m_libraryLogPath;
    std::string m_detectionLinkBase;
    std::string m_incidentLinkBase;
    std::string m_serverIdentity;
    std::string m_lastErrorText;
    int m_lastErrorCode = 0;
    std::unique_ptr<platform::ITalisoPlugin> m_plugin;
};

}  // namespace console

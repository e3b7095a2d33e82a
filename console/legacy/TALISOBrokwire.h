#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/connector/ConsoleVersion.h"
#include "console/legacy/ITALISOBrokwire.h"
#include "platform/TalisoPlugin.h"

class IReporting;

// The client of the on-premises console through its server library: every operation is one JSON request
// and one JSON reply. This part carries the message envelope, the reply check with the last error, and the
// session requests; the dispatcher drives them. Not thread-safe.
class TALISOBrokwire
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
    int lastErrorCode() const noexcept { return m_lastErrorCode; }
    const std::string& lastErrorText() const noexcept { return m_lastErrorText; }
    ConsoleVersion libraryVersion() const;

    bool configure();
    bool start();
    bool stop();
    bool closeConnection();
    bool isConnectionAlive();
    bool createConnection(const std::string& host, std::uint16_t port, std::string& certificateData);
    bool acceptServerCertificate();
    bool authLogin(const std::string& userName, const std::string& password, bool domainUser,
                   const taliso::SecondFactor& secondFactor, const std::string& locale, taliso::LoginResult& result);
    bool authLoginWithOneTimeToken(const std::string& token, const std::string& locale, taliso::LoginResult& result);
    bool renewSessionToken(taliso::SessionToken& session);

    bool getServerInfo(std::string& productVersion);
    bool runServerTaskNow(const boost::uuids::uuid& task);
    bool sendWakeUpCall(const taliso::NodeUuid& computer);
    bool publishAlarmLog(const da::AlarmReportingInfo& alarm, bool extended);
    bool publishAudit(const audit_log::AuditInfo& audit, const boost::uuids::uuid& serverIdentity);
    bool publishDetectionState(const taliso::VqToMendrixDetectionEventState& state);
    bool publishStatisticsRow(const taliso::StatisticsRow& row);

    bool generateLoginOneTimeToken(const std::string& sessionToken, std::string& token, utils::TimePoint& expiry);
    bool assignTags(const std::vector<boost::uuids::uuid>& devices, const std::vector<std::string>& tags);
    bool unassignTags(const std::vector<boost::uuids::uuid>& devices, const std::vector<std::string>& tags);
    bool getBlobFromLog(std::int64_t logId, std::string& content);
    bool configureGlobalPolicy(const std::string& policy);

    // Console tasks and triggers.
    bool createClientTask(const taliso::ClientTaskDefinition& definition, taliso::TaskIdentification& task);
    bool createClientTrigger(const taliso::TaskIdentification& task, const std::string& description,
                             utils::TimePoint validUntil, taliso::TaskIdentification& trigger);
    bool setClientTriggerTargets(const taliso::TaskIdentification& trigger, const boost::uuids::uuid& computer,
                                 taliso::TaskIdentification& result);
    bool createStaffSynchronizationServerTask(bool extended, const std::string& name, const std::string& description,
                                              boost::uuids::uuid& task);
    bool getServerTask(const boost::uuids::uuid& task, taliso::TaskIdentification& identification);
    bool removeServerTask(const taliso::TaskIdentification& identification);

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

#pragma once

// A console client for driving the dispatcher: records every call, answers as the test sets it up, and can
// hold the dispatcher's worker inside a call until the test lets it go.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "console/legacy/ITALISOBrokwire.h"

namespace vqtest
{

struct FakeConsole
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;

    // Set-up.
    std::string certificateData;
    std::string productVersion = "10.1.17.0";
    console::ConsoleVersion library{10, 1, 0, 0};
    std::map<std::string, taliso::UserUuid> users;  // user name -> UUID; a password "wrong" is refused
    std::optional<utils::Ticks> sessionLifetime;    // a session token comes with every user-name login
    utils::TimePoint now{};
    std::set<std::string> failing;  // operation names that answer false
    int failAuditAt = -1;           // 0-based index of the audit that is refused
    bool holdAlerts = false;        // getAlerts waits until released

    // State.
    bool alive = false;
    int audits = 0;
    int renewals = 0;
    bool held = false;
    int lastCode = 0;
    std::string lastText;

    void record(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
        changed.notify_all();
    }
    std::vector<std::string> recorded()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    void clearCalls()
    {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    void release()
    {
        std::lock_guard lock(mutex);
        holdAlerts = false;
        changed.notify_all();
    }
    // Waits until the worker sits in a held call.
    void waitHeld()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return held; });
    }
};

class FakeBrokwire : public console::ITALISOBrokwire
{
public:
    explicit FakeBrokwire(std::shared_ptr<FakeConsole> console) : m_console(std::move(console)) {}

    int lastErrorCode() const override { return m_console->lastCode; }
    std::string lastErrorText() const override { return m_console->lastText; }
    console::ConsoleVersion libraryVersion() const override { return m_console->library; }

    bool configure() override { return answer("configure"); }
    bool start() override { return answer("start"); }
    bool stop() override { return answer("stop"); }
    bool createConnection(const std::string& host, std::uint16_t port, std::string& certificateData) override
    {
        certificateData = m_console->certificateData;
        return answer(fmt::format("createConnection {}:{}", host, port), "createConnection");
    }
    bool acceptServerCertificate() override { return answer("acceptServerCertificate"); }
    bool authLogin(const std::string& userName, const std::string& password, bool, const taliso::SecondFactor& factor,
                   const std::string& locale, taliso::LoginResult& result) override
    {
        const auto* code = std::get_if<taliso::OneTimePassword>(&factor);
        m_console->record(fmt::format("authLogin {} {}{}", userName, locale, code ? " otp=" + code->code : ""));
        const auto found = m_console->users.find(userName);
        if (found == m_console->users.end() || password == "wrong")
            return refuse(5, "Invalid username or password.");
        result.userUuid = found->second;
        if (m_console->sessionLifetime)
            result.session = taliso::SessionToken{"session-" + userName, m_console->now + *m_console->sessionLifetime};
        result.deviceToken = "device-" + userName;
        m_console->alive = true;
        return succeed();
    }
    bool authLoginWithOneTimeToken(const std::string& token, const std::string& locale,
                                   taliso::LoginResult& result) override
    {
        m_console->record(fmt::format("authLoginWithOneTimeToken {} {}", token, locale));
        const auto found = m_console->users.find(token);
        if (found == m_console->users.end())
            return refuse(5, "Invalid token.");
        result.userUuid = found->second;
        m_console->alive = true;
        return succeed();
    }
    bool isConnectionAlive() override
    {
        m_console->record("isConnectionAlive");
        return m_console->alive;
    }
    bool closeConnection() override
    {
        m_console->alive = false;
        return answer("closeConnection");
    }
    bool renewSessionToken(taliso::SessionToken& session) override
    {
        ++m_console->renewals;
        session.token += "+";
        session.expiry += std::chrono::hours(1);
        return answer("renewSessionToken " + session.token, "renewSessionToken");
    }
    bool getServerInfo(std::string& productVersion) override
    {
        productVersion = m_console->productVersion;
        return answer("getServerInfo");
    }
    bool generateLoginOneTimeToken(const std::string& sessionToken, std::string& token,
                                   utils::TimePoint& expiry) override
    {
        token = "sso-" + sessionToken;
        expiry = m_console->now + std::chrono::minutes(1);
        return answer("generateLoginOneTimeToken " + sessionToken, "generateLoginOneTimeToken");
    }

    bool getGroups(int mode, std::vector<taliso::Group>& groups) override
    {
        groups.push_back(taliso::Group{u"All", {}, {}, taliso::GroupLocationType::None, {}});
        return answer(fmt::format("getGroups {}", mode), "getGroups");
    }
    bool getMachines(bool withTags, std::vector<taliso::Machine>&) override
    {
        return answer(fmt::format("getMachines {}", withTags), "getMachines");
    }
    bool assignTags(const std::vector<boost::uuids::uuid>&, const std::vector<std::string>& tags) override
    {
        return answer(fmt::format("assignTags {}", fmt::join(tags, ",")), "assignTags");
    }
    bool unassignTags(const std::vector<boost::uuids::uuid>&, const std::vector<std::string>& tags) override
    {
        return answer(fmt::format("unassignTags {}", fmt::join(tags, ",")), "unassignTags");
    }
    bool getEnabledUsers(std::vector<taliso::UserUuid>&) override { return answer("getEnabledUsers"); }
    bool getAlerts(std::vector<taliso::Alert>&) override
    {
        std::unique_lock lock(m_console->mutex);
        m_console->held = true;
        m_console->changed.notify_all();
        m_console->changed.wait(lock, [this] { return !m_console->holdAlerts; });
        m_console->held = false;
        lock.unlock();
        return answer("getAlerts");
    }
    bool getUserNames(const std::vector<taliso::UserUuid>&, std::vector<taliso::UserUuidNamePair>&) override
    {
        return answer("getUserNames");
    }
    bool getDyvaultReport(std::int64_t sequence, std::vector<taliso::DyvaultInfo>&) override
    {
        return answer(fmt::format("getDyvaultReport {}", sequence), "getDyvaultReport");
    }
    bool getComputerUsersInfo(const std::vector<std::string>&, bool, std::vector<taliso::AdExtendedUserInfo>&) override
    {
        return answer("getComputerUsersInfo");
    }
    bool getBasicInfo(const taliso::UserUuid&, std::string& name, utils::Ticks& duration) override
    {
        name = "Console User";
        duration = std::chrono::minutes(15);
        return answer("getBasicInfo");
    }
    bool getUserAccessRights(bool withMatrix, std::vector<taliso::AccessRight>& rights,
                             std::optional<taliso::AccessRightsMatrix>& matrix) override
    {
        rights.push_back(taliso::AccessRight{{}, 3});
        if (withMatrix)
            matrix = taliso::AccessRightsMatrix{};
        return answer(fmt::format("getUserAccessRights {}", withMatrix), "getUserAccessRights");
    }
    bool getAccessibleGroups(std::vector<boost::uuids::uuid>&) override { return answer("getAccessibleGroups"); }
    bool getAccessibeMachines(std::vector<boost::uuids::uuid>&) override { return answer("getAccessibeMachines"); }

    bool publishIncidents(const std::vector<taliso::Incident>& incidents) override
    {
        return answer(fmt::format("publishIncidents {}", incidents.size()), "publishIncidents");
    }
    bool publishAlarmLog(const da::AlarmReportingInfo& alarm, bool extended) override
    {
        return answer(fmt::format("publishAlarmLog {} {}", alarm.alarmId, extended), "publishAlarmLog");
    }
    bool publishAudit(const audit_log::AuditInfo& audit, const boost::uuids::uuid&) override
    {
        const int index = m_console->audits++;
        if (index == m_console->failAuditAt)
        {
            m_console->record(fmt::format("publishAudit {} refused", audit.id));
            return refuse(1, "Audit refused");
        }
        return answer(fmt::format("publishAudit {}", audit.id), "publishAudit");
    }
    bool getDetectionEventsState(std::int64_t& sequence, bool,
                                 std::vector<taliso::MendrixToVqDetectionEventState>&) override
    {
        sequence += 10;
        return answer("getDetectionEventsState");
    }
    bool publishDetectionState(const taliso::VqToMendrixDetectionEventState& state) override
    {
        return answer(fmt::format("publishDetectionState {}", state.score), "publishDetectionState");
    }
    bool publishStatisticsRow(const taliso::StatisticsRow& row) override
    {
        return answer(fmt::format("publishStatisticsRow {} {} {}", row.logType, row.number, row.columns.front()),
                      "publishStatisticsRow");
    }
    bool configureGlobalPolicy(const std::string& policy) override
    {
        return answer("configureGlobalPolicy " + policy, "configureGlobalPolicy");
    }

    bool createStaffSynchronizationServerTask(bool, const std::string&, const std::string&,
                                              boost::uuids::uuid&) override
    {
        return answer("createStaffSynchronizationServerTask");
    }
    bool runServerTaskNow(const boost::uuids::uuid&) override { return answer("runServerTaskNow"); }
    bool getServerTask(const boost::uuids::uuid&, taliso::TaskIdentification& identification) override
    {
        identification.versionGuard = 7;
        return answer("getServerTask");
    }
    bool removeServerTask(const taliso::TaskIdentification& identification) override
    {
        return answer(fmt::format("removeServerTask {}", identification.versionGuard), "removeServerTask");
    }
    bool getServerTasks(std::vector<taliso::ServerTaskInfo>&) override { return answer("getServerTasks"); }
    bool createClientTask(const taliso::ClientTaskDefinition& definition, taliso::TaskIdentification& task) override
    {
        task.versionGuard = 1;
        return answer(fmt::format("createClientTask {}|{}|{}|{}|{}|{}", definition.name, definition.description,
                                  definition.taskType, definition.restart, definition.scanAllTargetsWithCleaning,
                                  definition.storeLogOnComputer),
                      "createClientTask");
    }
    bool createClientTrigger(const taliso::TaskIdentification&, const std::string& description, utils::TimePoint,
                             taliso::TaskIdentification& trigger) override
    {
        trigger.versionGuard = 2;
        return answer("createClientTrigger " + description, "createClientTrigger");
    }
    bool setClientTriggerTargets(const taliso::TaskIdentification& trigger, const boost::uuids::uuid& computer,
                                 taliso::TaskIdentification& result) override
    {
        result = trigger;
        result.uuid = computer;  // lets the test see which computer reached the console
        result.uuid.data[0] ^= 0xff;
        return answer(fmt::format("setClientTriggerTargets {}", trigger.versionGuard), "setClientTriggerTargets");
    }
    bool getProbelogLogs(const taliso::NodeUuid&, std::vector<taliso::ProbelogLogInfo>&) override
    {
        return answer("getProbelogLogs");
    }
    bool getBlobFromLog(std::int64_t logId, std::string& content) override
    {
        content = logId == 0 ? "" : fmt::format("log {}", logId);
        return answer(fmt::format("getBlobFromLog {}", logId), "getBlobFromLog");
    }
    bool sendWakeUpCall(const taliso::NodeUuid&) override { return answer("sendWakeUpCall"); }

private:
    bool answer(const std::string& call, const std::string& name = {})
    {
        m_console->record(call);
        if (m_console->failing.count(name.empty() ? call : name) != 0)
            return refuse(1, "Console refused " + (name.empty() ? call : name));
        return succeed();
    }
    bool succeed()
    {
        m_console->lastCode = 0;
        m_console->lastText.clear();
        return true;
    }
    bool refuse(int code, std::string text)
    {
        m_console->lastCode = code;
        m_console->lastText = std::move(text);
        return false;
    }

    std::shared_ptr<FakeConsole> m_console;
};

}  // namespace vqtest

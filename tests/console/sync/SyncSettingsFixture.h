/*
 * Lets console sync code run without a console, using a connector that records calls and a fixture
 * that builds a real configuration from files in a temporary directory. In the scripted
 * operations, arguments are recorded before the test's script answers; with no script set, the
 * answer is an empty or successful result. The helper functions return futures that are already
 * complete, so code waiting on one continues at once and gets either the value or the stored
 * exception. The configuration exists only after settings() has run, which SetUp does with empty
 * text.
 */
#pragma once

// The console synchronisation's tests without a database: a scripted console connector, a settings file
// of their own and a writable policy unit.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid_io.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace synctest
{

inline console::KorvanOrvelConnectorError consoleError(const std::string& text = "console went away")
{
    return console::KorvanOrvelConnectorError(std::make_error_code(std::errc::connection_reset), text);
}

// The promise may go out of scope here: the future keeps the shared state, and with it the value,
// alive.
template <typename T>
std::future<T> ready(T value)
{
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

// Separate from ready() because a void promise takes no value, so there is no argument to pass.
inline std::future<void> readyVoid()
{
    std::promise<void> promise;
    promise.set_value();
    return promise.get_future();
}

// The error is thrown from get(), not from the call that returns the future. T cannot be deduced
// from the arguments and must be named, as in failed<void>(consoleError("no session")).
template <typename T>
std::future<T> failed(const console::KorvanOrvelConnectorError& error)
{
    std::promise<T> promise;
    promise.set_exception(std::make_exception_ptr(error));
    return promise.get_future();
}

// A console connector whose answers the test scripts; every call is recorded. An operation without a script
// answers as the interface's default does (not supported).
class FakeConnector : public console::IKorvanOrvelConnector
{
public:
    // Scripts.
    std::function<std::future<void>(const std::vector<taliso::Incident>&)> onExportIncidents;
    // An empty std::function counts as false, which is how the overrides choose their default;
    // assigning nullptr withdraws a script between two runs.
    std::function<std::future<std::vector<taliso::AdExtendedUserInfo>>(const std::vector<std::string>&)> onUsersInfo;
    std::function<std::future<std::vector<taliso::ServerTaskInfo>>()> onServerTasks;
    std::function<std::future<boost::uuids::uuid>()> onCreateTask;
    std::function<std::future<std::vector<taliso::DyvaultInfo>>(std::int64_t)> onDyvault;
    std::function<std::future<std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>>(
        std::int64_t)>
        onDetectionStates;
    std::function<std::future<void>(const std::vector<da::AlarmReportingInfo>&)> onPublishAlarms;
    std::function<std::future<void>(const std::vector<taliso::VqToMendrixDetectionEventState>&)> onMute;
    std::function<std::future<taliso::DevicesInventory>()> onInventory;
    std::function<std::future<std::vector<taliso::Alert>>()> onAlerts;
    std::optional<console::ConsoleVersion> version = console::ConsoleVersion{8, 0, 0, 0};
    bool grpc = false;
    bool transient = false;

    // Records.
    std::vector<std::vector<taliso::Incident>> exportedIncidents;
    std::vector<std::vector<std::string>> usersInfoCalls;
    // Create, run and remove share one list, so a test can check their order as well as their
    // arguments.
    std::vector<std::string> taskCalls;  // "create", "run <uuid>", "remove <uuid>"
    std::vector<std::int64_t> dyvaultCalls;
    std::vector<std::int64_t> detectionStateCalls;
    std::vector<std::vector<taliso::UserUuid>> userNameCalls;
    std::vector<std::vector<da::AlarmReportingInfo>> publishedAlarms;
    std::vector<std::vector<taliso::VqToMendrixDetectionEventState>> mutedStates;
    // Grows in step with mutedStates: the same index is the same call.
    std::vector<bool> muteHadCaller;
    struct TagAssignment
    {
        std::vector<boost::uuids::uuid> devices;
        std::vector<std::string> assign;
        std::vector<std::string> remove;
    };
    std::vector<TagAssignment> tagAssignments;
    // Makes assignDevicesTags fail; the refused assignment still appears in tagAssignments.
    bool failTagAssignments = false;

    std::future<taliso::DevicesInventory> getDevicesInventory() override
    {
        return onInventory ? onInventory() : ready(taliso::DevicesInventory{});
    }
    std::future<std::vector<taliso::Alert>> getAlerts() override
    {
        return onAlerts ? onAlerts() : ready(std::vector<taliso::Alert>{});
    }
    std::future<void> assignDevicesTags(std::vector<boost::uuids::uuid> devices, std::vector<std::string> assign,
                                        std::vector<std::string> remove) override
    {
        tagAssignments.push_back({devices, assign, remove});
        if (failTagAssignments)
            return failed<void>(
                console::KorvanOrvelConnectorError(std::make_error_code(std::errc::io_error), "tags refused"));
        return readyVoid();
    }

    std::future<void> exportIncidents(std::vector<taliso::Incident> incidents) override
    {
        // Recorded before the script runs, so a failed export counts too: one failure and one
        // success leave two entries.
        exportedIncidents.push_back(incidents);
        return onExportIncidents ? onExportIncidents(incidents) : readyVoid();
    }
    std::future<std::vector<taliso::AdExtendedUserInfo>> getComputerUsersInfo(std::vector<std::string> names) override
    {
        usersInfoCalls.push_back(names);
        return onUsersInfo ? onUsersInfo(names) : ready(std::vector<taliso::AdExtendedUserInfo>{});
    }
    std::future<std::vector<taliso::ServerTaskInfo>> getServerTasks() override
    {
        return onServerTasks ? onServerTasks() : ready(std::vector<taliso::ServerTaskInfo>{});
    }
    std::future<boost::uuids::uuid> createsStaffSynchronizationServerTask(std::string name,
                                                                          std::string description) override
    {
        // Name "Sync" with description "Nightly" is recorded as "create Sync / Nightly".
        taskCalls.push_back("create " + name + " / " + description);
        return onCreateTask ? onCreateTask() : ready(boost::uuids::uuid{});
    }
    std::future<void> runServerTaskNow(boost::uuids::uuid task) override
    {
        taskCalls.push_back("run " + boost::uuids::to_string(task));
        return readyVoid();
    }
    std::future<void> removeServerTask(boost::uuids::uuid task) override
    {
        taskCalls.push_back("remove " + boost::uuids::to_string(task));
        return readyVoid();
    }
    std::future<std::vector<taliso::DyvaultInfo>> getDyvaultReport(std::int64_t position) override
    {
        dyvaultCalls.push_back(position);
        return onDyvault ? onDyvault(position) : ready(std::vector<taliso::DyvaultInfo>{});
    }
    std::future<std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>>
    getDetectionEventsState(std::int64_t position) override
    {
        detectionStateCalls.push_back(position);
        // The default hands back the position it was asked from, with no states: asked at 42 it
        // answers 42, so a caller that stores the result does not move.
        return onDetectionStates
                   ? onDetectionStates(position)
                   : ready(std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>{{}, position});
    }
    std::future<std::vector<taliso::UserUuidNamePair>> getUserNames(std::vector<UserUuid> users) override
    {
        userNameCalls.push_back(users);
        std::vector<taliso::UserUuidNamePair> names;
        // Names come from the first eight characters of the uuid text, in the order asked, so
        // results are predictable: a uuid starting with 00112233 becomes user-00112233. Users
        // sharing those characters get the same name.
        for (const auto& user : users)
            names.push_back({user, "user-" + boost::uuids::to_string(user.uuid()).substr(0, 8)});
        return ready(std::move(names));
    }
    std::future<void> publishAlarmLogs(std::vector<da::AlarmReportingInfo> alarms) override
    {
        publishedAlarms.push_back(alarms);
        return onPublishAlarms ? onPublishAlarms(alarms) : readyVoid();
    }
    std::future<void> muteDetectionEvents(std::vector<taliso::VqToMendrixDetectionEventState> states,
                                          OptionalAuthentication caller) override
    {
        mutedStates.push_back(states);
        muteHadCaller.push_back(caller.has_value());
        return onMute ? onMute(states) : readyVoid();
    }
    bool isGrpcConnector() const override { return grpc; }
    std::optional<console::ConsoleVersion> getServerVersion() const override { return version; }
    bool isTransientError(const console::KorvanOrvelConnectorError&) const override { return transient; }

    // What the synchronisation never uses.
    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics>) override
    {
        // Marks the test as failed but does not stop it; the completed future lets the calling
        // code finish normally.
        ADD_FAILURE() << "unexpected detection statistics";
        return readyVoid();
    }
    std::future<void> exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal>) override
    {
        ADD_FAILURE() << "unexpected detection statistics totals";
        return readyVoid();
    }
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override
    {
        ADD_FAILURE() << "unexpected access rights request";
        return ready(std::vector<taliso::AccessRight>{});
    }
    std::optional<bool> supportsDetectionStatistics() const override { return false; }
};

// Each test gets its own settings file and a writable policy unit.
class SyncSettingsTest : public ::testing::Test
{
protected:
    // Leaves each test with a usable configuration; a derived SetUp has to call this one before
    // relying on it.
    void SetUp() override { settings(""); }

    // Replaces the settings file (and the policy unit, which starts empty).
    void settings(const std::string& ini)
    {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the manager is built. Opening the file this way also discards what an earlier
        // call wrote.
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        // Without this, policy values written earlier in the test would survive; on the first call
        // there is no file and remove just returns false.
        std::filesystem::remove(dir.path() / "policy.ini");
        // The assignment destroys the previous manager, so anything built on *configuration has to
        // be made again after settings().
        configuration = std::make_unique<utils::ConfigurationManager>(
            log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server,
            std::make_unique<utils::IniFileConfigurationUnit>(log, dir.path() / "policy.ini",
                                                              utils::ConfigurationUnit::Kind::Policy),
            dir.path() / "no-dropped-policy.ini");
    }

    std::optional<std::string> policyValue(const std::string& path) const
    {
        return configuration->policyUnit()->findValue(path);
    }

    // Matches the level exactly and keeps the logging order; messages at other levels, higher or
    // lower, are left out.
    std::vector<std::string> linesAt(int level) const
    {
        std::vector<std::string> found;
        for (const auto& [lineLevel, text] : log.lines())
            if (lineLevel == level)
                found.push_back(text);
        return found;
    }

    // Declared first so that it is destroyed last, after the configuration whose files lie in it.
    vqtest::TempDir dir{"vq-consolesync"};
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    FakeConnector connector;
};

}  // namespace synctest

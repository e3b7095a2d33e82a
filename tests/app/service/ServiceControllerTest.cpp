/*
 * Drives a ServiceController with Windows service control codes and checks the states it reports,
 * what it logs, and the order in which it creates, starts, stops and releases the application. The
 * fakes write into one shared journal, so status reports and application calls compare as a single
 * sequence. FakeAssembly scripts the outcome of creation and start through its public fields, set
 * before runServiceMain or between controls. serviceMain hands its control handler to the fixture,
 * and the tests call it as the dispatcher would, from a second thread where the stop has to arrive
 * during start-up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/service/ServiceController.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/config/EnvironmentalVariables.h"
#include "common/threads/StopEvent.h"
#include "common/utils/Ticks.h"
#include "platform/Syslog.h"
#include "support/RecordingReporter.h"

namespace
{

using service::StopKind;

// Everything the fakes see, in order.
struct Journal
{
    // Some tests poll the events from one thread while the service thread adds to them, so add and
    // all both take this lock.
    std::mutex mutex;
    std::vector<std::string> events;
    void add(std::string event)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    // Returns a copy made under the lock, so the caller can iterate or erase from it while other
    // threads go on adding.
    std::vector<std::string> all()
    {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Refuses to start when it was created with a non-zero code or is already running. The start
// results and the stop switch are references into the assembly, so a test can change them after
// the application exists, as the failing stop test does.
class FakeApplication : public service::IApplication
{
public:
    FakeApplication(Journal& journal, bool initialised, std::deque<bool>& startResults, const bool& stopThrows)
        : m_journal(journal), m_initialised(initialised), m_startResults(startResults), m_stopThrows(stopThrows)
    {
    }
    ~FakeApplication() override { m_journal.add("destroyed"); }
    bool start(std::function<void()> onStarted) override
    {
        m_journal.add("start");
        if (!m_initialised || m_running)
            return false;
        // Each permitted start takes one scripted result from the front, and an empty queue means
        // success. With {true, false} the first start works and the one after a pause fails.
        bool ok = m_startResults.empty() ? true : m_startResults.front();
        if (!m_startResults.empty())
            m_startResults.pop_front();
        if (!ok)
            return false;
        m_running = true;
        // The callback runs before start returns, so the running status lands in the journal
        // directly after "start".
        if (onStarted)
            onStarted();
        return true;
    }
    void stop(StopKind kind) override
    {
        // Written before the throw, so a stop that fails still leaves its entry. The throw also
        // skips the reset of m_running.
        m_journal.add(kind == StopKind::Final ? "stop final" : "stop pause");
        if (m_stopThrows)
            throw std::runtime_error("listener would not close");
        m_running = false;
    }
    void releaseModules() override { m_journal.add("release modules"); }

private:
    Journal& m_journal;
    bool m_initialised;
    bool m_running = false;
    std::deque<bool>& m_startResults;
    const bool& m_stopThrows;
};

// Gives the controller a configuration whose ini and policy paths do not exist, which leaves the
// environment passed in as the place where a test sets values.
class FakeObjects : public service::IServerObjects
{
public:
    FakeObjects(std::shared_ptr<IReporting> reporting, const utils::IEnvironmentalVariables& environment)
        : m_reporting(std::move(reporting)),
          m_configuration(DummyIReporting::instance(), std::filesystem::path("/nonexistent/vq-test.ini"),
                          utils::ConfigurationManager::Role::Server, nullptr,
                          std::filesystem::path("/nonexistent/vq-test.policy.ini"), &environment)
    {
    }
    std::shared_ptr<IReporting> reporting() const override { return m_reporting; }
    utils::ConfigurationManager& configuration() const override { return m_configuration; }

private:
    std::shared_ptr<IReporting> m_reporting;
    // Mutable because configuration() is const in the interface yet has to return a non-const
    // reference.
    mutable utils::ConfigurationManager m_configuration;
};

class MapEnvironment : public utils::IEnvironmentalVariables
{
public:
    std::map<std::string, std::string> values;
    std::string getVariable(const std::string& name) const override
    {
        // Uses find because the method is const and operator[] would insert. A name that was not
        // set reads as an empty string.
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
    std::vector<std::string> listPrefixed(const std::string&) const override { return {}; }
};

// Stopping and destroying are separate entries, so a test can see that the controller calls stop
// before it lets the stand-by server go.
class FakeStandby : public service::IStandbyServer
{
public:
    explicit FakeStandby(Journal& journal) : m_journal(journal) {}
    void stop() override { m_journal.add("standby stopped"); }
    ~FakeStandby() override { m_journal.add("standby destroyed"); }

private:
    Journal& m_journal;
};

// Hands out the fakes and decides how creation goes. The scripting fields are read at the time of
// each call, so a change made by a test applies to the next call.
class FakeAssembly : public service::IServerAssembly
{
public:
    explicit FakeAssembly(Journal& journal) : m_journal(journal)
    {
        // No wait between database attempts, so the retry tests run through their codes at once.
        environment.values["VQ_Server_SQLServerTriesWaitTime"] = "0";
    }

    service::ServerObjectsPtr buildEssentials(const service::EssentialsRequest& request) override
    {
        // The controller is run here as a service, so a request for console mode would be an error
        // in it.
        EXPECT_FALSE(request.consoleMode);
        if (buildFailure)
            throw std::runtime_error("Database update failed");
        return std::make_shared<FakeObjects>(reporter, environment);
    }
    bool canCreateApplication() const override { return true; }
    service::ApplicationCreation createApplication(const service::ServerObjectsPtr&,
                                                   const service::ApplicationFlags& flags) override
    {
        lastFlags = flags;
        // One code is used up per creation. An empty queue gives 0, which is the code of an
        // application that can start.
        int code = codes.empty() ? 0 : codes.front();
        if (!codes.empty())
            codes.pop_front();
        m_journal.add("create " + std::to_string(code));
        // Runs after the "create" entry and before the application exists, so a test can act in
        // the middle of a creation.
        if (onCreate)
            onCreate();
        // A non-zero code still comes with an application object, one that refuses to start. The
        // controller therefore has something to release after a failed attempt, seen as
        // "destroyed" in the journal.
        return {code, std::make_unique<FakeApplication>(m_journal, code == 0, startResults, stopThrows)};
    }
    std::unique_ptr<service::IStandbyServer> createStandbyServer(const service::ServerObjectsPtr&,
                                                                 std::string_view page) override
    {
        m_journal.add("standby " + std::string(page));
        return std::make_unique<FakeStandby>(m_journal);
    }

    // Shared with the objects that buildEssentials returns, so the tests can read here what the
    // controller logged through them.
    std::shared_ptr<vqtest::RecordingReporter> reporter = std::make_shared<vqtest::RecordingReporter>(0);
    MapEnvironment environment;
    std::deque<int> codes;
    std::deque<bool> startResults;
    std::function<void()> onCreate;
    service::ApplicationFlags lastFlags;
    bool buildFailure = false;
    bool stopThrows = false;

private:
    Journal& m_journal;
};

class RecordingStatusSink : public platform::IServiceStatusSink
{
public:
    explicit RecordingStatusSink(Journal& journal) : m_journal(journal) {}
    bool setServiceStatus(const platform::ServiceStatus& status) override
    {
        reports.push_back(status);
        // The numbers are the Windows service states: 1 stopped, 2 start pending, 3 stop pending,
        // 4 running, 5 continue pending, 6 pause pending, 7 paused. The journal keeps only the
        // number, while reports keeps the whole structure for checks of exit code and check point.
        m_journal.add("status " + std::to_string(status.currentState));
        return true;
    }
    std::vector<platform::ServiceStatus> reports;

private:
    Journal& m_journal;
};

class NullSyslog : public platform::ISyslog
{
public:
    void write(const std::string&, Severity, const std::string&) override {}
};

class ServiceControllerTest : public ::testing::Test
{
protected:
    // Plays the part of the service control registration: it keeps the handler that serviceMain
    // supplies and gives back the status sink. When the application starts, the call returns with
    // the service running, so a test can go on to send controls through m_handler from its own
    // thread.
    void runServiceMain()
    {
        controller.serviceMain([this](std::function<void(std::uint32_t)> handler) {
            m_handler = std::move(handler);
            return &statusSink;
        });
    }
    std::vector<std::uint32_t> states() const
    {
        std::vector<std::uint32_t> result;
        for (const auto& report : statusSink.reports)
            result.push_back(report.currentState);
        return result;
    }

    // Members are destroyed in reverse order, and an application writes "destroyed" to the journal
    // and refers to the assembly's fields. Journal and assembly therefore come before the holder
    // and the controller.
    Journal journal;
    FakeAssembly assembly{journal};
    service::ApplicationHolder holder;
    // The error reporter writes to this temporary file, so a test can rewind it and read the
    // message back. Closing it in the destructor also removes it.
    std::FILE* console = std::tmpfile();
    NullSyslog syslog;
    service::ServiceErrorReporter errors{console, &syslog};
    service::ServiceController controller{assembly, holder, errors};
    RecordingStatusSink statusSink{journal};
    std::function<void(std::uint32_t)> m_handler;

    ~ServiceControllerTest() override { std::fclose(console); }
};

using namespace platform;

TEST_F(ServiceControllerTest, ReadyApplicationReportsRunningOnceFromItsStartCallback)
{
    runServiceMain();
    EXPECT_EQ(states(), (std::vector<std::uint32_t>{ServiceStartPending, ServiceRunning}));
    // While start is pending the service accepts no controls. Once running it accepts 7, which is
    // stop (1), pause and continue (2) and shutdown (4) together.
    EXPECT_EQ(statusSink.reports[0].controlsAccepted, 0u);
    EXPECT_EQ(statusSink.reports[0].checkPoint, 1u);
    EXPECT_EQ(statusSink.reports[1].controlsAccepted, 7u);
    EXPECT_EQ(statusSink.reports[1].checkPoint, 0u);
    EXPECT_EQ(statusSink.reports[1].serviceType, 0x10u);
    EXPECT_TRUE(assembly.reporter->contains("VqServerSvc v"));
    EXPECT_TRUE(assembly.reporter->contains("VqServerSvc has started"));
    // Service mode takes its switches from the settings: the console ones default to on.
    EXPECT_TRUE(assembly.lastFlags.talisoUsers && assembly.lastFlags.talisoGroups && assembly.lastFlags.talisoLogs);
    EXPECT_TRUE(assembly.lastFlags.scheduler && assembly.lastFlags.fixPartitions);
    EXPECT_FALSE(assembly.lastFlags.mockCloud || assembly.lastFlags.dumpRest);
}

TEST_F(ServiceControllerTest, StandbyRetriesUntilTheDatabaseAnswersThenStopsTheStandbyServerBeforeStarting)
{
    // Three creations report the database missing and the fourth succeeds. "status 4" appears
    // twice in the expected list: first when the stand-by server takes over, then from the start
    // callback of the real application.
    assembly.codes = {1, 1, 1, 0};
    runServiceMain();
    // Each attempt releases the application of the one before; the stand-by server goes before the real start.
    std::vector<std::string> expected = {"status 2",  "create 1",        "standby sqlError.html",
                                         "status 4",  "destroyed",       "create 1",
                                         "destroyed", "create 1",        "destroyed",
                                         "create 0",  "standby stopped", "standby destroyed",
                                         "start",     "status 4"};
    auto events = journal.all();
    // The module releases are taken out, so the comparison covers just the order of creation,
    // destruction and start.
    events.erase(std::remove(events.begin(), events.end(), "release modules"), events.end());
    EXPECT_EQ(events, expected);
}

TEST_F(ServiceControllerTest, FailedInitialisationOrStartStopsTheServiceWithTheServiceSpecificError)
{
    struct Case
    {
        std::deque<int> codes;
        std::deque<bool> startResults;
    };
    // The three ways to fail are a creation code that ends the service at once, an initialised
    // application that refuses to start, and a stand-by whose second attempt returns 3 instead of
    // the retry code 1. Each case has its own journal, assembly and holder, so no scripted code or
    // application carries over.
    for (const Case& c : {Case{{5}, {}}, Case{{0}, {false}}, Case{{1, 3}, {}}})
    {
        Journal localJournal;
        FakeAssembly localAssembly(localJournal);
        localAssembly.codes = c.codes;
        localAssembly.startResults = c.startResults;
        service::ApplicationHolder localHolder;
        service::ServiceController local(localAssembly, localHolder, errors);
        RecordingStatusSink sink(localJournal);
        local.serviceMain([&](auto) { return &sink; });
        ASSERT_FALSE(sink.reports.empty());
        EXPECT_EQ(sink.reports.back().currentState, ServiceStopped);
        EXPECT_EQ(sink.reports.back().win32ExitCode, 1066u);
        EXPECT_FALSE(localHolder.hasApplication());
    }
}

TEST_F(ServiceControllerTest, EssentialObjectsThatCannotBeBuiltStopTheServiceWithTheError)
{
    assembly.buildFailure = true;
    runServiceMain();
    // Stopped is the sole state reported, so the essential objects are built before start pending
    // is announced.
    EXPECT_EQ(states(), (std::vector<std::uint32_t>{ServiceStopped}));
    EXPECT_EQ(statusSink.reports.back().win32ExitCode, 1066u);
    // The stream was last written to, and C requires a repositioning call before it may be read.
    // This one also goes back to the first line.
    std::rewind(console);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, console), nullptr);
    EXPECT_NE(std::string(line).find("Database update failed"), std::string::npos) << line;
}

TEST_F(ServiceControllerTest, StopDuringStandbyEndsTheWaitWithoutCreatingAgain)
{
    // A long back-off: only the stop request can end the wait.
    assembly.environment.values["VQ_Server_SQLServerTriesWaitTime"] = "600000";
    // Code 1 sends the service into stand-by, where it waits for its next attempt.
    assembly.codes = {1};
    std::thread control;
    assembly.onCreate = [&] {
        assembly.onCreate = nullptr;
        // The stop control arrives on the dispatcher's thread once the stand-by has been reported running.
        control = std::thread([this] {
            auto standing = [this] {
                auto events = journal.all();
                return std::find(events.begin(), events.end(), "status 4") != events.end();
            };
            // No application starts in this test, so the first "status 4" can only come from the
            // stand-by. Sending the stop earlier would test a different path.
            while (!standing())
                std::this_thread::yield();
            m_handler(ServiceControlStop);
        });
    };
    runServiceMain();
    // Joined before the checks, so the handler has returned and its reports are complete.
    control.join();
    auto events = journal.all();
    EXPECT_EQ(std::count(events.begin(), events.end(), "create 1"), 1);
    EXPECT_NE(std::find(events.begin(), events.end(), "standby stopped"), events.end());
    EXPECT_EQ(states().back(), ServiceStopped);
    // A requested stop ends with 0, unlike the 1066 of a failed start.
    EXPECT_EQ(statusSink.reports.back().win32ExitCode, 0u);
    EXPECT_FALSE(holder.hasApplication());
}

TEST_F(ServiceControllerTest, PauseStopsWithoutTheFinalStopAndContinueStartsAgain)
{
    runServiceMain();
    // Drops the start-up entries, so the list begins with the pause. The reports in the sink are
    // not cleared.
    journal.events.clear();
    m_handler(ServiceControlPause);
    m_handler(ServiceControlContinue);
    m_handler(ServiceControlStop);
    // Pause neither releases nor destroys the application, and continue starts the same one again
    // without a new "create". Only the final stop releases the modules and destroys it, before
    // stopped is reported.
    EXPECT_EQ(journal.all(),
              (std::vector<std::string>{"status 6", "stop pause", "status 7", "status 5", "start", "status 4",
                                        "status 3", "stop final", "release modules", "destroyed", "status 1"}));
    EXPECT_TRUE(assembly.reporter->contains("VqServerSvc service received command: pause (code 2)"));
    EXPECT_TRUE(assembly.reporter->contains("VqServerSvc service has successfully stopped"));
    // Pending and paused states carry the running check point; running and stopped carry 0.
    auto reports = statusSink.reports;
    // Reports 0 and 1 belong to the start, so 2 is pause pending and 3 is paused.
    EXPECT_EQ(reports[2].waitHint, 1000u);
    EXPECT_GT(reports[3].checkPoint, reports[2].checkPoint);
    EXPECT_EQ(reports.back().checkPoint, 0u);
}

TEST_F(ServiceControllerTest, ContinueThatCannotStartStopsTheService)
{
    // The first result serves the initial start and the second the continue.
    assembly.startResults = {true, false};
    runServiceMain();
    m_handler(ServiceControlPause);
    m_handler(ServiceControlContinue);
    EXPECT_EQ(states().back(), ServiceStopped);
    EXPECT_EQ(statusSink.reports.back().win32ExitCode, 1066u);
    EXPECT_FALSE(holder.hasApplication());
    // A failed continue is handled like a stop: the application is gone and the controller counts
    // as asked to stop.
    EXPECT_TRUE(controller.stopRequested());
}

TEST_F(ServiceControllerTest, InterrogateAndUnknownCodesOnlyReportOrLog)
{
    runServiceMain();
    assembly.reporter->clear();
    // Interrogate adds one report that repeats the current state and no log line. The other two
    // codes add a log line each and no report, hence before + 1 and two lines.
    std::size_t before = statusSink.reports.size();
    m_handler(ServiceControlInterrogate);
    m_handler(17);
    m_handler(12);
    EXPECT_EQ(statusSink.reports.size(), before + 1);
    EXPECT_EQ(statusSink.reports.back().currentState, ServiceRunning);
    auto lines = assembly.reporter->lines();
    ASSERT_EQ(lines.size(), 2u);
    // Code 17 has no name in the controller, so the place of the name stays empty and two spaces
    // follow the colon.
    EXPECT_EQ(lines[0].second, "VqServerSvc service received command:  (code 17)");
    EXPECT_EQ(lines[1].second, "VqServerSvc service received command: hardwareprofilechange (code 12)");
}

TEST_F(ServiceControllerTest, AFailingStopStillReportsTheTargetState)
{
    runServiceMain();
    // Set after the start because the fake looks at the switch when stop is called. Both the pause
    // and the stop below run into the exception.
    assembly.stopThrows = true;
    m_handler(ServiceControlPause);
    EXPECT_EQ(states().back(), ServicePaused);
    m_handler(ServiceControlStop);
    EXPECT_EQ(states().back(), ServiceStopped);
    EXPECT_EQ(statusSink.reports.back().win32ExitCode, 0u);
    // Code 1 is the stop control, and the text of the exception follows in the same line.
    EXPECT_TRUE(assembly.reporter->contains("VqServerSvc service control 1 failed. listener would not close"));
}

TEST_F(ServiceControllerTest, AStopWhileTheApplicationIsCreatedCutsItsDatabaseWaitsShort)
{
    utils::StopEvent stopEvent;
    controller.setStopEvent(&stopEvent);
    // Tells the test that creation is under way. A promise can be fulfilled only once, so a second
    // creation would throw here.
    std::promise<void> creating;
    bool cutShort = false;
    assembly.codes = {1};
    // The creation waits as the database retries do: on the stop event, for far longer than the test runs.
    assembly.onCreate = [&] {
        creating.set_value();
        cutShort = stopEvent.waitFor(600 * utils::kTicksPerSecond);
    };
    std::thread service([&] { runServiceMain(); });
    ASSERT_EQ(creating.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The handler was stored before the creation began, and waiting on the promise makes that
    // write visible to this thread.
    m_handler(ServiceControlStop);
    // cutShort is written on the service thread, so it may be read only after the join.
    service.join();

    EXPECT_TRUE(cutShort);
    // Creation answered 1, which would otherwise lead to stand-by and a running state. The stop
    // request wins, and neither appears.
    EXPECT_EQ(states(), (std::vector<std::uint32_t>{ServiceStartPending, ServiceStopPending, ServiceStopped}));
    // No stand-by server for a service that is stopping.
    for (const std::string& event : journal.all())
        EXPECT_EQ(event.rfind("standby", 0), std::string::npos) << event;
}

TEST_F(ServiceControllerTest, AStopOfARunningApplicationLeavesTheStopEventToTheApplication)
{
    utils::StopEvent stopEvent;
    controller.setStopEvent(&stopEvent);
    runServiceMain();
    m_handler(ServiceControlStop);
    // The application sets it itself once its writers are flushed; the fake one does not.
    EXPECT_FALSE(stopEvent.isSet());
}

}  // namespace

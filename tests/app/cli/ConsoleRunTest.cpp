// The console run over a stand-in application: which codes end the run, what is stopped and destroyed, and
// what the command line hands to the essential objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/service/ApplicationHolder.h"
#include "app/service/IServerAssembly.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/config/EnvironmentalVariables.h"
#include "support/RecordingReporter.h"

namespace
{

class NoEnvironment : public utils::IEnvironmentalVariables
{
public:
    std::string getVariable(const std::string&) const override { return {}; }
    std::vector<std::string> listPrefixed(const std::string&) const override { return {}; }
};

class Objects : public service::IServerObjects
{
public:
    explicit Objects(std::shared_ptr<IReporting> reporting)
        : m_reporting(std::move(reporting)),
          m_configuration(DummyIReporting::instance(), std::filesystem::path("/nonexistent/vq-run.ini"),
                          utils::ConfigurationManager::Role::Server, nullptr,
                          std::filesystem::path("/nonexistent/vq-run.policy.ini"), &m_environment)
    {
    }
    std::shared_ptr<IReporting> reporting() const override { return m_reporting; }
    utils::ConfigurationManager& configuration() const override { return m_configuration; }

private:
    std::shared_ptr<IReporting> m_reporting;
    NoEnvironment m_environment;
    mutable utils::ConfigurationManager m_configuration;
};

struct Assembly : service::IServerAssembly
{
    class Application : public service::IApplication
    {
    public:
        Application(Assembly& owner) : m_owner(owner) {}
        ~Application() override { m_owner.events.push_back("destroyed"); }
        bool start(std::function<void()>) override
        {
            m_owner.events.push_back("start");
            return m_owner.startResult;
        }
        void stop(service::StopKind kind) override
        {
            m_owner.events.push_back(kind == service::StopKind::Final ? "stop final" : "stop pause");
        }
        void releaseModules() override { m_owner.events.push_back("release modules"); }

    private:
        Assembly& m_owner;
    };

    service::ServerObjectsPtr buildEssentials(const service::EssentialsRequest& r) override
    {
        request = r;
        return std::make_shared<Objects>(reporter);
    }
    bool canCreateApplication() const override { return true; }
    service::ApplicationCreation createApplication(const service::ServerObjectsPtr&,
                                                   const service::ApplicationFlags& f) override
    {
        flags = f;
        events.push_back("create");
        return {code, std::make_unique<Application>(*this)};
    }
    std::unique_ptr<service::IStandbyServer> createStandbyServer(const service::ServerObjectsPtr&,
                                                                 std::string_view) override
    {
        ADD_FAILURE() << "the console has no stand-by";
        return nullptr;
    }

    std::shared_ptr<vqtest::RecordingReporter> reporter = std::make_shared<vqtest::RecordingReporter>(0);
    int code = 0;
    bool startResult = true;
    std::vector<std::string> events;
    service::EssentialsRequest request;
    service::ApplicationFlags flags;
};

int runWith(Assembly& assembly, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "VqServer");
    std::vector<const char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    service::ApplicationHolder holder;
    std::FILE* out = std::tmpfile();
    cli::CommandLineContext context{assembly, holder, {}, {}, out};
    int result = cli::runFromCommandLine(static_cast<int>(argv.size()), argv.data(), context);
    std::fclose(out);
    EXPECT_FALSE(holder.hasApplication());
    return result;
}

TEST(ConsoleRun, OnlyTheInitialisationCodeDecidesTheResult)
{
    {
        Assembly unreachable;
        unreachable.code = service::ApplicationDatabaseUnreachable;
        EXPECT_EQ(runWith(unreachable, {"--wait", "1"}), -1);
        EXPECT_EQ(unreachable.events, (std::vector<std::string>{"create", "release modules", "destroyed"}));
        EXPECT_FALSE(unreachable.reporter->contains("VqServer has stopped"));
    }
    {
        Assembly failedStart;
        failedStart.startResult = false;
        EXPECT_EQ(runWith(failedStart, {"--wait", "1"}), 0);
        EXPECT_EQ(failedStart.events,
                  (std::vector<std::string>{"create", "start", "stop final", "release modules", "destroyed"}));
        EXPECT_TRUE(failedStart.reporter->contains("VqServer has stopped"));
    }
}

TEST(ConsoleRun, OptionsReachTheEssentialObjectsAndTheApplication)
{
    Assembly assembly;
    assembly.code = 2;
    EXPECT_EQ(runWith(assembly, {"-z", "-c", "/tmp/other.ini", "--dbms", "microsoftsql", "-m", "--talisoLogs",
                                 "--disableScheduler", "--showScheduledTasks"}),
              -1);
    EXPECT_TRUE(assembly.request.consoleMode);
    EXPECT_EQ(assembly.request.databaseAction, service::DatabaseActionUpdate);
    EXPECT_EQ(assembly.request.configFile, std::filesystem::path("/tmp/other.ini"));
    EXPECT_EQ(assembly.request.dbms, dbc::EDbmsType_MicrosoftSQL);
    EXPECT_TRUE(assembly.flags.mockCloud && assembly.flags.talisoLogs && assembly.flags.showScheduledTasks);
    EXPECT_FALSE(assembly.flags.talisoUsers || assembly.flags.scheduler || assembly.flags.dumpRest);
    EXPECT_TRUE(assembly.flags.fixPartitions);

    Assembly both;
    both.code = 2;
    runWith(both, {"-x", "-z"});
    EXPECT_EQ(both.request.databaseAction, service::DatabaseActionCreate);
}

}  // namespace

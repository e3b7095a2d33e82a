/*
 * Tests the reply that tells an agent which clearOffline value is configured, first as a plain
 * function from request body to optional reply, then through a ControlHandler. In the channel
 * tests handleConnectorOfflineClearing sets up the routine on the handler; poll() then plays an
 * agent's status request and runs the I/O context on the test's own thread, so the outcome can be
 * read from the fake connection. A test has to call configure() and set up the routine before it
 * polls.
 */
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "app/application/ConnectorOfflineClearing.h"
#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/json/JsonParserError.h"
#include "common/utils/SystemTimeSource.h"
#include "support/RecordingReporter.h"

namespace
{

using application::connectorOfflineClearingReply;

TEST(ConnectorOfflineClearingTest, AgentWithAnotherValueIsToldTheConfiguredOne)
{
    // A reply is due only when the body has a clearOffline string that differs from the configured
    // one, and an empty string counts as different. The configured value holds quotation marks, so
    // the replies also show that it is escaped when written as JSON. Valid JSON of another shape,
    // such as [1,2], gives neither a reply nor an error.
    const struct
    {
        const char* body;
        std::optional<std::string> reply;
    } cases[] = {
        {R"({"clearOffline":"2026-01-01"})", R"({"clearOffline":{"value":"2026-12-16 \"now\""}})"},
        {R"({"clearOffline":""})", R"({"clearOffline":{"value":"2026-12-16 \"now\""}})"},
        {R"({"clearOffline":"2026-12-16 \"now\""})", std::nullopt},
        {R"({"status":"online"})", std::nullopt},
        {R"([1,2])", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connectorOfflineClearingReply(c.body, "2026-12-16 \"now\""), c.reply) << c.body;
}

TEST(ConnectorOfflineClearingTest, MalformedRequestsAreParserErrors)
{
    EXPECT_THROW(connectorOfflineClearingReply(R"({"clearOffline":5})", "x"), utils::JsonParserError);
    EXPECT_THROW(connectorOfflineClearingReply("not json", "x"), utils::JsonParserError);
    // EXPECT_THROW cannot look at the message, so the exception is caught by hand; FAIL covers the
    // case that nothing is thrown.
    try
    {
        connectorOfflineClearingReply(R"({"clearOffline":{"a":1}})", "x");
        FAIL() << "no error";
    }
    catch (const utils::JsonParserError& e)
    {
        EXPECT_STREQ(e.what(), "The value can not be converted to string type");
    }
}

// The routine behind the agents' real control channel: every agent that asks with another value is told the
// configured one, whenever it polls; an agent that holds it already keeps waiting for other work.
class OfflineClearingChannel : public ::testing::Test
{
protected:
    // Has to run before a test dereferences configuration, which is null until then.
    void configure(const std::string& ini)
    {
        configtest::writeFile(dir / "VqServer.ini", ini);
        configuration = std::make_unique<utils::ConfigurationManager>(DummyIReporting::instance(), dir / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server,
                                                                      nullptr, std::nullopt, &environment, &locations);
    }

    // Returns the connection once the work that was ready on io has run; a status() of 0 then
    // means that the agent is still waiting.
    std::shared_ptr<agentstest::FakeConnection> poll(const std::string& machine, const std::string& body)
    {
        // A known computer's poll is answered on this thread's I/O context; a new one's would first be
        // registered on the registration threads, which these cases are not about.
        machines.findOrAddMachine(utils::MachineKey(utils::toWide(machine), {}), 0);
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", machine);
        auto connection = std::make_shared<agentstest::FakeConnection>();
        // The handler answers 102 at once; the actual reply, if there is one, reaches the
        // connection later.
        EXPECT_EQ(handler.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection).status,
                  102);
        // An io_context that ran out of work is stopped, and poll() would then return without
        // running anything, so restart() comes first. poll() does not block, so an agent left
        // waiting cannot hang the test.
        io.restart();
        io.poll();
        return connection;
    }

    configtest::TempDir dir;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations{(dir / "data").string(), (dir / "VqServer").string()};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    boost::asio::io_context io;
    vqtest::RecordingReporter log;
    agentstest::FakeMachines machines;
    agentstest::RecordingVersionStore versions;
    agentstest::RecordingStatusWriter statusWriter;
    utils::SystemTimeSource time;
    // Declared last because its constructor takes the members above, which have to exist before it
    // and outlive it.
    control_channel::ControlHandler handler{io, log, nullptr, &machines, &versions, &statusWriter, time};
};

TEST_F(OfflineClearingChannel, AgentsWithAnotherValueAreToldTheConfiguredOne)
{
    configure("[Server]\nClearConnectorOfflineEvents=2026-12-16\n");
    application::handleConnectorOfflineClearing(*configuration, handler, log);

    const struct
    {
        const char* machine;
        const char* body;
        int status;  // 0: still waiting
        const char* reply;
    } cases[] = {
        {"pc-1", R"({"clearOffline":"2026-01-01"})", 200, R"({"clearOffline":{"value":"2026-12-16"}})"},
        {"pc-2", R"({"clearOffline":"2026-12-16"})", 0, ""},
        {"pc-3", R"({"ping":{"major":4,"minor":2,"build":100}})", 0, ""},
        // The broadcast stays for every later poll, of the same agent too.
        {"pc-1", R"({"clearOffline":"2025-06-30"})", 200, R"({"clearOffline":{"value":"2026-12-16"}})"},
    };
    for (const auto& c : cases)
    {
        auto connection = poll(c.machine, c.body);
        EXPECT_EQ(connection->status(), c.status) << c.machine << " " << c.body;
        EXPECT_EQ(connection->body(), c.reply) << c.machine << " " << c.body;
    }
}

TEST_F(OfflineClearingChannel, NothingIsSubmittedWithoutTheSetting)
{
    configure("[Server]\n");
    application::handleConnectorOfflineClearing(*configuration, handler, log);
    // The same body gets a 200 in the test above, so a status of 0 here comes from the absent
    // setting.
    auto connection = poll("pc-1", R"({"clearOffline":"2026-01-01"})");
    EXPECT_EQ(connection->status(), 0);
}

TEST_F(OfflineClearingChannel, AMalformedValueIsRefusedWithoutHarmToTheNextAgent)
{
    configure("[Server]\nClearConnectorOfflineEvents=2026-12-16\n");
    application::handleConnectorOfflineClearing(*configuration, handler, log);
    // A number makes connectorOfflineClearingReply throw. The test only demands that this agent is
    // not answered with 200; the second poll shows that the error left the broadcast in place.
    auto bad = poll("pc-1", R"({"clearOffline":7})");
    EXPECT_NE(bad->status(), 200);
    auto good = poll("pc-2", R"({"clearOffline":"old"})");
    EXPECT_EQ(good->status(), 200);
    EXPECT_EQ(good->body(), R"({"clearOffline":{"value":"2026-12-16"}})");
}

}  // namespace

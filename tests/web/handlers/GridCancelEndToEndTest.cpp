// A list that runs long on the database is stopped from a second request on the web console's listener:
// only by the user who asked for the list.

#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "support/Eventually.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/TempDir.h"
#include "tests/web/handlers/GridCapabilityFixture.h"
#include "web/auth/AuthenticationProvider.h"
#include "web/auth/AuthenticationProviderFactory.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/SelfIssuedTokenProvider.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/frontend/FrontendDatabaseOperationRoutes.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/server/AsioServer.h"

namespace gridcaptest
{

// The shipped computers' list, made to sleep on every computer row it reads.
std::string sleepingQueriesText(int seconds)
{
    std::string text = shippedQueriesText();
    const std::string where = "#WHERE{clients_groups.is_group = 0,";
    const std::size_t at = text.find(where);
    // Without the marker the text comes back unchanged. The tests then fail while waiting for a
    // sleeping statement, which is the sign that the shipped query has changed.
    if (at == std::string::npos)
        return text;
    // SLEEP returns 0 when it runs to its end, so the added condition holds for each row and the
    // list keeps its content; it only takes longer.
    return text.replace(at, where.size(),
                        fmt::format("#WHERE{{clients_groups.is_group = 0 AND SLEEP({}) = 0,", seconds));
}

// The web console's listener on 127.0.0.1 with the login gate over real tokens of a real authentication
// provider, and the cancel route.
class GridCancelConsole
{
public:
    explicit GridCancelConsole(GridCapWorld& world)
        : m_context(world.database.log, utils::defaultTimeSource(), nullptr, nullptr, nullptr),
          m_frontend(
              m_context,
              web::FrontendDatabaseOperationRoutes::Data(da::supplyDataInLanguage(world.database), world.profiles),
              world.registry, world.database.connections())
    {
        // The file must be complete before the configuration manager reads it. The temporary
        // stream closes at the end of this statement, which puts the text on disk. Each user line
        // holds a password and then the user's identifier.
        const auto ini = m_dir.path() / "server.ini";
        std::ofstream(ini) << "[MockUsers]\nalice=alice-secret, " << webtest::aliceUuid << "\nbob=bob-secret, "
                           << webtest::bobUuid << "\n";
        // The order matters from here on: the token provider needs the configuration, the
        // authentication provider needs the tokens, and the gate needs the authentication
        // provider.
        m_configuration = std::make_unique<utils::ConfigurationManager>(world.database.log, ini,
                                                                        utils::ConfigurationManager::Role::Server);
        m_tokens = std::make_unique<web::SelfIssuedTokenProvider>(world.database.log, *m_configuration, m_time);
        m_authentication = web::createAuthenticationProvider(world.database.log, *m_tokens, m_time, *m_configuration);
        m_gate = std::make_shared<web::RequestAuthHandler>(world.database.log, &m_authorization, m_authentication.get(),
                                                           &m_signOn, std::make_unique<webtest::FakeLimiter>(m_allow),
                                                           nullptr, m_time);
        web::ListenerConfiguration listener;
        listener.threadCount = [] { return 2u; };
        m_server = std::make_unique<web::AsioServer>(world.database.log, listener, nullptr, vqtest::realTime(),
                                                     "ConsoleServer");
        web::FrontendDatabaseOperationRoutes* frontend = &m_frontend;
        // The bracketed group of the pattern supplies the UUID argument. The handler sits inside
        // both gate wrappers, so it gets the token the gate took from the request.
        m_server->addRoute(
            "DELETE", R"(/FRONTEND/DB_OPERATIONS/([\w-]+))", {"UUID"},
            m_gate->getAccessToken(m_gate->authorize(
                [frontend](const web::HttpRequest& request, web::HttpRequestBodyView body, const jwt::Token& token) {
                    return frontend->stopDatabaseOperationsForRequest(request, body, token);
                },
                {})));
        // The result is kept because a constructor cannot use ASSERT; each test checks it before
        // going on.
        started = m_server->start();
    }
    // The route holds a plain pointer to m_frontend, so the listener has to stop before the
    // members are destroyed.
    ~GridCancelConsole() { m_server->stop(); }

    jwt::Token login(const std::string& name, const std::string& password)
    {
        web::AuthenticationInfo info{web::CredentialsLogin{name, password, false, {}}, {}, std::nullopt};
        return m_authentication->createToken(info);
    }

    // Sends the request over a real socket and returns only the HTTP status. A 200 does not tell
    // whether anything was stopped, so the tests also look at how the list ended.
    int cancel(const boost::uuids::uuid& requestId, const jwt::Token& token)
    {
        return httptest::roundTrip(m_server->localPort(),
                                   fmt::format("DELETE /FRONTEND/DB_OPERATIONS/{} HTTP/1.1\r\nHost: h\r\n"
                                               "Authorization: Bearer {}\r\nContent-Length: 0\r\n\r\n",
                                               utils::toUuidString(requestId), token.text()))
            .status();
    }

    bool started = false;

private:
    // Members are destroyed in reverse order, so the directory outlives the configuration that was
    // read from it.
    vqtest::TempDir m_dir{"vq-grid-cancel"};
    web::FrontendRouteContext m_context;
    web::FrontendDatabaseOperationRoutes m_frontend;
    utils::SystemTimeSource m_time;
    std::unique_ptr<utils::ConfigurationManager> m_configuration;
    std::unique_ptr<web::SelfIssuedTokenProvider> m_tokens;
    std::unique_ptr<web::AuthenticationProvider> m_authentication;
    webtest::FakeAuthorization m_authorization;
    webtest::FakeSignOn m_signOn;
    std::atomic<bool> m_allow{true};
    std::shared_ptr<web::RequestAuthHandler> m_gate;
    std::unique_ptr<web::AsioServer> m_server;
};

// The computers' list of one user on a thread of its own, tagged with a request identifier.
class GridCancelListRequest
{
public:
    enum class Outcome
    {
        // The starting value. The thread replaces it on success and on a caught exception, so
        // finish() does not return it.
        Running,
        Answered,
        Failed,
    };

    // The token and the identifier are copied into the thread, but the world is held by reference
    // and must outlive this object.
    GridCancelListRequest(GridCapWorld& world, const jwt::Token& token, const boost::uuids::uuid& requestId)
        : m_thread([&world, token, requestId, this] {
              web::HttpRequest http;
              // This header ties the list to the identifier under which the registry finds it and
              // the cancel request names it.
              http.headers.emplace_back("X-Request-ID", utils::toUuidString(requestId));
              const utils::JsonValuePtr request = utils::JsonValue::parseTextDefault(R"({"pageSize": 10})");
              try
              {
                  json_generator::JGInputFilters inputs = world.capability->makeGroupScopedQueryParameters(
                      request, token, web::group_rights::computerVisibility(),
                      web::AccessChecker::Collect::SubtreeGroupsAndComputers);
                  const web::HttpReply reply = world.capability->produceCancellableResult(
                      http, dbc::sqlStatement<"machines">(), request, token.getUserUuid(), token, std::move(inputs));
                  m_outcome = reply.status == 200 ? Outcome::Answered : Outcome::Failed;
              }
              catch (const std::exception& e)
              {
                  // The text is a plain string without a lock, so failure() may be read only after
                  // finish() has joined the thread.
                  m_failure = e.what();
                  m_outcome = Outcome::Failed;
              }
          })
    {
    }
    ~GridCancelListRequest()
    {
        // A failed ASSERT can leave the test before finish() is called, and destroying a thread
        // that is still joinable would end the whole process.
        if (m_thread.joinable())
            m_thread.join();
    }

    // Call this once only: a second join on the same thread throws.
    Outcome finish()
    {
        m_thread.join();
        return m_outcome;
    }
    const std::string& failure() const { return m_failure; }

private:
    std::atomic<Outcome> m_outcome{Outcome::Running};
    std::string m_failure;
    // Declared last because the thread starts during construction and writes to the two members
    // above, which must exist by then.
    std::thread m_thread;
};

bool gridCancelSleeping(const GridCapWorld& world)
{
    // The query's own text contains SLEEP( too, so its own connection is left out. The count
    // arrives as text, and only a count of zero begins with "0", so any other first digit means
    // that a list is sleeping.
    return world.database
               .query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
                      "INFO LIKE '%SLEEP(%' AND ID <> CONNECTION_ID()")
               .rfind("0", 0) != 0;
}

TEST(GridCancelEndToEndTest, TheOwnerStopsHisRunningListFromTheConsoleListener)
{
    // Thirty seconds for each row leaves ample time to cancel before the list could end by itself.
    GridCapWorld world(sleepingQueriesText(30));
    GridCancelConsole console(world);
    ASSERT_TRUE(console.started);
    const jwt::Token alice = console.login("alice", "alice-secret");
    const boost::uuids::uuid requestId = utils::parseUuid("6a6a6a6a-0000-4000-8000-000000000001");

    // Declared after the world and the console, so it is destroyed first and its thread is joined
    // while both still exist.
    GridCancelListRequest list(world, alice, requestId);
    // The cancel must wait until the statement runs on the database; sent earlier, it could find
    // nothing to stop.
    ASSERT_TRUE(vqtest::eventually([&] { return gridCancelSleeping(world); }));
    ASSERT_TRUE(world.registry.find(requestId));

    EXPECT_EQ(console.cancel(requestId, alice), 200);
    // Stopped, not finished: thirty seconds of sleep per computer would have answered the page.
    EXPECT_EQ(list.finish(), GridCancelListRequest::Outcome::Failed);
    // MySQL reports a killed statement as interrupted, which tells this ending from a failure of
    // another kind.
    EXPECT_NE(list.failure().find("interrupted"), std::string::npos) << list.failure();
    // The entry must go away when the list fails too. The thread has been joined above, so the
    // size can no longer change.
    EXPECT_EQ(world.registry.size(), 0u);
}

TEST(GridCancelEndToEndTest, AnotherUserCannotStopTheList)
{
    // One second for each row is long enough to be seen sleeping and short enough for the list to
    // finish by itself.
    GridCapWorld world(sleepingQueriesText(1));
    GridCancelConsole console(world);
    ASSERT_TRUE(console.started);
    const jwt::Token alice = console.login("alice", "alice-secret");
    const jwt::Token bob = console.login("bob", "bob-secret");
    const boost::uuids::uuid requestId = utils::parseUuid("6a6a6a6a-0000-4000-8000-000000000002");

    GridCancelListRequest list(world, alice, requestId);
    ASSERT_TRUE(vqtest::eventually([&] { return gridCancelSleeping(world); }));

    // The answer for another user is also 200, so the status alone does not show the refusal.
    EXPECT_EQ(console.cancel(requestId, bob), 200);
    // The list ending with a proper answer shows that its statement was left running. The failure
    // text is read after finish() has returned.
    EXPECT_EQ(list.finish(), GridCancelListRequest::Outcome::Answered) << list.failure();
    // The log is where the refusal becomes visible, as the caller's reply does not mention it.
    EXPECT_TRUE(world.database.log.contains("belongs to another user"));
}

}  // namespace gridcaptest

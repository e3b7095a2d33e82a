// The cancel route's decisions over fakes: only the owner of a registered list request gets its statement's
// session stopped, through the database server area with the session the connection manager gives for the
// request's thread. That the area's kill stops the statement of that session is tested in
// tests/db/access/DataAccessConfigurationTest, the thread's session in tests/db/manager/ConnectionManagerTest.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/system/ThreadName.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/IDatabaseServerData.h"
#include "support/FakeConnectionManager.h"
#include "support/FakeDataAccessFactory.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/RecordingReporter.h"
#include "web/fakes/WebFakes.h"
#include "web/grid/RunningRequestsRegistry.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/IUserProfileSource.h"
#include "web/handlers/frontend/FrontendDatabaseOperationRoutes.h"
#include "web/handlers/frontend/FrontendRouteContext.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace frontend_handler_cancel_test
{

class FrontendCancelProfiles : public web::IUserProfileSource
{
public:
    std::string getUserName(const jwt::Token&) override { return "someone"; }
    std::int32_t getLanguage(const jwt::Token&) override { return 0; }
};

// The database sessions of the threads that hold a connection.
class FrontendCancelSessions : public vqtest::FakeConnectionManager
{
public:
    std::pair<bool, std::uint32_t> getThreadConnectionId(std::uint32_t threadId) override
    {
        const auto found = sessions.find(threadId);
        return found == sessions.end() ? std::pair<bool, std::uint32_t>{false, 0} : std::pair{true, found->second};
    }
    std::map<std::uint32_t, std::uint32_t> sessions;
};

// Each kill asks for the session to stop, as the area does; what it was told is kept ("none" when nothing is to
// be stopped).
class FrontendCancelServer : public vqtest::FakeDatabaseServerData
{
public:
    void killConnection(const boost::uuids::uuid& requestId,
                        const std::function<boost::optional<unsigned long>()>& resolveProcess) override
    {
        script.call<void>("killConnection");
        const boost::optional<unsigned long> process = resolveProcess();
        killed.push_back(utils::toUuidString(requestId) + " " + (process ? std::to_string(*process) : "none"));
    }
    std::vector<std::string> killed;
};

class FrontendHandlerCancelTest : public ::testing::Test
{
protected:
    web::FrontendDatabaseOperationRoutes::Data givenServer()
    {
        web::FrontendDatabaseOperationRoutes::Data given(da::supplyDataInLanguage(factory), profiles);
        given.give<da::IDatabaseServerData>(server);
        return given;
    }

    web::HttpReply cancel(const std::string& uuidText, const char* user)
    {
        web::HttpRequest request;
        request.method = "DELETE";
        request.path = "/FRONTEND/DB_OPERATIONS/" + uuidText;
        request.arguments.emplace_back("UUID", uuidText);
        return handler.stopDatabaseOperationsForRequest(request, web::HttpRequestBodyView(),
                                                        jwt::Token(webtest::userToken(user)));
    }

    vqtest::RecordingReporter log;
    vqtest::FakeSqlStatementsHandler catalogue;
    vqtest::FakeDataAccessFactory factory{nullptr, catalogue, log};
    FrontendCancelProfiles profiles;
    FrontendCancelSessions connections;
    const std::shared_ptr<FrontendCancelServer> server = std::make_shared<FrontendCancelServer>();
    web::FrontendDatabaseOperationRoutes::Data data = givenServer();
    web::RunningRequestsRegistry registry;
    web::FrontendRouteContext context{log, utils::defaultTimeSource(), nullptr, nullptr, nullptr};
    web::FrontendDatabaseOperationRoutes handler{context, data, registry, connections};
    const std::string requestText = "5e5e5e5e-0000-4000-8000-000000000001";
    const boost::uuids::uuid requestId = utils::parseUuid(requestText);
    const jwt::Token::UserUuid alice{utils::parseUuid(webtest::aliceUuid)};
};

TEST_F(FrontendHandlerCancelTest, OwnerStopsTheRunningStatement)
{
    {
        // The list request runs on this thread, whose connection is session 4242.
        const web::RunningRequestsRegistry::Scope scope(registry, requestId, alice);
        connections.sessions[utils::currentThreadId()] = 4242;
        EXPECT_EQ(cancel(requestText, webtest::aliceUuid).status, 200);
        EXPECT_EQ(server->killed, std::vector<std::string>{requestText + " 4242"});
    }
    EXPECT_EQ(registry.size(), 0u);
    // A finished request has nothing left to stop.
    EXPECT_EQ(cancel(requestText, webtest::aliceUuid).status, 200);
    EXPECT_EQ(server->killed.back(), requestText + " none");
}

TEST_F(FrontendHandlerCancelTest, AnotherUserStopsNothingAndStillGets200)
{
    registry.add(requestId, 77, alice);
    connections.sessions[77] = 4242;
    EXPECT_EQ(cancel(requestText, webtest::bobUuid).status, 200);
    EXPECT_EQ(server->killed, std::vector<std::string>{requestText + " none"});
    EXPECT_TRUE(log.contains("belongs to another user"));
}

TEST_F(FrontendHandlerCancelTest, AThreadWithoutASessionStopsNothing)
{
    registry.add(requestId, 78, alice);
    EXPECT_EQ(cancel(requestText, webtest::aliceUuid).status, 200);
    EXPECT_EQ(server->killed, std::vector<std::string>{requestText + " none"});
}

TEST_F(FrontendHandlerCancelTest, UnknownMalformedOrNilIdentifiersAnswer200WithoutDatabaseWork)
{
    for (const char* text : {"not-a-uuid", "00000000-0000-0000-0000-000000000000"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(cancel(text, webtest::aliceUuid).status, 200);
    }
    EXPECT_EQ(server->script.count("killConnection"), 0u);

    // Never registered: the look-up finds nothing and no statement is stopped.
    EXPECT_EQ(cancel("5e5e5e5e-0000-4000-8000-0000000000ff", webtest::aliceUuid).status, 200);
    EXPECT_EQ(server->killed, std::vector<std::string>{"5e5e5e5e-0000-4000-8000-0000000000ff none"});
    EXPECT_EQ(factory.created.load(), 0);
}

// A database error while stopping is logged below Error and still answers 200.
TEST_F(FrontendHandlerCancelTest, ADatabaseErrorStillAnswers200)
{
    registry.add(requestId, 79, alice);
    server->script.refuse("killConnection");
    EXPECT_EQ(cancel(requestText, webtest::aliceUuid).status, 200);
    EXPECT_TRUE(server->killed.empty());
}

}  // namespace frontend_handler_cancel_test

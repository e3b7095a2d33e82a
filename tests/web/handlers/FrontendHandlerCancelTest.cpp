#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "support/Eventually.h"
#include "support/ShippedDataAccess.h"
#include "web/fakes/WebFakes.h"
#include "web/grid/RunningRequestsRegistry.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/IUserProfileSource.h"
#include "web/handlers/frontend/FrontendDatabaseOperationRoutes.h"
#include "web/handlers/frontend/FrontendRouteContext.h"

namespace
{

class FrontendCancelProfiles : public web::IUserProfileSource
{
public:
    std::string getUserName(const jwt::Token&) override { return "someone"; }
    std::int32_t getLanguage(const jwt::Token&) override { return 0; }
};

class FrontendCancelDatabase : public vqtest::ShippedDataAccess
{
public:
    FrontendCancelDatabase() : vqtest::ShippedDataAccess("vq_frontend_cancel") {}
    dbc::IConnectionManager& connections() const { return *vqtest::ShippedDatabase::m_connections; }
};

// A list statement running on a thread of its own, registered under a request identifier as the list
// producer registers it, until the statement returns.
class FrontendCancelRunningQuery
{
public:
    FrontendCancelRunningQuery(FrontendCancelDatabase& database, web::RunningRequestsRegistry& registry,
                               const boost::uuids::uuid& requestId, const jwt::Token::UserUuid& owner, int seconds)
        : m_thread([&database, &registry, requestId, owner, seconds, this] {
              const web::RunningRequestsRegistry::Scope scope(registry, requestId, owner);
              const std::shared_ptr<dbc::Connection> connection = database.connections().getConnection(3);
              try
              {
                  dbc::ResultSetPtr rows = connection->createStatement()->executeQuery(
                      dbc::SqlRequest(0, "SELECT SLEEP(" + std::to_string(seconds) + ") AS s"));
                  // SLEEP answers 0 when it slept the whole time.
                  if (rows->next() && rows->getInt64(0) == 0)
                      m_outcome = Outcome::Completed;
              }
              catch (const dbc::SQLException& e)
              {
                  m_outcome = std::string(e.what()).find("interrupted") != std::string::npos ? Outcome::Interrupted
                                                                                             : Outcome::Failed;
              }
          })
    {
    }
    ~FrontendCancelRunningQuery()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    enum class Outcome
    {
        Unknown,
        Completed,
        Interrupted,
        Failed,
    };

    Outcome finish()
    {
        m_thread.join();
        return m_outcome;
    }

private:
    Outcome m_outcome = Outcome::Unknown;
    std::thread m_thread;
};

class FrontendHandlerCancelTest : public ::testing::Test
{
protected:
    bool sleepIsRunning() const
    {
        return database
                   .query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
                          "INFO LIKE 'SELECT SLEEP%'")
                   .rfind("1", 0) == 0;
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

    FrontendCancelDatabase database;
    FrontendCancelProfiles profiles;
    web::RunningRequestsRegistry registry;
    web::FrontendRouteContext context{database.log, utils::defaultTimeSource(), nullptr, nullptr, nullptr};
    web::FrontendDatabaseOperationRoutes handler{
        context, web::FrontendDatabaseOperationRoutes::Data(da::supplyDataInLanguage(database), profiles), registry,
        database.connections()};
    const boost::uuids::uuid requestId = utils::parseUuid("5e5e5e5e-0000-4000-8000-000000000001");
    const jwt::Token::UserUuid alice{utils::parseUuid(webtest::aliceUuid)};
};

TEST_F(FrontendHandlerCancelTest, OwnerStopsTheRunningStatement)
{
    FrontendCancelRunningQuery query(database, registry, requestId, alice, 30);
    ASSERT_TRUE(vqtest::eventually([&] { return sleepIsRunning(); }));

    EXPECT_EQ(cancel(utils::toUuidString(requestId), webtest::aliceUuid).status, 200);
    EXPECT_EQ(query.finish(), FrontendCancelRunningQuery::Outcome::Interrupted);
    EXPECT_EQ(registry.size(), 0u);
}

TEST_F(FrontendHandlerCancelTest, AnotherUserStopsNothingAndStillGets200)
{
    FrontendCancelRunningQuery query(database, registry, requestId, alice, 2);
    ASSERT_TRUE(vqtest::eventually([&] { return sleepIsRunning(); }));

    EXPECT_EQ(cancel(utils::toUuidString(requestId), webtest::bobUuid).status, 200);
    EXPECT_EQ(query.finish(), FrontendCancelRunningQuery::Outcome::Completed);
    EXPECT_TRUE(database.log.contains("belongs to another user"));
}

TEST_F(FrontendHandlerCancelTest, UnknownMalformedOrNilIdentifiersAnswer200WithoutDatabaseWork)
{
    const int before = database.created.load();
    for (const char* text : {"not-a-uuid", "00000000-0000-0000-0000-000000000000"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(cancel(text, webtest::aliceUuid).status, 200);
    }
    EXPECT_EQ(database.created.load(), before);

    // Never registered: the look-up finds nothing and no statement is stopped.
    EXPECT_EQ(cancel("5e5e5e5e-0000-4000-8000-0000000000ff", webtest::aliceUuid).status, 200);
}

}  // namespace

// The notification panel's routes on a real listener on 127.0.0.1, with the grid capability of the test
// world over a real MariaDB and the real notifications writer.
#include <atomic>
#include <memory>
#include <set>
#include <span>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/routing/ServerSettingsRoutes.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "support/HttpTestPeer.h"
#include "tests/web/handlers/GridCapabilityFixture.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/fakes/WebFakes.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/notifications/NotificationHandlerImpl.h"
#include "web/notifications/NotificationsRestHandler.h"
#include "web/server/AsioServer.h"

namespace
{

class SessionsOnly : public web::IAuthorizationProvider
{
public:
    bool authorize(const jwt::Token::UserUuid&, const std::string&, std::span<const taliso::AccessRight>) override
    {
        return true;
    }
    void forgetUser(const jwt::Token::UserUuid&) override {}
};

class NotificationRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // alice may manage exclusions and rules everywhere; bob only sees Lab.
        const std::set<boost::uuids::uuid> everywhere = world.rights.users[world.alice].visibleGroups;
        world.rights.users[world.alice].groupsOfRight[{web::rights::createManageExclusion, taliso::AccessType::Write}] =
            everywhere;
        world.rights.users[world.alice].groupsOfRight[{web::rights::createManageRules, taliso::AccessType::Write}] =
            everywhere;
        // A disabled exclusion of Sales that keeps being hit, and a reputation service problem.
        world.database.query("INSERT INTO exclusions (id, name, xml, enabled, value_b) VALUES (7, 'x', '<exclusion/>', "
                             "0, 10)");
        world.database.query("INSERT INTO notifications (id, type, object_id, secondary_object_id, state, created, "
                             "updated) VALUES (1, 1, 7, 3, 0, UTC_TIMESTAMP(), UTC_TIMESTAMP()), "
                             "(2, 2, 0, 0, 0, UTC_TIMESTAMP(), UTC_TIMESTAMP())");
        writer = std::make_unique<NotificationHandlerImpl>(world.database.log, &world.database);

        gate = std::make_shared<web::RequestAuthHandler>(world.database.log, &authorization, &authentication, &signOn,
                                                         std::make_unique<webtest::FakeLimiter>(allow));
        web::ListenerConfiguration listener;
        listener.threadCount = [] { return 2u; };
        listener.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(world.database.log, listener, nullptr, "ConsoleServer");
        application::ServerSettingsHandlers handlers;
        handlers.notifications =
            std::make_shared<web::NotificationsRestHandler>(web::NotificationsRestHandler::Services{
                world.database.log, data, *world.capability, *writer, nullptr, [this] { ++changes; }});
        application::addServerSettingsRoutes(*server, *gate, audit, nullptr, handlers);
        ASSERT_TRUE(server->start());
    }

    void TearDown() override { server->stop(); }

    httptest::RawReply resolve(const std::string& fields, const char* user = webtest::aliceUuid)
    {
        const std::string body = fmt::format(R"({{{}"selection": [{{"column": "id", "uniqueIds": [{}],
                                             "selectAll": false}}]}})",
                                             fields.empty() ? "" : fields + ", ", ids);
        return httptest::roundTrip(server->localPort(),
                                   fmt::format("POST /FRONTEND/NOTIFICATIONS/RESOLVE HTTP/1.1\r\nHost: console\r\n"
                                               "Authorization: Bearer {}\r\nContent-Type: application/json\r\n"
                                               "Content-Length: {}\r\n\r\n{}",
                                               webtest::userToken(user), body.size(), body));
    }

    std::string states() const { return world.database.query("SELECT state FROM notifications ORDER BY id"); }

    gridcaptest::GridCapWorld world;
    web::HandlerCapabilityDataAccess data{world.database, world.profiles};
    std::unique_ptr<NotificationHandlerImpl> writer;
    std::string ids = "1";
    int changes = 0;
    webtest::RecordingAuditStore auditStore;
    std::shared_ptr<web::AuditHandler> audit = std::make_shared<web::AuditHandler>(&auditStore);
    webtest::FakeAuthentication authentication;
    SessionsOnly authorization;
    webtest::FakeSignOn signOn;
    std::atomic<bool> allow{true};
    std::shared_ptr<web::RequestAuthHandler> gate;
    std::unique_ptr<web::AsioServer> server;
};

TEST_F(NotificationRoutesTest, ResolvingNeedsTheRightOnWhatItChanges)
{
    // bob may not manage the exclusion: nothing is resolved and the exclusion stays disabled.
    EXPECT_EQ(resolve("", webtest::bobUuid).status(), 403);
    EXPECT_EQ(states(), "0\n0\n");
    EXPECT_EQ(world.database.query("SELECT enabled FROM exclusions WHERE id = 7"), "0\n");
    EXPECT_EQ(changes, 0);

    for (const char* state : {R"("state": 0)", R"("state": 7)"})
        EXPECT_EQ(resolve(state).status(), 400) << state;
    EXPECT_EQ(states(), "0\n0\n");

    // alice may: the suggestion is accepted by default, which enables the exclusion.
    const httptest::RawReply accepted = resolve("");
    ASSERT_EQ(accepted.status(), 200) << accepted.bytes;
    EXPECT_EQ(utils::JsonValue::write(utils::JsonValue::parseTextDefault(accepted.body()).get()),
              R"({"affectedRows":1})");
    EXPECT_EQ(states(), "1\n0\n");
    EXPECT_EQ(world.database.query("SELECT enabled FROM exclusions WHERE id = 7"), "1\n");
    EXPECT_EQ(changes, 1);
}

TEST_F(NotificationRoutesTest, NotificationsThatChangeNothingNeedNoFurtherRight)
{
    // Both notifications are listed for any session.
    const httptest::RawReply list = httptest::roundTrip(
        server->localPort(), fmt::format("POST /FRONTEND/NOTIFICATIONS/0 HTTP/1.1\r\nHost: console\r\n"
                                         "Authorization: Bearer {}\r\nContent-Length: 2\r\n\r\n{{}}",
                                         webtest::userToken(webtest::bobUuid)));
    ASSERT_EQ(list.status(), 200) << list.bytes;
    const utils::JsonValuePtr page = utils::JsonValue::parseTextDefault(list.body());
    const utils::JsonValuePtr entities = page->asObject().find("entities");
    ASSERT_TRUE(entities) << list.body();
    std::set<std::int64_t> listed;
    for (const utils::JsonValuePtr& row : entities->asArray().elements())
        listed.insert(utils::JsonObject::get(row, "id")->asInt());
    EXPECT_EQ(listed, (std::set<std::int64_t>{1, 2}));

    ids = "2";
    const httptest::RawReply resolved = resolve(R"("state": 4)", webtest::bobUuid);
    ASSERT_EQ(resolved.status(), 200) << resolved.bytes;
    EXPECT_EQ(states(), "0\n4\n");
    EXPECT_EQ(changes, 0);
}

}  // namespace

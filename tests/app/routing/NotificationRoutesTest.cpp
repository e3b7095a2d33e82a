// The notification panel's routes on a real listener on 127.0.0.1, with the grid capability of the test
// world over a real MariaDB and the real notifications writer.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/routing/ServerSettingsRoutes.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "support/HttpTestPeer.h"
#include "support/LocalTlsFiles.h"
#include "support/RealTime.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"
#include "tests/web/handlers/GridCapabilityFixture.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/fakes/WebFakes.h"
#include "web/handlers/HandlerCapabilityRuleHelper.h"
#include "web/handlers/HandlerCapabilityTranslator.h"
#include "web/handlers/IRulesReloadTarget.h"
#include "web/handlers/IUsersTasksControl.h"
#include "web/notifications/NotificationHandlerImpl.h"
#include "web/notifications/NotificationsRestHandler.h"
#include "web/server/AsioServer.h"

namespace
{

// Says yes to every right it is asked about, so a 403 in these tests cannot come from this
// provider; it has to come from a check on the user's own groups.
class SessionsOnly : public web::IAuthorizationProvider
{
public:
    bool authorize(const jwt::Token::UserUuid&, const std::string&, std::span<const taliso::AccessRight>) override
    {
        return true;
    }
    void forgetUser(const jwt::Token::UserUuid&) override {}
};

// Runs the notification routes on a real listener. SetUp first stores rights and rows, then builds
// the gate once, and bind() builds the writer, the handler and the server on top. A test that
// needs other services, or that changes notification rows by SQL before a request, calls bind()
// again to start from a fresh writer.
class NotificationRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // alice may manage exclusions and rules everywhere; bob only sees Lab.
        const std::set<boost::uuids::uuid> everywhere = world.rights.users[world.alice].visibleGroups;
        // The key pairs a right with an access type, and the value is the set of groups in which
        // the user holds it. Reusing alice's visible groups gives her the right wherever she can
        // see anything.
        world.rights.users[world.alice].groupsOfRight[{web::rights::createManageExclusion, taliso::AccessType::Write}] =
            everywhere;
        world.rights.users[world.alice].groupsOfRight[{web::rights::createManageRules, taliso::AccessType::Write}] =
            everywhere;
        // A disabled exclusion of Sales that keeps being hit, and a reputation service problem.
        world.database.query("INSERT INTO exclusions (id, name, xml, enabled, value_b) VALUES (7, 'x', '<exclusion/>', "
                             "0, 10)");
        // Row 1 points at exclusion 7, while row 2 has object 0 and so refers to no exclusion.
        // Both start in state 0. The rows have to exist before bind(), because the writer created
        // there reads them.
        world.database.query("INSERT INTO notifications (id, type, object_id, secondary_object_id, state, created, "
                             "updated) VALUES (1, 1, 7, 3, 0, UTC_TIMESTAMP(), UTC_TIMESTAMP()), "
                             "(2, 2, 0, 0, 0, UTC_TIMESTAMP(), UTC_TIMESTAMP())");
        // The gate is built once and outlives each rebind; bind() only puts a new server behind
        // it.
        gate =
            std::make_shared<web::RequestAuthHandler>(world.database.log, &authorization, &authentication, &signOn,
                                                      std::make_unique<webtest::FakeLimiter>(allow), nullptr, gateTime);
        bind([](web::NotificationsRestHandler::Services&) {});
    }

    // The listener stops while the fixture is still whole, because the change callback given to
    // the handler captures this.
    void TearDown() override { server->stop(); }

    // The writer, reading the stored notifications afresh, and the panel's routes with the services as
    // adjusted.
    void bind(const std::function<void(web::NotificationsRestHandler::Services&)>& adjust)
    {
        // The old server goes first: its handler was built on the old writer, which the next
        // statement destroys.
        if (server)
            server->stop();
        writer = std::make_unique<web::NotificationHandlerImpl>(world.database.log, &world.database, gateTime);
        web::ListenerConfiguration listener;
        listener.threadCount = [] { return 2u; };
        listener.bindAddress = "127.0.0.1";
        // No port is chosen here, so requests ask localPort() for the one the listener got.
        server = std::make_unique<web::AsioServer>(world.database.log, listener, nullptr, vqtest::realTime(),
                                                   "ConsoleServer");
        // The last member counts reported changes. It tells a resolve that altered an exclusion
        // from one that only moved a notification to another state.
        web::NotificationsRestHandler::Services services{
            world.database.log, data, *world.capability, *writer, nullptr, [this] { ++changes; }};
        // This has to come before the move below, since afterwards the services belong to the
        // handler.
        adjust(services);
        application::ServerSettingsHandlers handlers;
        handlers.notifications = std::make_shared<web::NotificationsRestHandler>(std::move(services));
        application::addServerSettingsRoutes(*server, *gate, audit, nullptr, handlers);
        // A fatal assertion returns from bind() only. During SetUp googletest then skips the test
        // body, but a test that rebinds in its middle carries on with the failure recorded.
        ASSERT_TRUE(server->start());
    }

    // Sends a request without a body. The user travels as a bearer token made for each call, so
    // one test can act as alice and as bob on the same listener.
    httptest::RawReply send(const char* method, const std::string& path, const char* user = webtest::aliceUuid)
    {
        return httptest::roundTrip(server->localPort(),
                                   fmt::format("{} {} HTTP/1.1\r\nHost: console\r\nAuthorization: Bearer {}\r\n"
                                               "Content-Length: 0\r\n\r\n",
                                               method, path, webtest::userToken(user)));
    }

    // Posts a resolve for whatever ids holds, so set ids before calling. The fields argument is
    // raw JSON placed ahead of the selection: "state": 4 with ids 2 gives {"state": 4,
    // "selection": [{"column": "id", "uniqueIds": [2], "selectAll": false}]}. Empty fields leave
    // the state out, so the server applies its default.
    httptest::RawReply resolve(const std::string& fields, const char* user = webtest::aliceUuid)
    {
        // Doubled braces are literal braces to fmt, so the text begins with one opening brace
        // followed by the placeholder for the fields. The separating comma is added only when
        // there are fields, otherwise the JSON would not parse.
        const std::string body = fmt::format(R"({{{}"selection": [{{"column": "id", "uniqueIds": [{}],
                                             "selectAll": false}}]}})",
                                             fields.empty() ? "" : fields + ", ", ids);
        return httptest::roundTrip(server->localPort(),
                                   fmt::format("POST /FRONTEND/NOTIFICATIONS/RESOLVE HTTP/1.1\r\nHost: console\r\n"
                                               "Authorization: Bearer {}\r\nContent-Type: application/json\r\n"
                                               "Content-Length: {}\r\n\r\n{}",
                                               webtest::userToken(user), body.size(), body));
    }

    // Gives one line per notification in id order, so "0\n4\n" means that row 1 is in state 0 and
    // row 2 in state 4.
    std::string states() const { return world.database.query("SELECT state FROM notifications ORDER BY id"); }

    // The order of these members matters: data is built from world, and audit takes the address of
    // auditStore. Destruction runs backwards, so the server and the gate go before the writer, the
    // fakes and the world.
    gridcaptest::GridCapWorld world;
    web::NotificationsRestHandler::Data data{da::supplyDataInLanguage(world.database), world.profiles};
    utils::SystemTimeSource gateTime;
    std::unique_ptr<web::NotificationHandlerImpl> writer;
    // Raw text put between the brackets of uniqueIds by resolve().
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

    // alice holds the right, so these refusals are about the value: neither 0, the state the rows
    // start in, nor 7 can be asked for.
    for (const char* state : {R"("state": 0)", R"("state": 7)"})
        EXPECT_EQ(resolve(state).status(), 400) << state;
    EXPECT_EQ(states(), "0\n0\n");

    // alice may: the suggestion is accepted by default, which enables the exclusion.
    const httptest::RawReply accepted = resolve("");
    ASSERT_EQ(accepted.status(), 200) << accepted.bytes;
    // Parsing and writing the body again evens out its layout, so only the content is compared.
    EXPECT_EQ(utils::JsonValue::write(utils::JsonValue::parseTextDefault(accepted.body()).get()),
              R"({"affectedRows":1})");
    EXPECT_EQ(states(), "1\n0\n");
    EXPECT_EQ(world.database.query("SELECT enabled FROM exclusions WHERE id = 7"), "1\n");
    // The refused requests above left the count at 0, so this one comes from the accepted resolve
    // alone.
    EXPECT_EQ(changes, 1);
}

// The counterpart of the test above: bob was refused row 1 because of its exclusion, but row 2 has
// none behind it, so his session is enough to resolve it.
TEST_F(NotificationRoutesTest, NotificationsThatChangeNothingNeedNoFurtherRight)
{
    // Both notifications are listed for any session.
    const httptest::RawReply list = httptest::roundTrip(
        server->localPort(), fmt::format("POST /FRONTEND/NOTIFICATIONS/0 HTTP/1.1\r\nHost: console\r\n"
                                         "Authorization: Bearer {}\r\nContent-Length: 2\r\n\r\n{{}}",
                                         webtest::userToken(webtest::bobUuid)));
    // Fatal, because the lines below dereference the parsed page.
    ASSERT_EQ(list.status(), 200) << list.bytes;
    const utils::JsonValuePtr page = utils::JsonValue::parseTextDefault(list.body());
    const utils::JsonValuePtr entities = page->asObject().find("entities");
    ASSERT_TRUE(entities) << list.body();
    std::set<std::int64_t> listed;
    // Collecting the ids in a set leaves the order of the rows out of the check.
    for (const utils::JsonValuePtr& row : entities->asArray().elements())
        listed.insert(utils::JsonObject::get(row, "id")->asInt());
    EXPECT_EQ(listed, (std::set<std::int64_t>{1, 2}));

    ids = "2";
    const httptest::RawReply resolved = resolve(R"("state": 4)", webtest::bobUuid);
    ASSERT_EQ(resolved.status(), 200) << resolved.bytes;
    EXPECT_EQ(states(), "0\n4\n");
    // The notification's state did change, yet the callback stays silent because nothing beyond
    // the notification was altered.
    EXPECT_EQ(changes, 0);
}

// Records the tasks it is asked to start and runs none, so a test can look up the stored task by
// the recorded id. The futures returned by pauseTask and deleteTask are empty, and nothing may
// wait on them.
class StartedTasks : public web::IUsersTasksControl
{
public:
    std::shared_future<int> pauseTask(std::int32_t, const da::AuditActor*) override { return {}; }
    std::shared_future<int> deleteTask(std::int32_t, const da::AuditActor*) override { return {}; }
    void resumeTask(std::int32_t, const da::AuditActor*, bool) override {}
    bool startTask(std::int32_t type, std::int32_t taskId) override
    {
        started.emplace_back(type, taskId);
        return true;
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> started;
};

// Fills the place of the rule engine that the helper requires. Its calls do nothing, as the test
// judges by the database and the recorded tasks.
class NotificationsEngine : public web::IRulesReloadTarget
{
public:
    void reloadTargets() override {}
    void markEngineForReload() override {}
    void refreshFloodPrevention(const da::DataAreaSupplier<da::IAlarmFloodData>&, bool) override {}
};

// Follows an automatic exclusion through three resolves: accepted, which starts a task, then
// rejected, and finally accepted on a server with migrated data, neither of which starts one. The
// number of started tasks therefore stays at 1 after the first.
TEST_F(NotificationRoutesTest, AcceptedAutomaticExclusionResolvesItsDetectionsInATask)
{
    // An automatic exclusion of Sales for the rule family 11.
    world.database.query("INSERT INTO rules (id, family_id, xml, status, access_group_id) VALUES (11, 11, '', 0, 1);"
                         "INSERT INTO exclusions_to_rule VALUES (7, 11);"
                         "INSERT INTO notifications (id, type, object_id, secondary_object_id, additional_info, state, "
                         "created, updated) VALUES (3, 0, 7, 11, 'Flood Prevention', 0, UTC_TIMESTAMP(), "
                         "UTC_TIMESTAMP()), (4, 0, 7, 11, 'Flood Prevention', 0, UTC_TIMESTAMP(), UTC_TIMESTAMP())");
    web::UserLanguageStore languages;
    web::HandlerCapabilityTranslator translator(languages);
    NotificationsEngine engine;
    web::ServerTaskPool pool("Server Pool", vqtest::realTime(), web::ServerTaskPool::defaultQueueSizeLimitCbk(),
                             web::ServerTaskPool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    // The helper works on the translator, engine and pool, so they are declared before it and
    // outlive it.
    web::HandlerCapabilityRuleHelper helper(
        web::HandlerCapabilityRuleHelper::Data(da::supplyDataInLanguage(world.database), world.profiles), translator,
        world.database.log, engine, pool, gateTime, {});
    StartedTasks tasks;
    vqtest::TempDir dir;
    // The panel with the task machinery, on a server whose detections did or did not go to the cloud.
    const auto panel = [&](const char* name, bool migrated) {
        // Each call uses its own file name, so the second configuration does not overwrite the
        // file of the first. The stream is a temporary and closes with the statement, which puts
        // the text on disk before it is read.
        std::ofstream(dir.path() / name) << "[Server]\nEdrDataMigrated=" << (migrated ? "true" : "false") << "\n";
        auto configuration = std::make_shared<utils::ConfigurationManager>(world.database.log, dir.path() / name,
                                                                           utils::ConfigurationManager::Role::Server);
        // The handler gets a bare pointer to the configuration, and this callback is gone once
        // bind() returns. The returned shared_ptr must therefore be held for as long as the server
        // answers requests, which is what kept and migrated are for.
        bind([&, configuration](web::NotificationsRestHandler::Services& services) {
            services.configuration = configuration.get();
            services.ruleHelper = &helper;
            services.usersTasks = &tasks;
        });
        return configuration;
    };
    const auto kept = panel("server.ini", false);

    ids = "3";
    const httptest::RawReply accepted = resolve(R"("state": 1)");
    ASSERT_EQ(accepted.status(), 200) << accepted.bytes;
    // Fatal, because the first element is read next.
    ASSERT_EQ(tasks.started.size(), 1u);
    // The type passed to startTask and the type stored in background_tasks must both be 4; the row
    // is found by the id that was passed along, which shows that the task was stored under it.
    EXPECT_EQ(tasks.started[0].first, 4);
    EXPECT_EQ(
        world.database.query(fmt::format("SELECT type FROM background_tasks WHERE id = {}", tasks.started[0].second)),
        "4\n");

    // Rejected, nothing to resolve; and a server whose detections went to the cloud starts no task.
    ids = "4";
    EXPECT_EQ(resolve(R"("state": 2)").status(), 200);
    EXPECT_EQ(tasks.started.size(), 1u);
    // Row 4 was just rejected, so it is put back to state 0 to be accepted once more. The panel()
    // call that follows builds a new writer, which reads the row as changed here.
    world.database.query("UPDATE notifications SET state = 0 WHERE id = 4");
    const auto migrated = panel("migrated.ini", true);
    EXPECT_EQ(resolve(R"("state": 1)").status(), 200);
    EXPECT_EQ(tasks.started.size(), 1u);
    // Rows 1 and 2 were never touched, and rows 3 and 4 are accepted. Row 4 shows that the
    // acceptance is stored even when no task is started.
    EXPECT_EQ(states(), "0\n0\n1\n1\n");
}

// Announcements ------------------------------------------------------------------------------------------------

constexpr const char* kServerInstance = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
// Differs from the VqUuid in the test's ini file, so an announcement that lists only this instance
// is meant for another server.
constexpr const char* kOtherServerInstance = "99999999-4b5a-6978-8796-a5b4c3d2e1f0";
// The PublicIds of the announcements offered in SetUp, in the order in which they are offered.
// Replies keep that order, and the expected lists rely on it.
constexpr const char* kForThisServer = "a0000000-0000-0000-0000-000000000001";
constexpr const char* kForAnotherServer = "a0000000-0000-0000-0000-000000000002";
constexpr const char* kForUs = "a0000000-0000-0000-0000-000000000003";
constexpr const char* kOtherLanguage = "a0000000-0000-0000-0000-000000000004";
constexpr const char* kTooFewUrls = "a0000000-0000-0000-0000-000000000005";

// Builds one announcement as JSON text. The instances and urls arguments are the raw contents of
// their arrays, so strings in them must already be quoted. Empty instances drop the InstanceIds
// member altogether, while empty urls give an empty array.
std::string announcement(const char* id, const std::string& instances, const char* country, const char* language,
                         const char* body, const std::string& urls)
{
    // The body is passed as an argument and not as part of the format, so placeholders inside it
    // stay as they are and reach the server unfilled.
    return fmt::format(R"({{"PublicId": "{}", "Type": 2, "Title": "t-{}", "Body": "{}", "CountryCode": ["{}"],
                          "LanguageCode": ["{}"], {}"Urls": [{}]}})",
                       id, id, body, country, language,
                       instances.empty() ? "" : fmt::format(R"("InstanceIds": [{}], )", instances), urls);
}

// Adds an announcement service to the panel: a script on a local TLS port, given the path of the
// answer to serve and of the log for its requests. offer() changes the answer, check() asks the
// panel as a user, and fetches() tells how often the service was reached.
class AnnouncementRoutesTest : public NotificationRoutesTest
{
protected:
    void SetUp() override
    {
        // The base binds a panel that knows no announcement service; panel() at the end replaces
        // it once the configuration and the offer are in place.
        NotificationRoutesTest::SetUp();
        // Country, Locale and VqUuid are the values the offered announcements are matched against.
        std::ofstream(dir.path() / "server.ini") << "[Server]\nAcctraServerAddress=127.0.0.1\nCountry=US\n"
                                                    "Locale=en-US\n[TalisoServer]\nVqUuid="
                                                 << kServerInstance << "\n";
        configuration = std::make_unique<utils::ConfigurationManager>(world.database.log, dir.path() / "server.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        // Against US, en-US and this instance: the first is shown for its instance id although it
        // says de, and the second is dropped although its country and language fit. The third fits
        // when case is ignored, the fourth fails on fr-FR, and the fifth fits.
        offer(
            "[" + announcement(kForThisServer, fmt::format(R"("{}")", kServerInstance), "de", "de-DE", "mine", "") +
            "," +
            announcement(kForAnotherServer, fmt::format(R"("{}")", kOtherServerInstance), "US", "en-US", "theirs", "") +
            "," + announcement(kForUs, "", "us", "EN-us", "See {} and {}", R"("https://a", "https://b")") + "," +
            announcement(kOtherLanguage, "", "US", "fr-FR", "fr", "") + "," +
            announcement(kTooFewUrls, "", "US", "en-US", "{} {}", R"("https://only")") + "]");
        panel(true, tls.ca());
    }

    // Rebinds the routes with the announcement services. The first argument decides whether the
    // server counts as a cloud server, the second which certificates it trusts for the
    // announcement service.
    void panel(bool cloud, std::string trusted)
    {
        bind([this, cloud, trusted](web::NotificationsRestHandler::Services& services) {
            services.configuration = configuration.get();
            // Holds a copy of the flag, because it is called during later requests, when panel()
            // has long returned.
            services.cloudServer = [cloud] { return cloud; };
            // Starts at the root of the tree, so the groups are looked for in the whole of it and
            // not below one branch.
            services.accessibleGroups = [this](const jwt::Token& token) {
                return world.capability->getUserAccessibleGroupIds(token, world.tree.getRoot());
            };
            services.announcementPort = peer.port();
            services.trustedCertificates = trusted;
        });
    }

    // Opening the file for writing empties it, so each call replaces the whole offer. The next
    // fetch sees it without a restart of the peer.
    void offer(const std::string& answer) const { std::ofstream(dir.path() / "answer.json") << answer; }

    // Counts the logged requests since the fixture was set up and checks the path of each. A log
    // that does not exist yet yields no lines and so counts as 0. Nothing resets it, so a test
    // that needs a difference takes the count beforehand.
    std::size_t fetches() const
    {
        std::ifstream log(dir.path() / "requests.log");
        std::size_t lines = 0;
        for (std::string line; std::getline(log, line);)
        {
            EXPECT_EQ(line, "/api/announcements/get_current_cloud_service_announcement?serviceType=1");
            ++lines;
        }
        return lines;
    }

    // The check's reply, parsed.
    utils::JsonValuePtr check(const char* user = webtest::aliceUuid)
    {
        const httptest::RawReply reply = send("GET", "/FRONTEND/NOTIFICATIONS/CHECKACTIVE", user);
        EXPECT_EQ(reply.status(), 200) << reply.bytes;
        return utils::JsonValue::parseTextDefault(reply.body());
    }

    // Lists the PublicIds in the order of the reply. The announcements member has to be present,
    // which holds even for a failed fetch, where it is an empty array.
    static std::vector<std::string> shownIds(const utils::JsonValuePtr& reply)
    {
        std::vector<std::string> ids;
        for (const utils::JsonValuePtr& shown : utils::JsonObject::get(reply, "announcements")->asArray().elements())
            ids.push_back(utils::JsonObject::get(shown, "PublicId")->asString());
        return ids;
    }

    // The directory comes first because the certificates are written into it and the peer is
    // started with paths from both. It is also removed last, after the peer has gone.
    vqtest::TempDir dir;
    vqtest::LocalTlsFiles tls{dir.path()};
    vqtest::ScriptPeer peer{
        {"/usr/bin/python3", std::string(VQ_SOURCE_DIR) + "/tests/web/notifications/announcements_peer.py",
         tls.certificate(), tls.key(), (dir.path() / "answer.json").string(), (dir.path() / "requests.log").string()}};
    std::unique_ptr<utils::ConfigurationManager> configuration;
};

TEST_F(AnnouncementRoutesTest, CheckShowsTheAnnouncementsMeantForThisServerAndItsUser)
{
    const utils::JsonValuePtr reply = check();
    EXPECT_EQ(utils::JsonObject::get(reply, "activeNotifications")->asBool(), true);
    // The instance list replaces the country and language test; codes match in any case.
    EXPECT_EQ(shownIds(reply), (std::vector<std::string>{kForThisServer, kForUs, kTooFewUrls}));
    const auto& shown = utils::JsonObject::get(reply, "announcements")->asArray().elements();
    // The two places in the body are filled from Urls in order, and the InstanceIds member that
    // was not sent comes back as an empty array. This writer puts the members in alphabetical
    // order, so the order in the reply needs the separate look at the raw text below.
    EXPECT_EQ(utils::JsonValue::write(shown.at(1).get()),
              fmt::format(R"({{"Body":"See https://a and https://b","CountryCode":["us"],"InstanceIds":[],)"
                          R"("LanguageCode":["EN-us"],"PublicId":"{}","Title":"t-{}","Type":2,)"
                          R"("Urls":["https://a","https://b"]}})",
                          kForUs, kForUs));
    // The members come in the service's order.
    const std::string raw = send("GET", "/FRONTEND/NOTIFICATIONS/CHECKACTIVE").body();
    std::size_t last = 0;
    for (const char* member : {"\"PublicId\"", "\"Type\"", "\"Title\"", "\"Body\"", "\"CountryCode\"",
                               "\"LanguageCode\"", "\"InstanceIds\"", "\"Urls\""})
    {
        // Each search begins where the previous member was found, so a member counts only if it
        // stands after the one listed before it.
        const std::size_t at = raw.find(member, last);
        ASSERT_NE(at, std::string::npos) << member << " in " << raw;
        last = at;
    }
    // More places than urls: the body as it came.
    EXPECT_EQ(utils::JsonObject::get(shown.at(2), "Body")->asString(), "{} {}");
    // One fetch belongs to check() and one to the raw request, so each check asks the service
    // anew.
    EXPECT_EQ(fetches(), 2u);

    // A closed announcement is gone for its user only.
    EXPECT_EQ(send("POST", fmt::format("/FRONTEND/ANNOUNCEMENT/CLOSE/{}", kForUs)).status(), 200);
    EXPECT_EQ(shownIds(check()), (std::vector<std::string>{kForThisServer, kTooFewUrls}));
    EXPECT_EQ(shownIds(check(webtest::bobUuid)), (std::vector<std::string>{kForThisServer, kForUs, kTooFewUrls}));
    EXPECT_EQ(send("POST", "/FRONTEND/ANNOUNCEMENT/CLOSE/not-a-uuid").status(), 400);

    // Once the service no longer offers it, the closed record goes; an empty list takes every record.
    EXPECT_EQ(send("POST", fmt::format("/FRONTEND/ANNOUNCEMENT/CLOSE/{}", kForThisServer)).status(), 200);
    // alice has closed two announcements by now. This offer keeps one of them, which stays hidden
    // from her, while the record for the one no longer offered is dropped, leaving 1.
    offer("[" + announcement(kForThisServer, fmt::format(R"("{}")", kServerInstance), "de", "de", "mine", "") + "]");
    EXPECT_TRUE(shownIds(check()).empty());
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM closed_announcements"), "1\n");
    offer("[]");
    EXPECT_TRUE(shownIds(check()).empty());
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM closed_announcements"), "0\n");
}

// Whatever goes wrong with the service, the check still answers 200 with the notification part
// intact and an empty list of announcements.
TEST_F(AnnouncementRoutesTest, FailedFetchesLeaveTheNotificationsAnswered)
{
    struct Case
    {
        std::string answer;
        // Printed when the expectation fails, to tell which answer it was.
        const char* why;
    };
    const Case cases[] = {
        {R"({"PublicId": "a0000000-0000-0000-0000-000000000001"})", "no array"},
        {R"([{"PublicId": "a0000000-0000-0000-0000-000000000001", "Type": 1, "Title": "t", "Body": "b",
             "CountryCode": ["US"], "LanguageCode": ["en-US"]}])",
         "no Urls"},
        {R"([{"PublicId": "nope", "Type": 1, "Title": "t", "Body": "b", "CountryCode": [], "LanguageCode": [],
             "Urls": []}])",
         "id no UUID"},
        {"not json", "not JSON"},
    };
    for (const Case& c : cases)
    {
        offer(c.answer);
        const utils::JsonValuePtr reply = check();
        // The flag comes from the stored rows 1 and 2, which are still in state 0, so it does not
        // depend on the fetch.
        EXPECT_EQ(utils::JsonValue::write(reply.get()), R"({"activeNotifications":true,"announcements":[]})") << c.why;
    }
    EXPECT_TRUE(world.database.log.contains("ActiveNotifications error"));

    // A service whose certificate this server does not trust is not believed.
    panel(true, "");
    // The log still holds the requests from the loop above, so the comparison is with this count
    // and not with 0.
    const std::size_t before = fetches();
    EXPECT_TRUE(shownIds(check()).empty());
    // The TLS handshake fails before any request is sent, so the peer has nothing to log.
    EXPECT_EQ(fetches(), before);

    // A server that is no cloud server never asks.
    panel(false, tls.ca());
    // The right certificate is trusted again here, so the empty list is due to the cloud flag
    // alone.
    EXPECT_TRUE(shownIds(check()).empty());
    EXPECT_EQ(fetches(), before);
}

TEST_F(AnnouncementRoutesTest, ActiveNotificationsCountOnlyWhatTheUserMaySee)
{
    // Only a detection muted on a computer of Sales is left active: bob, who sees Lab only, has none.
    world.database.query("UPDATE notifications SET state = 1");
    // The update above moved rows 1 and 2 to state 1, which leaves this row as the only one in
    // state 0.
    world.database.query("INSERT INTO notifications (id, type, object_id, state, created, updated) VALUES "
                         "(3, 9, 100, 0, UTC_TIMESTAMP(), UTC_TIMESTAMP())");
    offer("[]");
    // The rows were changed by SQL and not through the writer, so a new one is bound to read them.
    panel(true, tls.ca());
    EXPECT_EQ(utils::JsonObject::get(check(), "activeNotifications")->asBool(), true);
    EXPECT_EQ(utils::JsonObject::get(check(webtest::bobUuid), "activeNotifications")->asBool(), false);

    // Nothing active at all.
    world.database.query("UPDATE notifications SET state = 3 WHERE id = 3");
    panel(true, tls.ca());
    // alice was told true for this same row a moment ago, so the answer now follows from its state
    // and not from her groups.
    EXPECT_EQ(utils::JsonObject::get(check(), "activeNotifications")->asBool(), false);
}

}  // namespace

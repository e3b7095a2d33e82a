#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/routing/AsyncRequest.h"
#include "app/routing/BindHandler.h"
#include "app/routing/RouteAssignments.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "platform/TraceProvider.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RealTime.h"
#include "tests/support/RecordingReporter.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/SlowRequestReporter.h"
#include "web/fakes/WebFakes.h"
#include "web/http/RouteCallables.h"
#include "web/rest/AsyncRequestsHandler.h"

namespace
{

using namespace webtest;
using Helper = web::AuditHandler::AuditHelper;

// A base first, so that the handler's methods need a this-adjustment when bound.
class Padding
{
public:
    virtual ~Padding() = default;
    long padding[4] = {1, 2, 3, 4};
};

class ConsoleMethods
{
public:
    virtual ~ConsoleMethods() = default;

    int status = 200;
    bool writesOwnRecord = false;
    bool throws = false;
    std::atomic<int> calls{0};
    std::weak_ptr<web::IConnection> seenConnection;
    std::thread::id ranOn;
    utils::Ticks takes{0};
    vqtest::FakeTimeSource* time = nullptr;
    std::function<void()> whileRunning;

    // F1
    web::HttpReply plain(const web::HttpRequest&, web::HttpRequestBodyView body)
    {
        return count(std::string(body.text()));
    }
    // F2, const
    web::HttpReply withConnection(const web::HttpRequest&, web::HttpRequestBodyView,
                                  std::shared_ptr<web::IConnection> c) const
    {
        return web::HttpReply(c ? 200 : 500, "conn");
    }
    // F3
    web::HttpReply withConnectionRef(const web::HttpRequest&, web::HttpRequestBodyView,
                                     const std::shared_ptr<web::IConnection>& c)
    {
        return web::HttpReply(c ? 200 : 500, "ref");
    }
    // F4
    web::HttpReply read(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token& token)
    {
        ranOn = std::this_thread::get_id();
        if (whileRunning)
            whileRunning();
        if (time)
            time->advanceSteady(takes);
        if (throws)
            throw std::runtime_error("handler failed");
        return count(utils::toUuidString(token.getUserUuid()));
    }
    // F5
    web::HttpReply write(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&, Helper& audit)
    {
        if (time)
            time->advanceSteady(takes);
        if (throws)
            throw std::runtime_error("handler failed");
        if (writesOwnRecord)
            audit.auditObject(77, ah::ActionHistoryStatus::Failure);
        return count("written");
    }
    // F6
    web::HttpReply live(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&,
                        std::shared_ptr<web::IConnection> c)
    {
        seenConnection = c;
        return count("live");
    }
    // F7
    web::HttpReply liveAudited(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&,
                               std::shared_ptr<web::IConnection> c, Helper&)
    {
        seenConnection = c;
        return count("live audited");
    }
    // F8
    web::HttpReply login(const web::HttpRequest& request, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>,
                         Helper& audit)
    {
        std::string user;
        if (request.getParameter(user, "X-Test-User"))
            audit.setUserUuid(utils::parseUuid(user));
        return count("login");
    }
    // F9
    web::WebSocketRouteResult socket(const web::HttpRequest&, const std::shared_ptr<web::SslStream>& stream)
    {
        return web::HttpReply(stream ? 101 : 400, "ws");
    }

private:
    web::HttpReply count(std::string body)
    {
        ++calls;
        return web::HttpReply(status, std::move(body));
    }
};

class ConsoleHandler : public Padding, public ConsoleMethods
{
};

class RouteAdaptersTest : public ::testing::Test
{
protected:
    RouteAdaptersTest()
    {
        auth = std::make_shared<web::RequestAuthHandler>(log, &authorization, &authentication, &signOn,
                                                         std::make_unique<FakeLimiter>(allow), nullptr, gateTime);
        audits = std::make_shared<web::AuditHandler>(&store);
        slow =
            std::make_shared<web::SlowRequestReporter>(log, &slowStore, web::SlowRequestReporter::defaultTimeout, time);
        handler->time = &time;
    }

    static web::HttpRequest request(const std::string& token, std::vector<web::HttpRequest::NameValue> extra = {})
    {
        web::HttpRequest r;
        r.method = "POST";
        r.uri = "/FRONTEND/HASHES/CLEAN?x=1";
        r.path = "/FRONTEND/HASHES/CLEAN";
        if (!token.empty())
            r.headers.emplace_back("Authorization", "Bearer " + token);
        for (auto& header : extra)
            r.headers.push_back(std::move(header));
        return r;
    }

    // getAccessToken . asyncRequest . authorize . bindHandler over F4
    web::HttpRouteCallable readRoute(web::AsyncRequestsHandler* pool = nullptr)
    {
        return auth->getAccessToken(application::asyncRequest(
            auth->authorize(application::bindHandler(&ConsoleMethods::read, handler), {}), false, pool));
    }

    // getAccessToken . asyncRequest . audit . authorize . bindHandler over F5
    web::HttpRouteCallable auditedRoute()
    {
        return auth->getAccessToken(application::asyncRequest(
            audits->audit(auth->authorize(application::bindHandler(&ConsoleMethods::write, handler), {}),
                          ah::DatabaseObjectType::Executable, ah::ActionHistoryOperation::Cleaned),
            false, nullptr));
    }

    vqtest::RecordingReporter log;
    FakeAuthentication authentication;
    FakeAuthorization authorization;
    FakeSignOn signOn;
    std::atomic<bool> allow{true};
    RecordingAuditStore store;
    RecordingSlowRequestStore slowStore;
    vqtest::FakeTimeSource time;
    utils::SystemTimeSource gateTime;
    std::shared_ptr<web::RequestAuthHandler> auth;
    std::shared_ptr<web::AuditHandler> audits;
    std::shared_ptr<web::SlowRequestReporter> slow;
    std::shared_ptr<ConsoleHandler> handler = std::make_shared<ConsoleHandler>();
    const std::string alice = userToken(aliceUuid);
};

TEST_F(RouteAdaptersTest, PlainFormsBindToTheHandlerObject)
{
    web::HttpRouteCallable plain = application::bindHandler(&ConsoleMethods::plain, handler);
    web::HttpRouteCallable withConnection = application::bindHandler(&ConsoleMethods::withConnection, handler);
    web::HttpRouteCallable withRef = application::bindHandler(&ConsoleMethods::withConnectionRef, handler);
    web::WebSocketRouteCallable socket = application::bindHandler(&ConsoleMethods::socket, handler);

    const std::string body = "payload";
    auto connection = std::make_shared<FakeConnection>();
    std::weak_ptr<FakeConnection> watch = connection;
    // The route keeps the connection for the call only, even when it was the last owner.
    web::HttpRouteCallable checking = application::bindHandler(&ConsoleMethods::plain, handler);
    EXPECT_EQ(plain(request(""), {body.data(), body.size()}, std::move(connection)).content.back(), "payload");
    EXPECT_TRUE(watch.expired());

    EXPECT_EQ(withConnection(request(""), {}, std::make_shared<FakeConnection>()).getStatus(), 200);
    EXPECT_EQ(withRef(request(""), {}, std::make_shared<FakeConnection>()).getStatus(), 200);
    web::WebSocketRouteResult result = socket(request(""), nullptr);
    ASSERT_TRUE(std::holds_alternative<web::HttpReply>(result));
    EXPECT_EQ(std::get<web::HttpReply>(result).getStatus(), 400);

    // The bound object lives as long as a route that binds it.
    std::weak_ptr<ConsoleHandler> handlerWatch = handler;
    handler.reset();
    EXPECT_FALSE(handlerWatch.expired());
    plain = nullptr;
    withConnection = nullptr;
    withRef = nullptr;
    socket = nullptr;
    checking = nullptr;
    EXPECT_TRUE(handlerWatch.expired());
}

TEST_F(RouteAdaptersTest, AuthorisedCallCarriesAFreshToken)
{
    web::HttpRouteCallable route = readRoute();
    web::HttpReply reply = route(request(alice), {}, std::make_shared<FakeConnection>());
    EXPECT_EQ(reply.getStatus(), 200);
    EXPECT_EQ(reply.content.back(), aliceUuid);
    EXPECT_EQ(reply.getHeaderValues("Cache-Control"), std::vector<std::string>{"no-cache, no-store"});
    EXPECT_EQ(reply.getHeaderValues("X-Security-Token"), std::vector<std::string>{alice + "+"});

    web::HttpReply skipped =
        route(request(alice, {{"x-token-update", "skip"}}), {}, std::make_shared<FakeConnection>());
    EXPECT_EQ(skipped.getHeaderValues("X-Security-Token"), std::vector<std::string>{alice});

    // The token may come in the body as well.
    const std::string body = R"({"bearer":")" + alice + R"("})";
    EXPECT_EQ(route(request(""), {body.data(), body.size()}, nullptr).getStatus(), 200);
}

TEST_F(RouteAdaptersTest, RefusalsAreStockRepliesWithoutTheHandler)
{
    web::HttpRouteCallable route = readRoute();
    struct Case
    {
        const char* what;
        std::string token;
        std::function<void()> arrange;
        int status;
    };
    const Case cases[] = {
        {"no token", "", [] {}, 401},
        {"forged", userToken(aliceUuid, "forged"), [] {}, 401},
        {"payload not base64url", "e30.*not*base64*.sig", [] {}, 401},
        {"no user claim", makeToken(R"({"sid":"x"})"), [] {}, 401},
        {"missing right", alice, [this] { authorization.refused.insert(aliceUuid); }, 403},
        {"throttled", alice, [this] { allow = false; }, 429},
        {"sign-on fails with a database error", alice,
         [this] {
             authentication.sessionOpen = false;
             signOn.status = 0;
         },
         401},
    };
    for (const Case& c : cases)
    {
        authorization.refused.clear();
        allow = true;
        authentication.sessionOpen = true;
        signOn.status = 200;
        c.arrange();
        handler->calls = 0;
        web::HttpReply reply;
        ASSERT_NO_THROW(reply = route(request(c.token), {}, nullptr)) << c.what;
        EXPECT_EQ(reply.getStatus(), c.status) << c.what;
        EXPECT_EQ(reply.content.back(), web::HttpReply::stockContent(c.status)) << c.what;
        EXPECT_TRUE(reply.getHeaderValues("X-Security-Token").empty()) << c.what;
        EXPECT_EQ(handler->calls, 0) << c.what;
    }
}

TEST_F(RouteAdaptersTest, WithConnectionRefusalsCarryTheTokenExcept401)
{
    web::HttpRouteCallable route =
        auth->getAccessToken(auth->authorizeWithConn(application::bindHandler(&ConsoleMethods::live, handler), {}));
    auto connection = std::make_shared<FakeConnection>();
    web::HttpReply ok = route(request(alice), {}, connection);
    EXPECT_EQ(ok.content.back(), "live");
    EXPECT_EQ(handler->seenConnection.lock(), connection);
    EXPECT_EQ(ok.getHeaderValues("X-Security-Token").size(), 1u);

    authorization.refused.insert(aliceUuid);
    web::HttpReply forbidden = route(request(alice), {}, connection);
    EXPECT_EQ(forbidden.getStatus(), 403);
    EXPECT_EQ(forbidden.getHeaderValues("X-Security-Token"), std::vector<std::string>{alice + "+"});

    web::HttpReply unauthorised = route(request(""), {}, connection);
    EXPECT_EQ(unauthorised.getStatus(), 401);
    EXPECT_TRUE(unauthorised.getHeaderValues("X-Security-Token").empty());

    authorization.refused.clear();
    allow = false;
    web::HttpReply limited = route(request(alice), {}, connection);
    EXPECT_EQ(limited.getStatus(), 429);
    EXPECT_TRUE(limited.getHeaderValues("X-Security-Token").empty());
}

TEST_F(RouteAdaptersTest, AuditRecordsRefusedAndFailedCalls)
{
    web::HttpRouteCallable route = auditedRoute();
    struct Case
    {
        const char* what;
        int handlerStatus;
        bool refused;
        bool ownRecord;
        std::optional<ah::ActionHistoryStatus> adapterRecord;
    };
    const Case cases[] = {
        {"200", 200, false, false, std::nullopt},
        {"204", 204, false, false, std::nullopt},
        {"handler 403", 403, false, false, ah::ActionHistoryStatus::Forbidden},
        {"400", 400, false, false, ah::ActionHistoryStatus::Failure},
        {"404", 404, false, false, ah::ActionHistoryStatus::Failure},
        {"500", 500, false, false, ah::ActionHistoryStatus::Failure},
        {"handler wrote its own", 500, false, true, std::nullopt},
        {"refused right", 200, true, false, ah::ActionHistoryStatus::Forbidden},
    };
    for (const Case& c : cases)
    {
        handler->status = c.handlerStatus;
        handler->writesOwnRecord = c.ownRecord;
        authorization.refused.clear();
        if (c.refused)
            authorization.refused.insert(aliceUuid);
        const std::size_t before = store.records().size();
        route(request(alice), {}, nullptr);
        auto records = store.records();
        const std::size_t own = c.ownRecord ? 1 : 0;
        ASSERT_EQ(records.size(), before + own + (c.adapterRecord ? 1 : 0)) << c.what;
        if (c.adapterRecord)
        {
            const ah::ActionHistoryRecord& record = records.back();
            EXPECT_EQ(record.objectId, 0) << c.what;
            EXPECT_EQ(record.objectType, 0) << c.what;
            EXPECT_EQ(record.operation, 32) << c.what;
            EXPECT_EQ(record.status, static_cast<int>(*c.adapterRecord)) << c.what;
            ASSERT_TRUE(record.userUuid) << c.what;
            EXPECT_EQ(utils::toUuidString(*record.userUuid), aliceUuid) << c.what;
        }
    }
}

TEST_F(RouteAdaptersTest, UnverifiedTokensLeaveNoRecordInAnybodysName)
{
    web::HttpRouteCallable route = auditedRoute();
    // A forged token naming another user is refused and must not produce a record for that user.
    web::HttpReply forged;
    ASSERT_NO_THROW(forged = route(request(userToken(bobUuid, "forged")), {}, nullptr));
    EXPECT_EQ(forged.getStatus(), 401);
    // A token without a user claim is refused as well, instead of failing inside the audit adapter.
    web::HttpReply noUser;
    ASSERT_NO_THROW(noUser = route(request(makeToken(R"({"sid":"x"})")), {}, nullptr));
    EXPECT_EQ(noUser.getStatus(), 401);
    EXPECT_TRUE(store.records().empty());
    EXPECT_EQ(handler->calls, 0);
}

TEST_F(RouteAdaptersTest, AuditOverAuthorizeWithConnection)
{
    web::HttpRouteCallable route = auth->getAccessToken(
        audits->audit(auth->authorizeWithConn(application::bindHandler(&ConsoleMethods::liveAudited, handler), {}),
                      ah::DatabaseObjectType::Computer, ah::ActionHistoryOperation::RemoteConnect));
    auto connection = std::make_shared<FakeConnection>();
    EXPECT_EQ(route(request(alice), {}, connection).content.back(), "live audited");
    EXPECT_EQ(handler->seenConnection.lock(), connection);
    EXPECT_TRUE(store.records().empty());
    authorization.refused.insert(aliceUuid);
    EXPECT_EQ(route(request(alice), {}, connection).getStatus(), 403);
    ASSERT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.records()[0].objectType, 3);
    EXPECT_EQ(store.records()[0].operation, 62);
    EXPECT_EQ(store.records()[0].status, 1);
}

TEST_F(RouteAdaptersTest, AuditWithoutTokenWritesOnlyOnceTheUserIsKnown)
{
    web::HttpRouteCallable route =
        audits->auditWithoutToken(application::bindHandler(&ConsoleMethods::login, handler),
                                  ah::DatabaseObjectType::User, ah::ActionHistoryOperation::Login);
    handler->status = 401;
    EXPECT_EQ(route(request(""), {}, nullptr).getStatus(), 401);
    EXPECT_TRUE(store.records().empty());
    EXPECT_EQ(route(request("", {{"X-Test-User", bobUuid}}), {}, nullptr).getStatus(), 401);
    ASSERT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.records()[0].objectType, 9);
    EXPECT_EQ(store.records()[0].operation, 40);
    EXPECT_EQ(store.records()[0].status, 2);
    EXPECT_EQ(utils::toUuidString(*store.records()[0].userUuid), bobUuid);
}

TEST_F(RouteAdaptersTest, AsynchronousRouteRunsOnThePoolAndAnswersLater)
{
    auto pool = std::make_shared<web::AsyncRequestsHandler>(log, nullptr, vqtest::realTime());
    web::HttpRouteCallable route = readRoute(pool.get());

    // Not started: the call runs here, synchronously.
    EXPECT_EQ(route(request(alice), {}, std::make_shared<FakeConnection>()).getStatus(), 200);
    EXPECT_EQ(handler->ranOn, std::this_thread::get_id());

    pool->start();
    auto connection = std::make_shared<FakeConnection>();
    web::HttpReply now = route(request(alice), {}, connection);
    EXPECT_EQ(now.getStatus(), 102);
    auto later = connection->waitForReply();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->getStatus(), 200);
    EXPECT_EQ(later->getHeaderValues("X-Security-Token"), std::vector<std::string>{alice + "+"});
    EXPECT_NE(handler->ranOn, std::this_thread::get_id());

    // A refusal on the pool is delivered the same way.
    auto refused = std::make_shared<FakeConnection>();
    EXPECT_EQ(route(request(""), {}, refused).getStatus(), 102);
    ASSERT_TRUE(refused->waitForReply());
    EXPECT_EQ(refused->currentReply()->getStatus(), 401);

    pool->stop();
    EXPECT_EQ(route(request(alice), {}, std::make_shared<FakeConnection>()).getStatus(), 200) << "stopped: synchronous";
}

TEST_F(RouteAdaptersTest, PoolStoppedBetweenTheTwoChecksAnswers503)
{
    auto pool = std::make_shared<web::AsyncRequestsHandler>(log, nullptr, vqtest::realTime());
    auto inner = [](const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&,
                    std::shared_ptr<web::IConnection>) { return web::HttpReply(200, ""); };
    EXPECT_EQ(pool->execute(inner, request(alice), {}, jwt::Token(alice), nullptr, false).getStatus(), 503);
}

TEST_F(RouteAdaptersTest, SlowReadingRoutesAreReported)
{
    web::HttpRouteCallable reading = auth->getAccessToken(application::asyncRequest(
        slow->getHandler(auth->authorize(application::bindHandler(&ConsoleMethods::read, handler), {})), false,
        nullptr));
    handler->takes = web::SlowRequestReporter::defaultTimeout;
    reading(request(alice), {}, nullptr);
    EXPECT_TRUE(slowStore.entries.empty());
    handler->takes = web::SlowRequestReporter::defaultTimeout + utils::Ticks(1);
    reading(request(alice), {}, nullptr);
    ASSERT_EQ(slowStore.entries.size(), 1u);
    EXPECT_EQ(slowStore.entries[0].status, 200);
    EXPECT_EQ(slowStore.entries[0].request, "POST /FRONTEND/HASHES/CLEAN?x=1");

    handler->throws = true;
    EXPECT_THROW(reading(request(alice), {}, nullptr), std::runtime_error);
    ASSERT_EQ(slowStore.entries.size(), 2u);
    EXPECT_EQ(slowStore.entries[1].status, 204);
    EXPECT_EQ(slowStore.entries[1].reply, "Exception: handler failed");

    // The audited public routes let exceptions pass unreported.
    web::HttpRouteCallable audited = auth->getAccessToken(application::asyncRequest(
        slow->getHandler(audits->audit(auth->authorize(application::bindHandler(&ConsoleMethods::write, handler), {}),
                                       ah::DatabaseObjectType::Computer, ah::ActionHistoryOperation::Banned),
                         web::SlowRequestReporter::Exceptions::Passed),
        false, nullptr));
    EXPECT_THROW(audited(request(alice), {}, nullptr), std::runtime_error);
    EXPECT_EQ(slowStore.entries.size(), 2u);
    EXPECT_TRUE(store.records().empty()) << "an exception passes the audit adapter without a record";
    handler->throws = false;
    audited(request(alice), {}, nullptr);
    EXPECT_EQ(slowStore.entries.size(), 3u);
}

TEST_F(RouteAdaptersTest, AuthorisedRequestIsTraced)
{
    platform::RecordingTraceSink sink;
    platform::ITraceSink* previous = platform::setTraceSink(&sink);
    platform::registerTraceProvider();
    platform::traceEnableCallback(nullptr, 1, 0, ~0ULL, 0, nullptr, nullptr);

    readRoute()(request(alice), {}, nullptr);
    readRoute()(request(""), {}, nullptr);

    platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
    platform::unregisterTraceProvider();
    platform::setTraceSink(previous);

    auto events = sink.events();
    ASSERT_EQ(events.size(), 1u) << "only the authorised call is traced";
    ASSERT_EQ(events[0].fields.size(), 3u);
    EXPECT_EQ(std::get<std::string>(events[0].fields[0]), "POST");
    EXPECT_EQ(std::get<std::string>(events[0].fields[1]), "/FRONTEND/HASHES/CLEAN?x=1");
    EXPECT_EQ(std::get<std::string>(events[0].fields[2]), aliceUuid);
}

TEST_F(RouteAdaptersTest, GridReadsAreAcceptedInBackgroundOtherRoutesWait)
{
    struct Case
    {
        const char* pattern;
        int firstAnswer;
    };
    const Case cases[] = {{R"(/FRONTEND/ALARMS/(\d+))", 202}, {"/FRONTEND/RULES/ENABLE", 200}};
    for (const Case& c : cases)
    {
        vqtest::FakeTimeSource poolTime;
        auto pool = std::make_shared<web::AsyncRequestsHandler>(log, nullptr, poolTime,
                                                                web::AsyncRequestsHandler::Timers::RunByOwner);
        pool->start();
        web::HttpRouteCallable route = auth->getAccessToken(
            application::asyncRequest(auth->authorize(application::bindHandler(&ConsoleMethods::read, handler), {}),
                                      application::isAcceptedInBackground(c.pattern), pool.get()));
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        handler->whileRunning = [&] {
            entered.set_value();
            released.wait();
        };
        auto connection = std::make_shared<FakeConnection>();
        EXPECT_EQ(route(request(alice), {}, connection).getStatus(), 102) << c.pattern;
        entered.get_future().wait();
        poolTime.advanceSteady(pool->waitingPeriodBeforeAccepted() + utils::Ticks(1));
        pool->runDueTimers();
        if (c.firstAnswer == 202)
        {
            auto accepted = connection->currentReply();
            ASSERT_TRUE(accepted) << c.pattern;
            EXPECT_EQ(accepted->getStatus(), 202);
            EXPECT_NE(accepted->joinedContent().find("taskUuid"), std::string::npos);
        }
        else
        {
            EXPECT_FALSE(connection->currentReply()) << c.pattern;
        }
        release.set_value();
        if (c.firstAnswer == 200)
        {
            auto reply = connection->waitForReply();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->getStatus(), 200);
        }
        pool->stop();  // joins the worker, which has finished the handler
        handler->whileRunning = nullptr;
    }
}

}  // namespace

/*
 * Drives a real server over loopback sockets and checks what a client receives, what the handler
 * saw and what was logged. Each test calls start(), which registers the routes and reads back the
 * port, then sends raw request text, so malformed input can be sent byte for byte. Handlers run on
 * server threads and leave their findings in seen or pending under the mutex; the test reads them
 * through seenNow and waitForPending. The later tests cover deadlines, size limits, masking in the
 * log, body memory and the closing of sockets.
 */
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "common/errors/DomainError.h"
#include "common/json/JsonParserError.h"
#include "db/SQLException.h"
#include "platform/TraceProvider.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "web/http/HttpError.h"
#include "web/http/HttpErrorLocalized.h"
#include "web/http/IAsyncReply.h"
#include "web/server/AsioServer.h"
#include "web/server/HttpTrafficCounters.h"

namespace
{

using httptest::RawReply;
using httptest::roundTrip;

// What the handler of the "/echo" route saw.
struct Seen
{
    // Counts the calls over the whole test, so a test can prove that refused requests did not
    // reach the handler.
    int calls = 0;
    // Tells a request without a body from one with an empty text: the view's pointer was null.
    bool nullBody = false;
    std::size_t size = 0;
    // A copy, so the test can look at it after the handler has returned and the view is gone.
    std::string body;
    // True when a zero byte followed the last body byte, which lets a handler pass the data to
    // code that expects C strings.
    bool nulAfterBody = false;
    web::HttpRequest request;
};

// A database error whose two interesting predicates the test chooses.
class FakeSqlError : public dbc::SQLException
{
public:
    // The text "server gone" comes back in the expected log lines. The flags select the case:
    // (true, false) is a lost connection, (false, true) a query timeout and (false, false) a
    // deadlock.
    FakeSqlError(bool lost, bool timeout)
        : SQLException("server gone", "HY000", 2006, ""), m_lost(lost), m_timeout(timeout)
    {
    }
    // True only if the caller counts denied access as a loss. Code that passes false would not see
    // a lost connection here, so the argument is tested along with the result.
    bool isConnectionLost(bool countAccessDenied) const override { return m_lost && countAccessDenied; }
    bool isAccessDenied() const override { return false; }
    bool isQueryInterrupted() const override { return false; }
    bool isLockTimeout() const override { return false; }
    // Derived from the other two flags, so an error with neither of them is still a definite kind
    // and not an unknown one.
    bool isDeadlock() const override { return !m_lost && !m_timeout; }
    bool isDataTooLong() const override { return false; }
    bool isOutOfSpace() const override { return false; }
    bool isTableFull() const override { return false; }
    bool isDuplicateKey() const override { return false; }
    bool isQueryTimeout() const override { return m_timeout; }
    bool isTablespaceMissing() const override { return false; }

private:
    bool m_lost;
    bool m_timeout;
};

// Holds one server and what its handlers leave behind. The server is not started in SetUp, because
// tests choose their own limits through the arguments of start().
class ConnectionTest : public ::testing::Test
{
protected:
    // The defaults leave room for ordinary requests: 20 seconds, 64 MiB for one body and 256 MiB
    // for all bodies together. A test lowers the one limit it wants to reach.
    void start(std::uint64_t timeoutSeconds = 20, std::uint64_t bodyLimit = 67108864, bool logging = false,
               std::uint64_t bodiesMemory = 268435456)
    {
        web::ListenerConfiguration configuration;
        // A callback, not a number. With three threads handlers can run at the same time, hence
        // the mutex around the shared members.
        configuration.threadCount = [] { return 3u; };
        configuration.connectionTimeout = timeoutSeconds;
        configuration.connectionBufferMaxSize = bodyLimit;
        configuration.connectionLogging = logging;
        configuration.requestBodiesMaxMemory = bodiesMemory;
        server = std::make_unique<web::AsioServer>(log, configuration, nullptr, vqtest::realTime(), "TestServer");
        // The method list is part of the route: a DELETE on the same path finds no route and gets
        // 404.
        server->addRoute(
            "GET|POST|PUT", "/echo", {},
            [this](const web::HttpRequest& request, web::HttpRequestBodyView body, std::shared_ptr<web::IConnection>) {
                // The lock is held until the reply has been built, as the return expression reads
                // seen.body again.
                std::lock_guard lock(mutex);
                ++seen.calls;
                seen.nullBody = body.data == nullptr;
                seen.size = body.size;
                seen.body = std::string(body.text());
                // Reads the byte just behind the body, so the view's buffer has to be one byte
                // larger than its size. The null test comes first because a request without a body
                // has no buffer at all.
                seen.nulAfterBody = body.data != nullptr && body.data[body.size] == '\0';
                seen.request = request;
                return web::HttpReply(200, "echo:" + seen.body);
            });
        // The group in the pattern becomes the argument named ID. The reply joins path, argument
        // and peer address, so one comparison covers all three.
        server->addRoute("GET", "/items/(\\d+)", {"ID"},
                         [](const web::HttpRequest& request, web::HttpRequestBodyView,
                            std::shared_ptr<web::IConnection> connection) {
                             return web::HttpReply(200, request.path + "|" + request.arguments.at(0).second + "|" +
                                                            connection->remoteAddress());
                         });
        server->addRoute(
            "GET", "/status/(\\d+)", {"STATUS"},
            [](const web::HttpRequest& request, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
                // Builds the reply from the number in the path, which lets a test ask for a status
                // that the handler returns and does not throw.
                return web::HttpReply::stockReply(std::stoi(request.arguments.at(0).second));
            });
        // The table is a temporary that lives until the loop ends, so each handler copies its
        // function. A reference would dangle by the time a request arrives.
        for (const auto& [path, thrower] : throwers())
            server->addRoute("POST", path, {},
                             [thrower](const web::HttpRequest&, web::HttpRequestBodyView,
                                       std::shared_ptr<web::IConnection>) -> web::HttpReply {
                                 thrower();
                                 return web::HttpReply(200, "");
                             });
        server->addRoute("GET", "/later/(\\d+)", {"TIMEOUT_STATUS"},
                         [this](const web::HttpRequest& request, web::HttpRequestBodyView,
                                std::shared_ptr<web::IConnection> connection) {
                             const int status = std::stoi(request.arguments.at(0).second);
                             // The path with 0 keeps the server's own timeout status; another
                             // number replaces it. This happens before the connection is
                             // published, so a waiting test finds it already set.
                             if (status != 0)
                                 connection->setTimeoutStatus(status);
                             std::lock_guard lock(mutex);
                             // The shared pointer keeps the connection alive after the handler has
                             // returned, so that the test can answer later from its own thread.
                             pending = connection;
                             pendingReady.notify_all();
                             // Status 102 is not sent to the client. It tells the server that the
                             // answer will come through the connection.
                             return web::HttpReply(102, "");
                         });
        // The ASSERT macros return from this function when they fail, which is why it has to
        // return void.
        ASSERT_TRUE(server->start());
        // The system's choice is known only once the server listens, so the port is read after the
        // start.
        port = server->localPort();
        ASSERT_NE(port, 0);
    }

    // Pairs a path with the exception its handler throws. The expectations stand in another table,
    // in the test of handler statuses, and are matched by path. The int stands for an exception
    // that does not derive from std::exception, and the forged text carries a line break into the
    // log.
    static std::vector<std::pair<std::string, std::function<void()>>> throwers()
    {
        return {
            {"/throw/http404", [] { throw web::HttpError(404); }},
            {"/throw/closed", [] { throw web::HttpErrorIncidentIsClosed(Localization::EN_US); }},
            {"/throw/json", [] { throw utils::JsonParserError(0, "Unexpected end"); }},
            {"/throw/runtime", [] { throw std::runtime_error("boom"); }},
            {"/throw/badalloc", [] { throw std::bad_alloc(); }},
            {"/throw/sqllost", [] { throw FakeSqlError(true, false); }},
            {"/throw/sqltimeout", [] { throw FakeSqlError(false, true); }},
            {"/throw/sqldeadlock", [] { throw FakeSqlError(false, false); }},
            {"/throw/int", [] { throw 7; }},
            {"/throw/domain", [] { throw utils::DomainError(utils::ErrorCode::NotFound, "No such rule", "rule 9"); }},
            {"/throw/unavailable", [] { throw utils::DomainError(utils::ErrorCode::Unavailable, "Console away"); }},
            {"/throw/forged", [] { throw std::runtime_error("boom\r\n2024-01-01 Error forged line"); }},
        };
    }

    // Returns a copy made under the lock, so the test can examine it while server threads go on.
    Seen seenNow()
    {
        std::lock_guard lock(mutex);
        return seen;
    }

    // Waits up to 20 seconds and returns null if no handler came by, so callers test the result
    // first. It returns at once when a connection is still stored from an earlier request; a test
    // that wants the next one has to reset pending beforehand.
    std::shared_ptr<web::IConnection> waitForPending()
    {
        std::unique_lock lock(mutex);
        pendingReady.wait_for(lock, std::chrono::seconds(20), [this] { return pending != nullptr; });
        return pending;
    }

    // The first line that holds the fragment, or an empty text.
    std::string lineWith(const std::string& fragment)
    {
        for (const auto& [level, line] : log.lines())
            if (line.find(fragment) != std::string::npos)
                return line;
        return std::string();
    }

    // Compares the whole line and the level. Tests that know just the start of a line search the
    // log themselves.
    bool logged(int level, const std::string& text)
    {
        for (const auto& [l, line] : log.lines())
            if (l == level && line == text)
                return true;
        return false;
    }

    // Declared before the server, so it is destroyed after it.
    vqtest::RecordingReporter log{0};
    std::unique_ptr<web::AsioServer> server;
    std::uint16_t port = 0;
    std::mutex mutex;
    std::condition_variable pendingReady;
    Seen seen;
    std::shared_ptr<web::IConnection> pending;
};

TEST_F(ConnectionTest, GetWithoutBodyReachesItsHandlerWithANullView)
{
    start();
    // The request says HTTP/1.1 while the reply is expected as HTTP/1.0.
    const RawReply reply = roundTrip(port, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(reply.error, "");
    EXPECT_EQ(reply.statusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(reply.body(), "echo:");
    const Seen s = seenNow();
    EXPECT_EQ(s.calls, 1);
    EXPECT_TRUE(s.nullBody);
    EXPECT_EQ(s.size, 0u);
    EXPECT_EQ(s.request.method, "GET");
    EXPECT_EQ(s.request.uri, "/echo");
    EXPECT_EQ(s.request.headers, (std::vector<web::HttpRequest::NameValue>{{"Host", "x"}}));
}

TEST_F(ConnectionTest, PathIsDecodedBeforeMatchingAndArgumentsComeFromTheRoute)
{
    start();
    // %65 is "e" and %34 is "4", followed by a plain 2, so the path becomes /items/042. The route
    // would not match without decoding, and the argument stays text with its leading zero.
    const RawReply reply = roundTrip(port, "GET /it%65ms/0%342 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.status(), 200);
    EXPECT_EQ(reply.body(), "/items/042|042|127.0.0.1");
}

TEST_F(ConnectionTest, BodiesAreReadWhole)
{
    struct Case
    {
        const char* what;
        // Sent one after another, so the server has to put head and body together from several
        // reads.
        std::vector<std::string> pieces;
        std::string body;
    };
    // More than fits into the buffer for the head, so the rest has to be read straight into the
    // body.
    const std::string big(100000, 'b');
    // The third case splits the blank line itself, so its last byte arrives together with the
    // body. The fourth shows that field names ignore case and that a repeated length is accepted
    // when both agree. In the fifth the blanks and the tab around the 4 are stripped.
    const std::vector<Case> cases = {
        {"body with the head", {"POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"}, "hello"},
        {"body in later pieces",
         {"POST /echo HTTP/1.1\r\nContent-Length: 11\r\n\r\nhel", "lo wo", "rld"},
         "hello world"},
        {"head split too", {"POST /ec", "ho HTTP/1.1\r\nConte", "nt-Length: 3\r\n\r", "\nabc"}, "abc"},
        {"lower-case name, identical repeat",
         {"PUT /echo HTTP/1.1\r\ncontent-length: 2\r\nContent-Length: 2\r\n\r\nok"},
         "ok"},
        {"blanks around the digits", {"PUT /echo HTTP/1.1\r\nContent-Length:  4\t\r\n\r\nfour"}, "four"},
        {"larger than the head buffer", {"POST /echo HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", big}, big},
    };
    start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const RawReply reply = roundTrip(port, c.pieces);
        EXPECT_EQ(reply.status(), 200);
        EXPECT_EQ(reply.body(), "echo:" + c.body);
        // The server is shared by the cases, so seen holds the latest request. Reading it after
        // the reply has arrived ensures that it belongs to this case.
        const Seen s = seenNow();
        EXPECT_EQ(s.size, c.body.size());
        EXPECT_EQ(s.body, c.body);
        EXPECT_TRUE(s.nulAfterBody);
    }
}

TEST_F(ConnectionTest, RefusedRequestsGetAStockPageAndALogLine)
{
    struct Case
    {
        const char* what;
        std::string request;
        int status;
        int level;
        std::string line;
    };
    // The limit is 1000 bytes here. 2147483648 is one more than a signed 32-bit number holds, and
    // the logged size shows that it did not wrap. The last case sends more bytes than it
    // announced, so the surplus is refused and not taken as a second request.
    const std::vector<Case> cases = {
        {"bad head", "GET /echo http/1.1\r\n\r\n", 400, Debug,
         "Invalid request's header. Request GET '/echo' from 127.0.0.1"},
        {"bad escape", "GET /echo%4 HTTP/1.1\r\n\r\n", 400, Error,
         "Cannot decode URL during reading header. Request GET '/echo%4' from 127.0.0.1"},
        {"no route", "GET /nothing HTTP/1.1\r\n\r\n", 404, Debug,
         "Cannot find a handler. Request GET '/nothing' from 127.0.0.1"},
        {"no digits", "POST /echo HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400, Debug,
         "Incorrect body size in request. Request POST '/echo' from 127.0.0.1. Content-Length is not a decimal number"},
        {"beyond 32 bits", "POST /echo HTTP/1.1\r\nContent-Length: 2147483648\r\n\r\n", 400, Error,
         "Request size exceed limit. Size: 2147483648/1000. Request POST '/echo' from 127.0.0.1"},
        {"negative", "POST /echo HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, Debug,
         "Incorrect body size in request. Request POST '/echo' from 127.0.0.1. Content-Length is not a decimal number"},
        {"one over the limit", "POST /echo HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", 400, Error,
         "Request size exceed limit. Size: 1001/1000. Request POST '/echo' from 127.0.0.1"},
        {"pipelined second request", "POST /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nokGET / HTTP/1.1\r\n\r\n", 400,
         Debug, "Incorrect body size in request. Request POST '/echo' from 127.0.0.1"},
    };
    start(20, 1000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so a line from an earlier request cannot satisfy the check.
        log.clear();
        const RawReply reply = roundTrip(port, c.request);
        EXPECT_EQ(reply.status(), c.status);
        EXPECT_EQ(reply.body(), web::HttpReply::stockContent(c.status));
        EXPECT_EQ(reply.header("Content-Type"), "text/html");
        EXPECT_TRUE(logged(c.level, c.line)) << (log.lines().empty() ? "" : log.lines().back().second);
    }
    // None of the refused requests reached the handler, though most of them name its path.
    EXPECT_EQ(seenNow().calls, 0);

    // The limit itself is accepted.
    const RawReply atLimit =
        roundTrip(port, "POST /echo HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x'));
    EXPECT_EQ(atLimit.status(), 200);
}

TEST_F(ConnectionTest, BytesBehindAHeadWithoutLengthAreIgnored)
{
    start();
    const RawReply reply = roundTrip(port, "GET /echo HTTP/1.1\r\n\r\nGET /echo HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.status(), 200);
    // The search starts at offset 1 to pass over the status line of the first reply. Another match
    // would mean that the bytes behind the head had been answered.
    EXPECT_EQ(reply.bytes.find("HTTP/1.0", 1), std::string::npos) << "a second reply";
    const Seen s = seenNow();
    EXPECT_EQ(s.calls, 1);
    EXPECT_TRUE(s.nullBody);
}

TEST_F(ConnectionTest, HandlerStatusesAndExceptionsBecomeRepliesAndLogLines)
{
    struct Case
    {
        std::string path;
        int status;
        std::string body;
        int level;         // -1: no "HTTP error" line at all
        std::string line;  // the start of the line
    };
    // A 404 or 401 that a handler returns is not logged, but a thrown 404 is. A lost database
    // connection answers with the text "SqlError", a query timeout with 408 and no body, and a
    // deadlock with the ordinary 500 page. bad_alloc and the int share the line for unhandled
    // exceptions.
    const std::vector<Case> cases = {
        {"/status/404", 404, std::string(web::HttpReply::stockContent(404)), -1, ""},
        {"/status/401", 401, std::string(web::HttpReply::stockContent(401)), -1, ""},
        {"/status/400", 400, std::string(web::HttpReply::stockContent(400)), Error,
         "HTTP error 400. Request GET '/status/400' from 127.0.0.1"},
        {"/status/503", 503, std::string(web::HttpReply::stockContent(503)), Error,
         "HTTP error 503. Request GET '/status/503' from 127.0.0.1"},
        {"/throw/http404", 404, std::string(web::HttpReply::stockContent(404)), Error,
         "HTTP error 404. Request POST '/throw/http404' from 127.0.0.1. "},
        {"/throw/closed", 400, "", Debug, "HTTP error 400. HTTP error 400: {"},
        {"/throw/json", 400, std::string(web::HttpReply::stockContent(400)), Error, "HTTP error 400. JSON Parser: "},
        {"/throw/runtime", 500, std::string(web::HttpReply::stockContent(500)), Error,
         "HTTP error 500. Request POST '/throw/runtime' from 127.0.0.1. boom"},
        {"/throw/badalloc", 500, std::string(web::HttpReply::stockContent(500)), Debug,
         "Connection, unhandled exception /throw/badalloc {\"user\":\"u\",\"password\" : "
         "\"********\",\"otp\":\"********\"}"},
        {"/throw/sqllost", 500, "SqlError", Error,
         "HTTP error 500. Request POST '/throw/sqllost' from 127.0.0.1. server gone"},
        {"/throw/sqltimeout", 408, "", Error,
         "HTTP error 408. Request POST '/throw/sqltimeout' from 127.0.0.1. server gone"},
        {"/throw/sqldeadlock", 500, std::string(web::HttpReply::stockContent(500)), Error,
         "HTTP error 500. Request POST '/throw/sqldeadlock' from 127.0.0.1. server gone"},
        {"/throw/int", 500, std::string(web::HttpReply::stockContent(500)), Debug, "Connection, unhandled exception"},
        // A domain error: the status of its kind, at the level its kind deserves, its detail in the log only.
        {"/throw/domain", 404, std::string(web::HttpReply::stockContent(404)), Info,
         "HTTP error 404. Request POST '/throw/domain' from 127.0.0.1: No such rule (rule 9)"},
        {"/throw/unavailable", 503, std::string(web::HttpReply::stockContent(503)), Error,
         "HTTP error 503. Request POST '/throw/unavailable' from 127.0.0.1: Console away"},
    };
    start();
    // Two secrets in a JSON body, one with a blank before the colon. The expected line for
    // bad_alloc keeps that blank and shows both values masked.
    const std::string body = R"({"user":"u","password" : "hunter2","otp":"123456"})";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        log.clear();
        // The throwing routes take POST and the status routes GET, so the method follows from the
        // path.
        const bool post = c.path.rfind("/throw/", 0) == 0;
        const std::string request =
            post ? "POST " + c.path + " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body
                 : "GET " + c.path + " HTTP/1.1\r\n\r\n";
        const RawReply reply = roundTrip(port, request);
        EXPECT_EQ(reply.status(), c.status);
        // This error carries JSON with a localized message, so parts of it are looked up and the
        // empty body in the table is not used.
        if (c.path == "/throw/closed")
        {
            EXPECT_EQ(reply.header("Content-Type"), "application/json");
            EXPECT_NE(reply.body().find(R"("message")"), std::string::npos) << reply.body();
            EXPECT_NE(reply.body().find("This action isn't supported for a closed incident"), std::string::npos)
                << reply.body();
            EXPECT_NE(reply.body().find(R"("description")"), std::string::npos) << reply.body();
        }
        else
        {
            EXPECT_EQ(reply.body(), c.body);
        }
        int httpErrorLines = 0;
        // Level -1 expects no line at all, so it counts as found from the start; the counter below
        // then has to stay 0.
        bool found = c.level < 0;
        for (const auto& [level, line] : log.lines())
        {
            if (line.find("HTTP error") != std::string::npos || line.find("unhandled exception") != std::string::npos)
                ++httpErrorLines;
            // Compares the start only, since a line may go on with details such as an excerpt of
            // the body.
            if (c.level >= 0 && level == c.level && line.rfind(c.line, 0) == 0)
                found = true;
            // Checked on every line at every level, not just on the expected one: the secrets must
            // not show up anywhere in the log.
            EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
            EXPECT_EQ(line.find("123456"), std::string::npos) << line;
        }
        EXPECT_TRUE(found);
        // Exactly one line for each failure, so an error that is reported twice also fails the
        // test.
        EXPECT_EQ(httpErrorLines, c.level < 0 ? 0 : 1);
    }
    log.clear();
    // Sent without a body. The timeout reply states a length of 0 and closes the connection, so
    // the client does not wait for more.
    const RawReply timeout = roundTrip(port, "POST /throw/sqltimeout HTTP/1.1\r\n\r\n");
    EXPECT_EQ(timeout.header("Connection"), "close");
    EXPECT_EQ(timeout.header("Content-Length"), "0");
}

TEST_F(ConnectionTest, ALaterAnswerIsSentOnceFromAnyThread)
{
    start();
    // The client needs a thread of its own, because roundTrip blocks until the answer comes and
    // this test gives that answer itself.
    std::thread client([&] {
        const RawReply reply = roundTrip(port, "GET /later/0 HTTP/1.1\r\n\r\n");
        EXPECT_EQ(reply.status(), 201);
        EXPECT_EQ(reply.body(), "first");
    });
    auto connection = waitForPending();
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->isReplied());
    std::thread other([connection] { connection->reply(web::HttpReply(201, "first")); });
    // Joining before the second reply fixes the order: "first" has been handed over, so the 202
    // has to be dropped. Without the join either answer could win.
    other.join();
    connection->reply(web::HttpReply(202, "second"));
    EXPECT_TRUE(connection->isReplied());
    client.join();
}

// An asynchronous result the way the request pool hands one over.
class KeptBodyReply : public web::IAsyncReply
{
public:
    explicit KeptBodyReply(std::string body) : m_body(std::move(body)) {}
    // Answers from the argument and not from m_body. The text "async:kept" therefore proves that
    // replyAsync fetched the body through getBody and passed it on, as the request itself had
    // none.
    web::HttpReply getReply(web::HttpRequestBodyView body) override
    {
        if (body.text() == "throw")
            throw web::HttpError(409);
        return web::HttpReply(200, "async:" + std::string(body.text()));
    }
    // The view points into m_body, so it is valid only as long as this object lives. c_str() keeps
    // a zero byte behind the last character.
    web::HttpRequestBodyView getBody() const override { return {m_body.c_str(), m_body.size()}; }

private:
    std::string m_body;
};

TEST_F(ConnectionTest, ReplyAsyncRunsTheProducerUnderTheSameGuards)
{
    start();
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"kept", 200, "async:kept"}, {"throw", 409, std::string(web::HttpReply::stockContent(409))}};
    for (const auto& [kept, status, body] : cases)
    {
        {
            // Drops the connection of the previous round; otherwise waitForPending would return
            // that one at once. The extra braces release the lock before the handler needs it.
            std::lock_guard lock(mutex);
            pending.reset();
        }
        // Status and body are structured bindings, so they are copied in by name: before C++20 a
        // lambda could not capture them directly.
        std::thread client([&, status = status, body = body] {
            const RawReply reply = roundTrip(port, "GET /later/0 HTTP/1.1\r\n\r\n");
            EXPECT_EQ(reply.status(), status);
            EXPECT_EQ(reply.body(), body);
        });
        auto connection = waitForPending();
        ASSERT_NE(connection, nullptr);
        // Lives until the client has been joined, so the producer outlasts the reply it makes. The
        // kept text "throw" makes it throw, which has to end as an ordinary 409 reply.
        KeptBodyReply async(kept);
        connection->replyAsync(async);
        client.join();
    }
}

TEST_F(ConnectionTest, TheDeadlineAnswersWithTheTimeoutStatus)
{
    struct Case
    {
        const char* what;
        std::string request;
        int status;
        // Set for the client that sent nothing at all; that is the one case with a log line of its
        // own.
        bool expiredWithoutData;
    };
    // The deadline covers each stage: before the first byte, within the head, and while a handler
    // is busy. In the last case the status was chosen through setTimeoutStatus, so 504 replaces
    // 408.
    const std::vector<Case> cases = {
        {"nothing sent", "", 408, true},
        {"head never ends", "GET /echo HTTP/1.1\r\nHost:", 408, false},
        {"handler never answers", "GET /later/0 HTTP/1.1\r\n\r\n", 408, false},
        {"handler chose the status", "GET /later/504 HTTP/1.1\r\n\r\n", 504, false},
    };
    start(1);
    log.clear();
    // All at once, so that the test waits for one deadline only.
    std::vector<RawReply> replies(cases.size());
    std::vector<std::thread> clients;
    // The vector already has its full size, so each thread writes to its own element and nothing
    // is moved. The results are read after all threads have been joined.
    for (std::size_t i = 0; i < cases.size(); ++i)
        clients.emplace_back([&, i] { replies[i] = roundTrip(port, std::vector<std::string>{cases[i].request}); });
    for (auto& client : clients)
        client.join();
    int expiredLines = 0;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(replies[i].status(), cases[i].status);
        EXPECT_EQ(replies[i].header("Connection"), "close");
        EXPECT_EQ(replies[i].header("Content-Length"), "0");
        EXPECT_EQ(replies[i].body(), "");
        expiredLines += cases[i].expiredWithoutData ? 1 : 0;
    }
    int loggedExpired = 0;
    // The method and the target are still empty for this client, which explains the two blanks and
    // the empty quotes in the line.
    for (const auto& [level, line] : log.lines())
        if (level == Debug && line == "Connection expired without reading any data. Request  '' from 127.0.0.1")
            ++loggedExpired;
    EXPECT_EQ(loggedExpired, expiredLines);
    // A late answer after the deadline reply is dropped.
    auto connection = waitForPending();
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->isReplied());
    connection->reply(web::HttpReply(200, "late"));
}

TEST_F(ConnectionTest, BodyCutShortGetsNoReply)
{
    start();
    log.clear();
    // Ends the sending side after 3 of 10 bytes but keeps reading, so the client would notice a
    // reply if one came. The number 2 in the log line is Asio's code for end of file.
    const RawReply reply = httptest::sendAndHalfClose(port, "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    EXPECT_EQ(reply.error, "");
    EXPECT_EQ(reply.bytes, "");
    EXPECT_TRUE(logged(Debug, "Failed to read the message body. Expected body size is 10. Received 3. "
                              "Request POST '/echo' from 127.0.0.1. End of file (2)"))
        << (log.lines().empty() ? "" : log.lines().back().second);
    EXPECT_EQ(seenNow().calls, 0);
}

TEST_F(ConnectionTest, ConnectionLoggingAndTrafficCounters)
{
    start(20, 67108864, true);
    // The counters are shared by the whole process, so earlier tests have already raised them. The
    // test compares differences, and with at least, not with equality.
    const auto receivedBefore = web::HttpTrafficCounters::receivedBodyBytes.load();
    const auto sentBefore = web::HttpTrafficCounters::sentReplyBytes.load();
    const RawReply reply = roundTrip(port, "POST /echo HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd");
    EXPECT_EQ(reply.status(), 200);
    EXPECT_TRUE(logged(Debug, "Connection. Request POST '/echo' from 127.0.0.1"));
    EXPECT_GE(web::HttpTrafficCounters::receivedBodyBytes.load() - receivedBefore, 4u);
    // Measured against the whole reply as received, head included, and not just its body.
    EXPECT_GE(web::HttpTrafficCounters::sentReplyBytes.load() - sentBefore, reply.bytes.size());
}

TEST_F(ConnectionTest, EveryReadOfAHeadIsTracedWhenTheHttpGroupIsEnabled)
{
    // A local object, so the global sink pointer must be set back before this test returns.
    platform::RecordingTraceSink sink;
    platform::ITraceSink* previous = platform::setTraceSink(&sink);
    platform::registerTraceProvider();
    // Switches tracing on for one keyword bit, before the server starts. The call with zeros
    // further down switches it off again.
    platform::traceEnableCallback(nullptr, 1, 0, 0x800000000000ULL, 0, nullptr, nullptr);
    start();
    // The head comes in two pieces and may need two reads. The network can also join them, so the
    // number of events is left open and just an empty list is refused.
    const RawReply reply = roundTrip(port, std::vector<std::string>{"GET /echo HTTP/1.1\r\n", "\r\n"});
    // Tracing is ended and the old sink restored before the first ASSERT. A failure below returns
    // from the test at once and would otherwise leave the global pointer on a destroyed object.
    platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
    platform::unregisterTraceProvider();
    platform::setTraceSink(previous);

    EXPECT_EQ(reply.status(), 200);
    const auto events = sink.events();
    ASSERT_FALSE(events.empty());
    for (const auto& event : events)
    {
        EXPECT_EQ(event.descriptor.id, 1045);
        EXPECT_EQ(event.descriptor.task, 872);
        EXPECT_EQ(event.descriptor.keyword, 0x800000000000ULL);
        // Has to be an ASSERT, because the next lines index the three fields.
        ASSERT_EQ(event.fields.size(), 3u);
        EXPECT_EQ(std::get<std::string>(event.fields[0]), "GET");
        EXPECT_EQ(std::get<std::string>(event.fields[1]), "/echo");
        EXPECT_EQ(std::get<std::string>(event.fields[2]), "127.0.0.1");
    }
}

TEST_F(ConnectionTest, HostileHeadsAndFramingAreRefused)
{
    struct Case
    {
        const char* what;
        std::string request;
        int status;
        std::string line;  // the start of the Debug line
    };
    // Each request ends at the byte that breaks the limit, so the reply is not lost to a reset for unread data.
    const std::string longLine = "GET /echo?" + std::string(8183, 'a');  // 8193 bytes, one past the line limit
    // The request line with its line end takes 20 bytes and the field name with its blank 3, so 23
    // + 65514 = 65537, one more than 64 KiB.
    const std::string longHead = "GET /echo HTTP/1.1\r\nX: " + std::string(65514, 'v');  // 65537 bytes
    // A hundred complete fields are still within the limit; the single byte added after the loop
    // starts one too many.
    std::string manyHeaders = "GET /echo HTTP/1.1\r\n";
    for (int i = 0; i < 100; ++i)
        manyHeaders += "X-" + std::to_string(i) + ": v\r\n";
    manyHeaders += "X";  // the first byte of the 101st
    // Each framing case leaves doubt about where the body ends, so it is refused and not
    // interpreted. The twenty digits stand for a plain 2 and are refused for their number alone. A
    // transfer coding is refused even beside a valid length. In the last case the log shows the
    // target as it was sent, still encoded.
    const std::vector<Case> cases = {
        {"request line too long", longLine, 414, "Request line too long. Request GET '/echo?aaa"},
        {"head too large", longHead, 431, "Request header fields too large. Request GET '/echo' from 127.0.0.1"},
        {"too many headers", manyHeaders, 431, "Request header fields too large. Request GET '/echo' from 127.0.0.1"},
        {"version digits beyond any version", "GET /echo HTTP/99999999999.1\r\n\r\n", 400,
         "Invalid request's header. Request GET '/echo' from 127.0.0.1"},
        {"sign before the digits", "POST /echo HTTP/1.1\r\nContent-Length: +2\r\n\r\nok", 400,
         "Incorrect body size in request. Request POST '/echo' from 127.0.0.1. Content-Length is not a decimal number"},
        {"letters after the digits", "POST /echo HTTP/1.1\r\nContent-Length: 2abc\r\n\r\nok", 400,
         "Incorrect body size in request. Request POST '/echo' from 127.0.0.1. Content-Length is not a decimal number"},
        {"a list of lengths", "POST /echo HTTP/1.1\r\nContent-Length: 2, 2\r\n\r\nok", 400,
         "Incorrect body size in request. Request POST '/echo' from 127.0.0.1. Content-Length is not a decimal number"},
        {"two different lengths", "POST /echo HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 3\r\n\r\nok", 400,
         "Incorrect body size in request. Request POST '/echo' from 127.0.0.1. Content-Length fields differ"},
        {"twenty digits", "POST /echo HTTP/1.1\r\nContent-Length: 00000000000000000002\r\n\r\nok", 400,
         "Incorrect body size in request. Request POST '/echo' from 127.0.0.1. Content-Length is too long"},
        {"chunked body", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 501,
         "Transfer-Encoding is not supported. Request POST '/echo' from 127.0.0.1"},
        {"any transfer coding, with a length too",
         "POST /echo HTTP/1.1\r\nContent-Length: 2\r\ntransfer-encoding: identity\r\n\r\nok", 501,
         "Transfer-Encoding is not supported. Request POST '/echo' from 127.0.0.1"},
        {"line break decoded from the target", "GET /items/1%0D%0AForged HTTP/1.1\r\n\r\n", 400,
         "Control character in the request path. Request GET '/items/1%0D%0AForged' from 127.0.0.1"},
    };
    start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        const RawReply reply = roundTrip(port, c.request);
        EXPECT_EQ(reply.status(), c.status);
        EXPECT_EQ(reply.body(), web::HttpReply::stockContent(c.status));
        bool found = false;
        // Compares the start only, because the long target is cut in the log.
        for (const auto& [level, line] : log.lines())
            found = found || (level == Debug && line.rfind(c.line, 0) == 0);
        EXPECT_TRUE(found) << (log.lines().empty() ? "" : log.lines().back().second);
    }
    // The server still serves an ordinary request after the refused ones. Together with the count
    // of 1 below, this shows that none of them reached the handler.
    EXPECT_EQ(roundTrip(port, "GET /echo HTTP/1.1\r\n\r\n").statusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(roundTrip(port, longLine).statusLine(), "HTTP/1.0 414 URI Too Long");
    EXPECT_EQ(roundTrip(port, manyHeaders).statusLine(), "HTTP/1.0 431 Request Header Fields Too Large");
    EXPECT_EQ(seenNow().calls, 1);
}

TEST_F(ConnectionTest, HeadsThatFollowTheRfcAreServed)
{
    start();
    // A client that writes no blank after the colon, tabs around and inside values, and a folded line.
    const RawReply reply =
        roundTrip(port, "POST /echo HTTP/1.1\r\nHost:x\r\nX-Tab:\ta\tb\t\r\nX-Fold: one\r\n\t two\r\n"
                        "Content-Length:3\r\n\r\nabc");
    EXPECT_EQ(reply.status(), 200);
    EXPECT_EQ(reply.body(), "echo:abc");
    const Seen s = seenNow();
    // Blanks and tabs around a value are stripped, while the tab inside X-Tab stays. The folded
    // line is joined with a single blank: line end, tab and blank between "one" and "two" become
    // one space. The order of the fields is kept.
    EXPECT_EQ(s.request.headers,
              (std::vector<web::HttpRequest::NameValue>{
                  {"Host", "x"}, {"X-Tab", "a\tb"}, {"X-Fold", "one two"}, {"Content-Length", "3"}}));

    // A known path with a method its route does not take is no route at all: 404, as for any unknown path.
    EXPECT_EQ(roundTrip(port, "DELETE /echo HTTP/1.1\r\n\r\n").status(), 404);
}

TEST_F(ConnectionTest, LogLinesShowRequestDataEscapedCutAndMasked)
{
    start();
    // Checks that an entry is one physical line of limited length. Failures are reported with
    // EXPECT, so the test goes on.
    const auto clean = [](const std::string& line) {
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_LT(line.size(), 1600u) << line;
    };

    // A long target: one short line.
    roundTrip(port, "GET /nothing/" + std::string(5000, 'x') + " HTTP/1.1\r\n\r\n");
    const std::string longLine = lineWith("Cannot find a handler");
    clean(longLine);
    // The cut is marked by dots and a number that starts with 4. The whole target has 9 + 5000 =
    // 5009 characters, so the number is not the total length.
    EXPECT_NE(longLine.find("xxx...(4"), std::string::npos) << longLine;

    // Credentials in the query string stay out of the log.
    log.clear();
    roundTrip(port, "GET /nothing?user=u&access_token=abc123&Password=p4ss HTTP/1.1\r\n\r\n");
    // The names match regardless of case and keep their spelling. The mask has eight characters
    // whatever the value's length, here six and four, so it does not give the length away. The
    // user name is left readable.
    EXPECT_EQ(
        lineWith("Cannot find a handler"),
        "Cannot find a handler. Request GET '/nothing?user=u&access_token=********&Password=********' from 127.0.0.1");

    // A JSON body the handler cannot read: an excerpt, escaped, with its credentials masked.
    log.clear();
    // The password stands at the start, where the excerpt will show it. The line breaks between
    // the members could split the entry, and the padding forces a cut.
    const std::string body = "{\"password\": \"hunter2\",\r\n\"forged\": \"2024-01-01 Error x\",\r\n\"pad\": \"" +
                             std::string(10000, 'p') + "\"}";
    const RawReply json = roundTrip(
        port, "POST /throw/json HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(json.status(), 400);
    const std::string jsonLine = lineWith("JSON Parser");
    clean(jsonLine);
    EXPECT_EQ(jsonLine.find("hunter2"), std::string::npos) << jsonLine;
    // In this raw literal \r\n are four visible characters: the log has to contain the escapes,
    // not the line break.
    EXPECT_NE(jsonLine.find(R"({"password": "********",\r\n"forged")"), std::string::npos) << jsonLine;
    // The full size is reported although just an excerpt is shown.
    EXPECT_NE(jsonLine.find("(body of " + std::to_string(body.size()) + " bytes)"), std::string::npos) << jsonLine;

    // The same for the unhandled-exception line, and for an exception whose text tries to start a line.
    for (const std::string path : {"/throw/badalloc", "/throw/forged"})
    {
        SCOPED_TRACE(path);
        log.clear();
        roundTrip(port,
                  "POST " + path + " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        // Without a line the loop below would check nothing and pass.
        ASSERT_FALSE(log.lines().empty());
        for (const auto& [level, line] : log.lines())
        {
            clean(line);
            EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        }
    }
    // The log was cleared at the start of each round, so it holds the lines of the last path,
    // /throw/forged. The order of the two paths matters for this check.
    EXPECT_NE(lineWith("boom\\r\\n2024-01-01 Error forged line"), "");
}

TEST_F(ConnectionTest, BodyMemoryFollowsTheDataThatArrives)
{
    // Rss of the whole process, in bytes.
    const auto residentBytes = [] {
        // Linux lists the figure as "VmRSS:" followed by a number and "kB". The first 6 characters
        // are skipped, stoull passes over the blanks and stops before the unit, and the factor
        // 1024 turns it into bytes. Without such a line the result is 0.
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stoull(line.substr(6)) * 1024;
        return 0ull;
    };
    // 32 MiB, used as the body limit too, so that the announcement is just accepted. Four clients
    // together announce 128 MiB.
    constexpr std::uint64_t announced = 32 * 1024 * 1024;
    start(20, announced);
    const auto before = residentBytes();

    // Clients that announce large bodies and send a few bytes make the server hold a few kilobytes each.
    boost::asio::io_context io;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> clients;
    for (int i = 0; i < 4; ++i)
    {
        auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
        socket->connect({boost::asio::ip::make_address("127.0.0.1"), port});
        // The text is a temporary that lives until the end of the statement. That is enough,
        // because this write returns after all bytes have been handed over.
        boost::asio::write(*socket, boost::asio::buffer("PUT /echo HTTP/1.1\r\nContent-Length: " +
                                                        std::to_string(announced) + "\r\n\r\n0123456789"));
        clients.push_back(std::move(socket));
    }
    // One deadline for both waits in this test, so together they take 20 seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls because the server reads on its own threads and gives the test no signal. The loop
    // ends at the deadline too, so the comparison after it decides.
    while (server->requestBodiesMemory() < 4 * 8192 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // 8 KiB are held for each client that has sent ten bytes of its body, so the memory follows
    // the data and not the announced length.
    EXPECT_EQ(server->requestBodiesMemory(), 4 * 8192u);
    EXPECT_LT(residentBytes() - std::min(before, residentBytes()), 16u * 1024 * 1024);

    // Destroying the sockets closes them. The server has to notice that the bodies will not be
    // completed and give their memory back.
    clients.clear();
    while (server->requestBodiesMemory() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server->requestBodiesMemory(), 0u);
}

TEST_F(ConnectionTest, BodiesPastTheListenersMemoryLimitAre503)
{
    // 36 KiB for all bodies: the first client below holds 32 KiB, any further body needs 8 KiB more.
    start(20, 67108864, false, 36 * 1024);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket holder(io);
    holder.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    // Announces a million bytes but sends 10000, so the body stays unfinished and keeps its memory
    // as long as the socket is open.
    boost::asio::write(
        holder, boost::asio::buffer("PUT /echo HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n" + std::string(10000, 'h')));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The second client must not come before this point, or there would still be room for its
    // body.
    while (server->requestBodiesMemory() < 32768 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server->requestBodiesMemory(), 32768u);

    log.clear();
    // 36864 - 32768 leaves 4096 bytes, less than the 8192 that a further body needs, so even 100
    // bytes are refused. No body byte is sent, so the decision rests on the head alone.
    const RawReply refused = roundTrip(port, "PUT /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n");
    EXPECT_EQ(refused.status(), 503);
    EXPECT_EQ(refused.body(), web::HttpReply::stockContent(503));
    EXPECT_NE(lineWith("Request bodies hold 32768 of 36864 bytes; a body is refused (0 more since the last report)"),
              "");
    // A request without a body needs no room.
    EXPECT_EQ(roundTrip(port, "GET /echo HTTP/1.1\r\n\r\n").status(), 200);

    // Ends the unfinished body. Its memory has to be back before the next request, which would
    // otherwise be refused like the one above.
    holder.close();
    while (server->requestBodiesMemory() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server->requestBodiesMemory(), 0u);
    const RawReply served = roundTrip(port, "PUT /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ(served.status(), 200);
    // The GET and the last PUT. Neither the refused request nor the unfinished one got to the
    // handler.
    EXPECT_EQ(seenNow().calls, 2);

    // A whole body belongs to its handler: one that answers later holds no room for bodies to come.
    std::thread client([&] { roundTrip(port, "GET /later/0 HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"); });
    // By now the handler has received its five bytes and returned without an answer, which is the
    // moment at which the count is checked.
    auto waiting = waitForPending();
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(server->requestBodiesMemory(), 0u);
    // Releases the client, which would otherwise wait for the deadline before it could be joined.
    waiting->reply(web::HttpReply(200, "done"));
    client.join();
}

TEST_F(ConnectionTest, TheSocketIsClosedAfterTheLastWriteWhileAHandlerStillHoldsTheConnection)
{
    // A short deadline, because the second half of the test waits for it to pass.
    start(2);
    // Counted after the start, so the server's own descriptors are included. Client and server
    // share this process, and both ends of a connection appear in the count.
    const std::size_t idle = httptest::openDescriptors();
    // The server closes its socket on another thread shortly after the client has its reply, so
    // the count is polled. The final count is returned even when the wait fails, which puts the
    // real number into the failure message.
    const auto waitForDescriptors = [](std::size_t wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (httptest::openDescriptors() > wanted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return httptest::openDescriptors();
    };

    // A late answer from another thread.
    RawReply late;
    std::thread client([&] { late = roundTrip(port, "GET /later/0 HTTP/1.1\r\n\r\n"); });
    // This pointer and pending both keep the connection object alive. If the count of descriptors
    // falls all the same, the socket was closed after the write and not by the destructor.
    auto kept = waitForPending();
    ASSERT_NE(kept, nullptr);
    kept->reply(web::HttpReply(200, "late"));
    client.join();
    EXPECT_EQ(late.body(), "late");
    EXPECT_EQ(waitForDescriptors(idle), idle) << "the server's socket is still open";
    // Without an open socket there is no peer to ask, and the call has to answer with a text and
    // not throw.
    EXPECT_EQ(kept->remoteAddress(), "unknown");

    // The deadline's answer to a handler that never answers.
    {
        std::lock_guard lock(mutex);
        // Both references to the first connection are dropped, here and just below, so that
        // waitForPending can return the second one only.
        pending.reset();
    }
    kept.reset();
    // Runs on this thread, since nobody is meant to answer: the call returns when the deadline has
    // replied. The handler has stored its connection by then.
    const RawReply expired = roundTrip(port, "GET /later/0 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(expired.status(), 408);
    kept = waitForPending();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(waitForDescriptors(idle), idle) << "the server's socket is still open";
    // An answer after the socket has been closed. The client already has its 408, so there is
    // nobody left to receive it.
    kept->reply(web::HttpReply(200, "too late"));
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <vector>

#include "HttpsPeer.h"
#include "TelemetryTestConfig.h"
#include "cloud/telemetry/TQServerConnection.h"
#include "cloud/telemetry/TelemetryTrustStore.h"
#include "common/utils/TextConversion.h"
#include "support/FloodingPeer.h"
#include "support/LocalTlsFiles.h"
#include "support/TempDir.h"

namespace
{

constexpr std::int64_t kTenSeconds = 100'000'000;
const char* kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

telemetry::ServerConnectionSettings settingsFor(const vqtest::HttpsPeer& peer, std::int64_t timeout = kTenSeconds)
{
    return {"localhost", peer.port(), utils::toWide(peer.trustFolder().string()), timeout};
}

struct Exchange
{
    bool initialized = false;
    bool sent = false;
    bool read = false;
    telemetry::TQServerReply reply;
};

Exchange exchange(vqtest::TelemetryTestConfig& config, telemetry::ServerConnectionSettings settings,
                  const std::string& body, const std::string& verb = "PUT",
                  const std::u16string& path = u"/com.korvan.apps.business.x",
                  telemetry::TelemetryTrustStore* roots = nullptr)
{
    Exchange result;
    telemetry::TQServerConnection connection(config.log, settings, config.configuration.get(), roots);
    result.initialized = connection.initialize(config.log, settings.host, settings.host);
    if (!result.initialized)
        return result;
    auto stream = connection.requestStream();
    *stream << body;
    stream->flush();
    result.sent = connection.send(verb, path);
    if (result.sent)
        result.read = connection.readReply(result.reply);
    return result;
}

TEST(TQServerConnectionTest, SendsOneRequestAndReadsTheReply)
{
    vqtest::TelemetryTestConfig config;
    vqtest::HttpsPeer peer({{"HTTP/1.1 500 Internal Server Error\r\nX-A: 1\r\nX-B:  2\r\nX-C :3\r\n"
                             "Content-Length: 5\r\n\r\nabc"}});
    const auto result = exchange(config, settingsFor(peer), "{\"a\": 1}", "Put", u"/com.korvan.apps.business.x y");
    ASSERT_TRUE(result.initialized);
    ASSERT_TRUE(result.sent);
    ASSERT_TRUE(result.read);
    EXPECT_EQ(result.reply.status, 500);
    ASSERT_EQ(result.reply.headers.size(), 3u);  // "X-C :3" has no blank after its colon
    EXPECT_EQ(result.reply.headers[0], (std::pair<std::string, std::string>{"X-A", "1"}));
    EXPECT_EQ(result.reply.headers[1], (std::pair<std::string, std::string>{"X-B", "2"}));
    // The announced length is replaced by what arrived.
    EXPECT_EQ(result.reply.content, "abc");
    EXPECT_EQ(*result.reply.findHeader("content-length"), "3");

    const std::string request = peer.request(0);
    EXPECT_EQ(request.rfind("PUT /com.korvan.apps.business.x%20y HTTP/1.0\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Content-Length: 8\r\n"), std::string::npos);
    EXPECT_NE(request.find("Host: localhost:" + std::to_string(peer.port())), std::string::npos);
    EXPECT_EQ(vqtest::requestBody(request), "{\"a\": 1}");
}

TEST(TQServerConnectionTest, BodiesOfAnySizeArriveWhole)
{
    vqtest::TelemetryTestConfig config;
    vqtest::HttpsPeer peer({{kOk}});
    std::string large(65'536 * 2 + 17, 'x');
    for (std::size_t i = 0; i < large.size(); i += 1000)
        large[i] = static_cast<char>('a' + (i / 1000) % 26);
    const std::string bodies[] = {"", std::string(65'536, 'q'), large};
    std::size_t index = 0;
    for (const auto& body : bodies)
    {
        SCOPED_TRACE(body.size());
        const auto result = exchange(config, settingsFor(peer), body);
        ASSERT_TRUE(result.read);
        EXPECT_EQ(result.reply.status, 200);
        const std::string request = peer.request(index++);
        EXPECT_NE(request.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
        EXPECT_EQ(vqtest::requestBody(request), body);
    }
}

TEST(TQServerConnectionTest, StatusLinesThatAreRefused)
{
    const char* refused[] = {
        "HTTP/1.1 200 \r\n\r\n",
        "HTTP/2 200 OK\r\n\r\n",
        "HTTP/1.1 200 OK\n\n",
        "garbage\r\n\r\n",
    };
    for (const char* raw : refused)
    {
        SCOPED_TRACE(raw);
        vqtest::TelemetryTestConfig config;
        vqtest::HttpsPeer peer({{raw}});
        const auto result = exchange(config, settingsFor(peer, 20'000'000), "x");
        ASSERT_TRUE(result.sent);
        EXPECT_FALSE(result.read);
        EXPECT_TRUE(config.log.contains(
            "Error while sending request to server at \"localhost:" + std::to_string(peer.port()) + "\""));
    }
    vqtest::TelemetryTestConfig config;
    vqtest::HttpsPeer peer({{"HTTP/1.1 200 \r\n\r\n"}});
    exchange(config, settingsFor(peer), "x");
    EXPECT_TRUE(config.log.contains("Invalid http status returned by the server (20)"));
}

TEST(TQServerConnectionTest, AReplyWithoutFieldsOrEndIsReadUntilTheTimeout)
{
    vqtest::TelemetryTestConfig config;
    vqtest::HttpsPeer bare({{"HTTP/1.0 204 No Content\r\n\r\n"}});
    auto result = exchange(config, settingsFor(bare), "x");
    ASSERT_TRUE(result.read);
    EXPECT_EQ(result.reply.status, 204);
    EXPECT_EQ(*result.reply.findHeader("Content-Length"), "0");

    // The server keeps the connection open after some body bytes: the body read ends at the timeout.
    vqtest::HttpsPeer holding({{"HTTP/1.1 200 OK\r\nServer: test\r\n\r\npart", true}});
    result = exchange(config, settingsFor(holding, 3'000'000), "x");
    ASSERT_TRUE(result.read);
    EXPECT_EQ(result.reply.content, "part");
}

// Header lines are read in one pass, as the pattern "([a-zA-Z0-9-]+) *: +(.+)\r" always read them: the
// standard library's regular expressions, given the same lines, are the reference.
TEST(TQServerConnectionTest, HeaderLinesAreReadAsThePatternReadsThem)
{
    const std::vector<std::string> lines = {
        "X-A: 1",        "X-Blank:   ",
        "X_U: 2",        "X-Tab:\t3",
        "X-Colon: a: b", "X-Empty:",
        "X-One: ",       "Name  :  v ",
        ": nameless",    "X-CR: a\rb",
        "-: dash",       "X-Two:  two",
        "Bad Name: x",   "X-Long: " + std::string(300, ' ') + "v",
    };
    std::string raw = "HTTP/1.1 200 OK\r\n";
    for (const auto& line : lines)
        raw += line + "\r\n";
    raw += "\r\n";

    const std::regex pattern("([a-zA-Z0-9-]+) *: +(.+)\r");
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& line : lines)
    {
        std::smatch match;
        const std::string text = line + "\r";
        if (std::regex_match(text, match, pattern))
            expected.emplace_back(match[1].str(), match[2].str());
    }
    expected.emplace_back("Content-Length", "0");  // what the reader adds for the empty body

    vqtest::TelemetryTestConfig config;
    vqtest::HttpsPeer peer({{raw}});
    const auto result = exchange(config, settingsFor(peer), "x");
    ASSERT_TRUE(result.read);
    EXPECT_EQ(result.reply.headers, expected);
    EXPECT_GE(expected.size(), 8u);
}

// The server's reply is bounded by settings: a status line, a header block or a body that never ends is
// refused with its error, and the server gets to send little more than the limits and what the kernel
// buffers, not its flood.
TEST(TQServerConnectionTest, FloodingRepliesAreRefusedBeforeTheyAreHeld)
{
    vqtest::TempDir dir("vq-telemetry-flood");
    vqtest::LocalTlsFiles tls(dir.path());
    std::filesystem::create_directories(dir.path() / "trust");
    std::filesystem::copy_file(tls.ca(), dir.path() / "trust" / "ca.pem");
    struct Case
    {
        const char* name;
        std::string prefix;
        std::string filler;
        const char* error;
    };
    const Case cases[] = {
        {"a status line that never ends", "HTTP/1.1 200 ", std::string(65536, 'r'),
         "Http reply header block is larger than the limit (22)"},
        {"a header block that never ends", "HTTP/1.1 200 OK\r\n", vqtest::FloodingPeer::headerLine(),
         "Http reply header block is larger than the limit (22)"},
        {"a body that ends with the connection", "HTTP/1.1 200 OK\r\n\r\n", std::string(65536, 'b'),
         "Http reply body is larger than the limit (23)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vqtest::TelemetryTestConfig config(
            "[Common]\nTelemetryReplyHeadMaxSize=4096\nTelemetryReplyBodyMaxSize=65536\n");
        vqtest::FloodingPeer flood(c.prefix, c.filler, &tls);
        const telemetry::ServerConnectionSettings settings{"localhost", flood.port(),
                                                           utils::toWide((dir.path() / "trust").string()), kTenSeconds};
        const auto result = exchange(config, settings, "x");
        ASSERT_TRUE(result.sent);
        EXPECT_FALSE(result.read);
        EXPECT_TRUE(config.log.contains(c.error));
        EXPECT_LT(flood.sentOnLastConnection(), vqtest::FloodingPeer::kHeldBound);
    }

    // Within the limits the same kind of reply is read whole.
    vqtest::TelemetryTestConfig config("[Common]\nTelemetryReplyBodyMaxSize=65536\n");
    vqtest::FloodingPeer exact("HTTP/1.1 200 OK\r\n\r\n", std::string(65536, 'b'), &tls, 19 + 65536);
    const telemetry::ServerConnectionSettings settings{"localhost", exact.port(),
                                                       utils::toWide((dir.path() / "trust").string()), kTenSeconds};
    const auto result = exchange(config, settings, "x");
    ASSERT_TRUE(result.read);
    EXPECT_EQ(result.reply.content, std::string(65536, 'b'));
}

TEST(TQServerConnectionTest, RefusesBadSettingsAndUntrustedServers)
{
    vqtest::TelemetryTestConfig config;
    for (const telemetry::ServerConnectionSettings& settings :
         {telemetry::ServerConnectionSettings{"", 443, u"", kTenSeconds},
          telemetry::ServerConnectionSettings{"localhost", 0, u"", kTenSeconds}})
    {
        telemetry::TQServerConnection connection(config.log, settings, config.configuration.get());
        EXPECT_FALSE(connection.initialize(config.log, settings.host, settings.host));
    }
    EXPECT_TRUE(config.log.contains("Server configuration is improper, check the config file. "
                                    "Empty server address or missing port (10)"));

    // Nothing is sent before the peer's verification is in place.
    vqtest::HttpsPeer early({{kOk}});
    telemetry::TQServerConnection uninitialized(config.log, settingsFor(early), config.configuration.get());
    EXPECT_FALSE(uninitialized.send("PUT", u"/x"));
    EXPECT_EQ(early.requestCount(), 0u);

    // A certificate that chains to nothing we trust fails the handshake.
    vqtest::HttpsPeer peer({{kOk}});
    auto untrusted = settingsFor(peer);
    untrusted.certificatePath.clear();
    const auto result = exchange(config, untrusted, "x");
    ASSERT_TRUE(result.initialized);
    EXPECT_FALSE(result.sent);

    // The name must match as well.
    auto wrongName = settingsFor(peer);
    wrongName.host = "127.0.0.1";
    EXPECT_FALSE(exchange(config, wrongName, "x").sent);
}

// Connections that share the roots read them once, and again when a file of the folder comes or goes: a root put
// in place is trusted from the next exchange on, and one taken away no longer.
TEST(TQServerConnectionTest, SharedRootsFollowTheFilesOfTheirFolder)
{
    vqtest::TelemetryTestConfig config;
    vqtest::HttpsPeer first({{kOk}});
    vqtest::HttpsPeer second({{kOk}});
    const std::filesystem::path folder = config.dir() / "roots";
    std::filesystem::create_directories(folder);
    telemetry::TelemetryTrustStore roots(folder.string());
    const auto sent = [&](const vqtest::HttpsPeer& peer) {
        auto settings = settingsFor(peer);
        settings.certificatePath = utils::toWide(folder.string());
        return exchange(config, settings, "x", "PUT", u"/com.korvan.apps.business.x", &roots).sent;
    };
    const auto put = [&](const vqtest::HttpsPeer& peer, const char* name) {
        std::filesystem::copy_file(peer.trustFolder() / "server.pem", folder / name);
    };

    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool firstTrusted;
        bool secondTrusted;
    };
    const std::vector<Step> steps = {
        {"an empty folder", [] {}, false, false},
        {"the first peer's root added", [&] { put(first, "first.pem"); }, true, false},
        {"nothing changed", [] {}, true, false},
        {"the second peer's root added", [&] { put(second, "second.pem"); }, true, true},
        {"the first peer's root removed", [&] { std::filesystem::remove(folder / "first.pem"); }, false, true},
        {"the folder gone", [&] { std::filesystem::remove_all(folder); }, false, false},
        {"the folder back with the first peer's root",
         [&] {
             std::filesystem::create_directories(folder);
             put(first, "first.pem");
         },
         true, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(sent(first), step.firstTrusted);
        EXPECT_EQ(sent(second), step.secondTrusted);
    }

    // While nothing changes, every connection gets the same store.
    X509_STORE* one = roots.acquire(config.log);
    X509_STORE* other = roots.acquire(config.log);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one, other);
    X509_STORE_free(one);
    X509_STORE_free(other);
}

TEST(TQServerConnectionTest, MethodFlags)
{
    EXPECT_EQ(telemetry::TQServerConnection::methodFlag("Put"), 0x400u);
    EXPECT_EQ(telemetry::TQServerConnection::methodFlag("PUT"), 0x400u);
    EXPECT_EQ(telemetry::TQServerConnection::methodFlag("post"), 0x200u);
    EXPECT_EQ(telemetry::TQServerConnection::methodFlag("GET"), 0x100u);
    EXPECT_EQ(telemetry::TQServerConnection::methodFlag("delete"), 0x8000u);
    EXPECT_EQ(telemetry::TQServerConnection::methodFlag("PATCH"), 0x1000000u);

    vqtest::TelemetryTestConfig config;
    vqtest::HttpsPeer peer({{kOk}});
    ASSERT_TRUE(exchange(config, settingsFor(peer), "x", "PATCH").read);
    EXPECT_EQ(peer.request(0).rfind("POST ", 0), 0u);
}

}  // namespace

/*
 * Runs the HTTP exchange of the reputation client against scripted local peers and checks its
 * result codes, its log lines and the bytes on the wire. A fixture installs a recording log as the
 * transport's shared state before each test and takes it out afterwards; some tests swap that log
 * or add a configuration in between. The tests go from single replies through failed connections
 * and proxy routing to limits on the reply's size. Peers get their script up front, so cases have
 * to run in the order in which the script lists them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cloud/reputation/CloudTransport.h"
#include "cloud/reputation/VexornSettings.h"
#include "common/config/ConfigurationManager.h"
#include "common/http/HttpRequestBuilder.h"
#include "common/http/PeerProcess.h"
#include "support/FloodingPeer.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

using vqtest::jsonText;
using vqtest::PeerProcess;

constexpr std::int64_t kDeadline = 50'000'000;

// One step of a peer's script. Closing after the send matters: it is what marks the end of a body
// that comes without Content-Length.
std::string transportEntry(const std::string& send)
{
    return "{\"read\": \"request\", \"send\": " + jsonText(send) + ", \"after\": \"close\"}";
}

// The transport's state outlives a single call, so each test starts from reset settings, the
// recording log and no configuration. The members exist before the constructor's body runs, so log
// can be handed out there.
class CloudTransportTest : public ::testing::Test
{
protected:
    CloudTransportTest()
    {
        cloudutils::vexornResetSettings();
        cloudutils::setTransportState(log, nullptr);
    }
    // Runs before the members are destroyed, so the transport lets go of log while it still
    // exists.
    ~CloudTransportTest() override { cloudutils::resetTransportState(); }

    // The result points into request and reply, so neither may be resized between this call and
    // the exchange. replyLength goes in as the buffer's capacity and comes back, on success, as
    // the number of body bytes copied.
    http::HttpRequestParameters parameters(std::uint16_t port)
    {
        http::HttpRequestParameters p;
        p.host = "127.0.0.1";
        p.port = port;
        p.path = "/";
        p.body = reinterpret_cast<const std::uint8_t*>(request.data());
        p.bodySize = static_cast<std::uint32_t>(request.size());
        p.replyBuffer = reply.data();
        p.replyLength = static_cast<std::uint32_t>(reply.size());
        return p;
    }

    vqtest::RecordingReporter log;
    // The explicit length keeps the zero byte and what follows it: 4 raw bytes plus 6 letters make
    // 10. Without it the string would stop after two bytes.
    std::string request = std::string("\x01\x02\x00\xFFpacket", 10);
    // Eight bytes, so a body of nine is the smallest that does not fit.
    std::vector<std::uint8_t> reply = std::vector<std::uint8_t>(8, 0);
};

TEST_F(CloudTransportTest, RepliesAndTheirCodes)
{
    struct Case
    {
        const char* name;
        std::string response;
        int code;
        std::string copied;
    };
    // Code 8 stands for a status other than 200, 6 for a status line that cannot be read, and 1
    // for a body larger than the buffer. The size check holds with and without an announced
    // length: 9 bytes against 8 give 1 either way.
    const std::vector<Case> cases = {
        {"surplus bytes are ignored", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 0, "abc"},
        {"exactly the announced body", "HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n12345678", 0, "12345678"},
        {"status other than 200", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", 8, ""},
        {"a body up to the close", "HTTP/1.0 200 OK\r\n\r\nbody", 0, "body"},
        {"a body up to the close past the buffer", "HTTP/1.0 200 OK\r\n\r\n123456789", 1, ""},
        {"a status line that is none", "HTTP/1.0 abc\r\nContent-Length: 0\r\n\r\n", 6, ""},
        {"larger than the buffer", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n123456789", 1, ""},
    };
    std::string script = "[";
    for (const auto& c : cases)
        script += (script.size() > 1 ? "," : "") + transportEntry(c.response);
    PeerProcess server(script + "]");

    for (const auto& c : cases)
    {
        // Bytes from an earlier case would otherwise break the check that a failure leaves the
        // buffer untouched.
        std::fill(reply.begin(), reply.end(), 0);
        log.clear();
        auto p = parameters(server.port());
        EXPECT_EQ(cloudutils::exchangeOverHttp(p, kDeadline), c.code) << c.name;
        if (c.code == 0)
        {
            EXPECT_EQ(p.replyLength, c.copied.size()) << c.name;
            EXPECT_EQ(std::string(reply.begin(), reply.begin() + c.copied.size()), c.copied) << c.name;
        }
        else
        {
            EXPECT_EQ(reply, std::vector<std::uint8_t>(8, 0)) << c.name;
            EXPECT_TRUE(log.contains("Error while receiving Repunet data. Direct host: \"127.0.0.1\", Direct port: " +
                                     std::to_string(server.port()) +
                                     ", Proxy host: \"\", Proxy port: 0. Error code: " + std::to_string(c.code)))
                << c.name;
        }
    }
    EXPECT_EQ(log.lines().size(), 1u);  // the last case alone
    const auto records = server.records();
    ASSERT_EQ(records.size(), cases.size());
    // The whole ten-byte body, zero byte included, has to follow the blank line.
    EXPECT_EQ(records[0].bytes, "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                    "\r\nContent-Length: 10\r\nConnection: Keep-Alive\r\n\r\n" + request);
}

TEST_F(CloudTransportTest, ConnectionFailuresAndTheHook)
{
    const std::uint16_t deadPort = vqtest::unusedPort();
    auto p = parameters(deadPort);
    EXPECT_EQ(cloudutils::exchangeOverHttp(p, kDeadline), 3);
    ASSERT_EQ(log.lines().size(), 1u);
    // The socket's error follows the line.
    EXPECT_EQ(
        log.lines()[0].second.rfind(
            "Error while receiving Repunet data. Direct host: \"127.0.0.1\", Direct port: " + std::to_string(deadPort) +
                ", Proxy host: \"\", Proxy port: 0. Error "
                "code: 3. ",
            0),
        0u);

    // A port of 0 means 3128.
    log.clear();
    p = parameters(0);
    // Names under .invalid never resolve, so this fails without reaching any host; what counts is
    // the port in the log.
    p.host = "host.invalid";
    EXPECT_EQ(cloudutils::exchangeOverHttp(p, kDeadline), 3);
    EXPECT_TRUE(log.contains("Direct port: 3128"));

    // The hook answers 5000 for every failure and leaves the length alone.
    std::size_t length = 77;
    EXPECT_EQ(cloudutils::sendCloudRequest("127.0.0.1", deadPort, reinterpret_cast<const std::uint8_t*>(request.data()),
                                           request.size(), reply.data(), reply.size(), &length, 5),
              5000);

    // With a sink that drops everything the codes stay and nothing is written.
    cloudutils::setTransportState(DummyIReporting::instance(), nullptr);
    log.clear();
    p = parameters(deadPort);
    EXPECT_EQ(cloudutils::exchangeOverHttp(p, kDeadline), 3);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CloudTransportTest, HookCopiesTheReplyAndItsLength)
{
    PeerProcess server("[" + transportEntry("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nwxyz") + "]");
    std::size_t length = 0;
    EXPECT_EQ(cloudutils::sendCloudRequest("127.0.0.1", server.port(),
                                           reinterpret_cast<const std::uint8_t*>(request.data()), request.size(),
                                           reply.data(), reply.size(), &length, 5),
              0);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(reply.begin(), reply.begin() + 4), "wxyz");
}

TEST_F(CloudTransportTest, ProxyFormOfTheRequest)
{
    // One entry answers both exchanges of this test, the one passed on by the proxy and the direct
    // one.
    PeerProcess server("[" + transportEntry("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok") + "]");
    const std::uint16_t deadPort = vqtest::unusedPort();
    {
        PeerProcess proxy("[{}]", nullptr, true);
        auto p = parameters(server.port());
        p.proxy.enabled = true;
        p.proxy.address = "127.0.0.1";
        p.proxy.port = proxy.port();
        EXPECT_EQ(cloudutils::exchangeOverHttp(p, kDeadline), 0);
        ASSERT_EQ(proxy.records().size(), 1u);
        const std::string authority = "127.0.0.1:" + std::to_string(server.port());
        // A proxy needs the absolute URL to know where to send the request. This record ends at
        // the blank line: it holds the head of the request, not its ten body bytes.
        EXPECT_EQ(proxy.records()[0].bytes, "POST http://" + authority + "/ HTTP/1.1\r\nHost: " + authority +
                                                "\r\nContent-Length: 10\r\nConnection: Keep-Alive\r\n"
                                                "Proxy-Connection: Keep-Alive\r\n\r\n");
    }
    // A proxy that cannot be reached, with the direct route allowed: the origin form goes to the host.
    auto p = parameters(server.port());
    p.proxy.enabled = true;
    p.proxy.address = "127.0.0.1";
    p.proxy.port = deadPort;
    p.proxy.useDirectConnectionIfServerNotAvailable = true;
    EXPECT_EQ(cloudutils::exchangeOverHttp(p, kDeadline), 0);
    const auto records = server.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].bytes.rfind("POST / HTTP/1.1\r\n", 0), 0u);
}

// A peer's reply is bounded before it is held: a header block that never ends, or a body of 300 MB
// announced, is refused with its error, and the peer gets to send little more than the limit and what the
// kernel buffers in between, not the flood it has ready.
TEST_F(CloudTransportTest, FloodsAreRefusedBeforeTheyAreHeld)
{
    struct Case
    {
        const char* name;
        std::string prefix;
        std::string filler;
        int code;
        int transportCode;
    };
    // 300 times 1,048,576 bytes are the 314572800 announced. Both floods end with transport status
    // 20007, and the outer code alone tells an endless head from an oversized body.
    const Case cases[] = {
        {"a header block that never ends", "HTTP/1.0 200 OK\r\n", vqtest::FloodingPeer::headerLine(),
         cloudutils::TransportBadReply, 20007},
        {"a body of 300 MB", "HTTP/1.0 200 OK\r\nContent-Length: 314572800\r\n\r\n", std::string(65536, 'b'),
         cloudutils::TransportBodyTooLarge, 20007},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vqtest::FloodingPeer peer(c.prefix, c.filler);
        log.clear();
        auto p = parameters(peer.port());
        EXPECT_EQ(cloudutils::exchangeOverHttp(p, kDeadline), c.code);
        EXPECT_TRUE(log.contains("Error code: " + std::to_string(c.code) +
                                 ". Transport status: " + std::to_string(c.transportCode)));
        EXPECT_LT(peer.sentOnLastConnection(), vqtest::FloodingPeer::kHeldBound);
        EXPECT_EQ(reply, std::vector<std::uint8_t>(8, 0));
    }
}

// The limits are settings: a reply within the reply buffer but past them is refused, one at them is taken.
TEST_F(CloudTransportTest, ReplyLimitsComeFromTheSettings)
{
    vqtest::TempDir dir("vq-repunet-limits");
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // manager reads it.
    std::ofstream(dir.path() / "VqServer.ini") << "[RepunetConnection]\nReplyHeadMaxSize=1024\nReplyBodyMaxSize=4096\n";
    utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                              utils::ConfigurationManager::Role::Server);
    cloudutils::setTransportState(log, &configuration);
    // Far larger than the body limit, so the 4097-byte reply can only be refused because of the
    // setting. The resize has to come before parameters() takes the buffer's address.
    reply.assign(65536, 0);

    // The 2000 padding bytes alone exceed the 1024 allowed for the head, while the two-byte body
    // is well within its limit.
    const std::string bigHead =
        "HTTP/1.0 200 OK\r\nX-Pad: " + std::string(2000, 'h') + "\r\nContent-Length: 2\r\n\r\nok";
    struct Case
    {
        const char* name;
        std::string response;
        int code;
    };
    const Case cases[] = {
        {"body at the limit", "HTTP/1.0 200 OK\r\nContent-Length: 4096\r\n\r\n" + std::string(4096, 'x'), 0},
        {"body past the limit", "HTTP/1.0 200 OK\r\nContent-Length: 4097\r\n\r\n" + std::string(4097, 'x'),
         cloudutils::TransportBodyTooLarge},
        {"header block past the limit", bigHead, cloudutils::TransportBadReply},
    };
    std::string script = "[";
    for (const auto& c : cases)
        script += (script.size() > 1 ? "," : "") + transportEntry(c.response);
    PeerProcess server(script + "]");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto p = parameters(server.port());
        EXPECT_EQ(cloudutils::exchangeOverHttp(p, kDeadline), c.code);
    }
    // configuration dies with this test body, before the fixture's destructor runs, so the
    // transport has to drop its pointer here. This also brings the default limits back for the
    // last exchange.
    cloudutils::setTransportState(log, nullptr);

    // Without those settings the same header block is taken.
    PeerProcess plain("[" + transportEntry(bigHead) + "]");
    auto p = parameters(plain.port());
    EXPECT_EQ(cloudutils::exchangeOverHttp(p, kDeadline), 0);
    EXPECT_EQ(std::string(reply.begin(), reply.begin() + 2), "ok");
}

}  // namespace

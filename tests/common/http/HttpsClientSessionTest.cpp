#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/system/system_error.hpp>

#include "PeerProcess.h"
#include "common/http/HttpConnectionErrCategory.h"
#include "common/http/HttpsClientSession.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

using boost::system::error_code;
using vqtest::jsonText;
using vqtest::PeerProcess;

const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Reply: yes\r\n\r\nhello";

std::string sessionEntry(const std::string& send, const std::string& after = "close",
                         const std::string& read = "request")
{
    return "{\"read\": \"" + read + "\", \"send\": " + jsonText(send) + ", \"after\": \"" + after + "\"}";
}

class HttpsClientSessionTest : public ::testing::Test
{
protected:
    vqtest::TempDir dir{"vq-https-client"};
    vqtest::LocalTlsFiles tls{dir.path()};
    vqtest::RecordingReporter log;
};

TEST_F(HttpsClientSessionTest, ExchangeWithAServerThatKeepsTheConnectionOpen)
{
    PeerProcess server("[" + sessionEntry(kOkReply, "hold") + "]", &tls);
    http::HttpsClientSession client(log, "localhost", server.port(), tls.ca());
    client.contentType = http::HttpsClientSession::JsonContent;
    client.connect();
    std::optional<std::string> body = std::string("{\"a\":1}");
    client.sendRequest(http::Method::Post, "/api/v1?x=1", body);
    EXPECT_FALSE(body.has_value());

    const auto start = std::chrono::steady_clock::now();
    auto& reply = client.getReply();
    // Complete at its last body byte, not when the server closes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(reply.statusCode(), 200);
    EXPECT_EQ(reply.body, "hello");
    EXPECT_EQ(reply.header("x-reply"), "yes");
    client.close();

    const auto records = server.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, "POST /api/v1?x=1 HTTP/1.1\r\nConnection: close\r\nContent-Length: 7\r\n"
                                "Content-Type: application/json\r\nHost: localhost:" +
                                    std::to_string(server.port()) + "\r\n\r\n{\"a\":1}");
    EXPECT_EQ(records[0].serverName, "localhost");
}

TEST_F(HttpsClientSessionTest, BodyFieldsFollowWhatIsGiven)
{
    PeerProcess server("[" + sessionEntry(kOkReply) + "]", &tls);
    for (const bool emptyBody : {false, true})
    {
        http::HttpsClientSession client(log, "127.0.0.1", server.port(), tls.ca());
        error_code error;
        client.establishConnection(error);
        ASSERT_FALSE(error) << error.message();
        if (emptyBody)
        {
            std::optional<std::string> body = std::string();
            client.sendRequest(http::Method::Put, "/x", error, body);
        }
        else
        {
            client.sendRequest(http::Method::Get, "/x", error);
        }
        ASSERT_FALSE(error) << error.message();
        client.readReply(error);
        EXPECT_FALSE(error) << error.message();
    }
    const auto records = server.records();
    ASSERT_EQ(records.size(), 2u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    EXPECT_EQ(records[0].bytes, "GET /x HTTP/1.1\r\nConnection: close\r\n" + host + "\r\n");
    EXPECT_EQ(records[1].bytes, "PUT /x HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n" + host + "\r\n");
    // An address literal sends no server name; its certificate is still checked (it names 127.0.0.1).
    EXPECT_EQ(records[0].serverName, "-");
}

TEST_F(HttpsClientSessionTest, AnUntrustedOrMisnamedServerIsRefused)
{
    PeerProcess server("[" + sessionEntry(kOkReply) + "]", &tls);
    {
        http::HttpsClientSession client(log, "localhost", server.port());  // system roots only
        try
        {
            client.connect();
            FAIL() << "connected to an untrusted server";
        }
        catch (const boost::system::system_error& e)
        {
            EXPECT_NE(std::string(e.what()).find("connect"), std::string::npos);
        }
        EXPECT_TRUE(log.contains("Preverification of certificate"));
    }
    {
        // Trusted chain, but the certificate names another host.
        PeerProcess elsewhere("[" + sessionEntry(kOkReply) + "]", &tls, false, true);
        http::HttpsClientSession client(log, "localhost", elsewhere.port(), tls.ca());
        error_code error;
        client.establishConnection(error);
        EXPECT_TRUE(error);
        EXPECT_TRUE(log.contains("does not match any of Alternative Names"));
    }
    // The directory form of the certificate path works too, and so does a DER file.
    {
        http::HttpsClientSession client(log, "localhost", server.port(), dir.path().string());
        error_code error;
        client.establishConnection(error);
        EXPECT_FALSE(error) << error.message();
    }
    const std::string der = (dir.path() / "ca.der").string();
    ASSERT_EQ(std::system(("openssl x509 -in '" + tls.ca() + "' -outform DER -out '" + der + "'").c_str()), 0);
    http::HttpsClientSession client(log, "localhost", server.port(), der);
    error_code error;
    client.establishConnection(error);
    EXPECT_FALSE(error) << error.message();
}

TEST_F(HttpsClientSessionTest, ReplyEndingWithTheConnection)
{
    const std::string openEnded = "HTTP/1.0 200 OK\r\n\r\nbody until close";
    PeerProcess server("[" + sessionEntry(openEnded, "close") + "," + sessionEntry(openEnded, "abrupt") + "," +
                           sessionEntry("SSH-2.0-OpenSSH_9.2\r\n\r\n") + "]",
                       &tls);
    {
        // Closed with the TLS closing alert: end of file, which getReply raises.
        http::HttpsClientSession client(log, "localhost", server.port(), tls.ca());
        client.connect();
        error_code error;
        client.sendRequest(http::Method::Get, "/", error);
        EXPECT_THROW(client.getReply(), boost::system::system_error);
        EXPECT_EQ(client.reply().body, "body until close");
    }
    {
        // Closed without the alert: accepted.
        http::HttpsClientSession client(log, "localhost", server.port(), tls.ca());
        client.connect();
        error_code error;
        client.sendRequest(http::Method::Get, "/", error);
        EXPECT_NO_THROW(client.getReply());
        EXPECT_EQ(client.reply().body, "body until close");
    }
    {
        http::HttpsClientSession client(log, "localhost", server.port(), tls.ca());
        client.connect();
        error_code error;
        client.sendRequest(http::Method::Get, "/", error);
        client.readReply(error);
        EXPECT_EQ(error, boost::system::errc::make_error_code(boost::system::errc::bad_message));
    }
}

TEST_F(HttpsClientSessionTest, DeadlinesBoundASilentServerAndTheClose)
{
    PeerProcess silentHandshake("[{\"handshake\": false}]", &tls);
    {
        http::HttpsClientSession client(log, "localhost", silentHandshake.port(), tls.ca());
        client.setStepDeadline(utils::Ticks(3'000'000));  // 0.3 s
        const auto start = std::chrono::steady_clock::now();
        error_code error;
        client.establishConnection(error);
        EXPECT_TRUE(error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }

    PeerProcess sleeper("[" + sessionEntry(kOkReply, "sleep") + "]", &tls);
    http::HttpsClientSession client(log, "localhost", sleeper.port(), tls.ca());
    client.connect();
    error_code error;
    client.sendRequest(http::Method::Get, "/", error);
    client.getReply();
    const auto start = std::chrono::steady_clock::now();
    client.close();  // the peer never answers the closing alert
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(400));
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(HttpsClientSessionTest, TunnelThroughAProxy)
{
    PeerProcess server("[" + sessionEntry(kOkReply) + "]", &tls);
    PeerProcess proxy(
        "[{\"status\": \"200 Connection established\", \"extra\": \"Via: test\\r\\nContent-Length: 0\\r\\n\"}]",
        nullptr, true);
    http::HttpsClientSession client(log, "localhost", server.port(), tls.ca());
    http::ProxySettings settings;
    settings.enabled = true;
    settings.address = "127.0.0.1";
    settings.port = proxy.port();
    settings.user = "proxyuser";
    settings.password = "s3cret";
    client.setProxyConfiguration(settings);
    client.connect();
    error_code error;
    client.sendRequest(http::Method::Get, "/through", error);
    EXPECT_EQ(client.getReply().body, "hello");

    const auto tunnel = proxy.records();
    ASSERT_EQ(tunnel.size(), 1u);
    const std::string authority = "localhost:" + std::to_string(server.port());
    EXPECT_EQ(tunnel[0].bytes, "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                                   "\r\nProxy-Authorization: Basic cHJveHl1c2VyOnMzY3JldA==\r\n\r\n");
    const auto requests = server.records();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].serverName, "localhost");
}

TEST_F(HttpsClientSessionTest, ProxyRefusalsAndFallback)
{
    PeerProcess server("[" + sessionEntry(kOkReply) + "]", &tls);
    for (const char* status : {"407 Proxy Authentication Required", "204 No Content"})
    {
        PeerProcess proxy(std::string("[{\"status\": \"") + status + "\", \"extra\": \"Content-Length: 0\\r\\n\"}]",
                          nullptr, true);
        http::HttpsClientSession client(log, "localhost", server.port(), tls.ca());
        http::ProxySettings settings;
        settings.enabled = true;
        settings.address = "127.0.0.1";
        settings.port = proxy.port();
        client.setProxyConfiguration(settings);
        error_code error;
        client.establishConnection(error);
        EXPECT_EQ(error, boost::system::errc::make_error_code(boost::system::errc::bad_message)) << status;
        // The field is sent even without credentials.
        ASSERT_EQ(proxy.records().size(), 1u);
        EXPECT_NE(proxy.records()[0].bytes.find("Proxy-Authorization: Basic Og==\r\n"), std::string::npos);
    }
    EXPECT_TRUE(server.records().empty());  // no handshake reached the server

    const std::uint16_t deadPort = vqtest::unusedPort();
    for (const bool fallback : {false, true})
    {
        http::HttpsClientSession client(log, "localhost", server.port(), tls.ca());
        http::ProxySettings settings;
        settings.enabled = true;
        settings.address = "127.0.0.1";
        settings.port = deadPort;
        settings.useDirectConnectionIfServerNotAvailable = fallback;
        client.setProxyConfiguration(settings);
        error_code error;
        client.establishConnection(error);
        EXPECT_EQ(static_cast<bool>(error), !fallback) << error.message();
    }
}

TEST_F(HttpsClientSessionTest, ProxyRecordsThatCannotBeUsed)
{
    http::HttpsClientSession client(log, "localhost", 443);
    http::ProxySettings settings;
    settings.enabled = true;
    settings.port = 3128;
    try
    {
        client.setProxyConfiguration(settings);
        FAIL() << "an empty address was accepted";
    }
    catch (const boost::system::system_error& e)
    {
        EXPECT_EQ(e.code().value(), 12);
        EXPECT_EQ(e.code().message(), "Empty proxy address or missing proxy port");
        EXPECT_NE(std::string(e.what()).find("setProxyConfiguration"), std::string::npos);
    }
    settings.address = "proxy";
    settings.port = 0;
    EXPECT_THROW(client.setProxyConfiguration(settings), boost::system::system_error);

    EXPECT_STREQ(http::httpConnectionErrCategory().name(), "Korvan Sentivar Connection");
    EXPECT_EQ(http::httpConnectionErrCategory().message(99), "");
    EXPECT_EQ(http::httpConnectionErrCategory().message(20), "Invalid http status returned by the server");
}

TEST_F(HttpsClientSessionTest, DisabledProxyAfterAnEnabledOneLeavesItInPlace)
{
    PeerProcess server("[" + sessionEntry(kOkReply) + "]", &tls);
    PeerProcess proxy("[{\"status\": \"407 Proxy Authentication Required\"}]", nullptr, true);
    http::HttpsClientSession client(log, "localhost", server.port(), tls.ca());
    http::ProxySettings settings;
    settings.enabled = true;
    settings.address = "127.0.0.1";
    settings.port = proxy.port();
    client.setProxyConfiguration(settings);
    client.setProxyConfiguration(http::ProxySettings{});
    error_code error;
    client.establishConnection(error);
    EXPECT_TRUE(error);
    EXPECT_EQ(proxy.records().size(), 1u);
}

}  // namespace

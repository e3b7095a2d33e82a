/*
 * Drives the blob client through the storage and wrapper layers and judges it by what reaches the
 * wire and what comes back. The first test runs against a small HTTP server on the loopback
 * interface, whose thread plays a fixed script while the test makes its calls in the same order;
 * afterwards the recorded request heads are checked. The second needs an emulator and its
 * settings, and is skipped without them: it stores and reads a blob over TLS, then puts a server
 * with a different certificate on the same port and expects the connection to fail.
 */
#include "events/ingestion/AzureBlobClient.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AzuriteTestSupport.h"
#include "common/utils/SystemTimeSource.h"
#include "events/ingestion/AzureBlobStorageException.h"
#include "events/ingestion/AzureContainerWrapper.h"
#include "events/ingestion/EventsBundleDataAzureStorage.h"
#include "support/FreePort.h"
#include "support/LocalTlsFiles.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::AzureBlobClient;

namespace azure_blob_client_test
{

// A blob service that answers each request with the next reply of its script, on kept connections; an
// empty reply closes the connection without answering. Records the requests' heads.
class ScriptedBlobService
{
public:
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. The socket is
    // listening before the thread starts, so a client may connect as soon as the constructor
    // returns: its connection waits in the queue until serve() accepts it. A failed call throws
    // while there is no thread yet to be joined.
    explicit ScriptedBlobService(std::vector<std::string> replies) : m_replies(std::move(replies))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting the listener down wakes a thread that waits in accept, and serve() returns. A
    // thread waiting in recv is not woken by this: it goes on when the client closes its end, so
    // while the script is unfinished the client has to be destroyed before the service.
    ~ScriptedBlobService()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    std::uint16_t port() const { return m_port; }
    std::vector<std::string> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void serve()
    {
        // Counts across connections: after a reconnect the script goes on where it stopped instead
        // of starting again.
        std::size_t next = 0;
        while (next < m_replies.size())
        {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            std::string buffer;
            while (next < m_replies.size())
            {
                // When the client has closed the connection between requests no reply is used up;
                // the next one goes to the next connection.
                const std::size_t end = readHead(connection, buffer);
                if (end == std::string::npos)
                    break;
                const std::string head = buffer.substr(0, end);
                buffer.erase(0, end + 4);
                std::size_t bodyLength = 0;
                // 16 is the length of the searched text with its space, so "Content-Length: 5"
                // gives 5. Without the header the body counts as empty. The body has to be taken
                // off the buffer, or its bytes would be read as the start of the next request's
                // head.
                if (const auto at = head.find("Content-Length: "); at != std::string::npos)
                    bodyLength = std::stoul(head.substr(at + 16));
                while (buffer.size() < bodyLength && readMore(connection, buffer))
                {
                }
                buffer.erase(0, std::min(bodyLength, buffer.size()));
                {
                    // The head is recorded before the reply goes out, so a test whose call has
                    // returned finds its request in the list.
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(head);
                }
                // An empty reply still uses up its place in the script, and its request stays
                // recorded; the client's second attempt then gets the following reply.
                const std::string& reply = m_replies[next++];
                if (reply.empty())
                    break;
                ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(connection);
        }
    }

    static bool readMore(int connection, std::string& buffer)
    {
        char chunk[4096];
        const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    static std::size_t readHead(int connection, std::string& buffer)
    {
        for (;;)
        {
            if (const auto end = buffer.find("\r\n\r\n"); end != std::string::npos)
                return end;
            if (!readMore(connection, buffer))
                return std::string::npos;
        }
    }

    std::vector<std::string> m_replies;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

// Headers passed in must each end with their own \r\n, as Content-Length is appended directly
// behind them. The length tells the client where the body ends, which it needs because the
// connection stays open.
std::string reply(const std::string& statusLine, const std::string& headers, const std::string& body)
{
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

events::AzureBlobStorageConfig settingsFor(std::uint16_t port)
{
    events::AzureBlobStorageConfig settings;
    settings.accountName = "acct";
    settings.accountKey = "a2V5LWJ5dGVz";
    settings.containerName = "bundles";
    settings.blobEndpoint = "http://127.0.0.1:" + std::to_string(port) + "/acct";
    settings.useHttps = false;
    settings.maxConcurrency = 1;
    return settings;
}

// The service's refusals reach the caller as the exception its status selects, with the service's
// code name and message; a reply that is no listing ends a listing quietly; a kept connection that the
// service closed is replaced once.
TEST(AzureBlobClientTest, ServiceRepliesBecomeOutcomesAndExceptions)
{
    const std::string created = reply("201 Created", "", "");
    // One reply per request, in the order of the calls below: creating the container, save,
    // rename, list, and two for load, whose first attempt gets no answer.
    ScriptedBlobService service({
        created,
        reply("503 Server Busy", "x-ms-error-code: ServerBusy\r\n",
              "<?xml version=\"1.0\"?><Error><Code>ServerBusy</Code><Message>Come back later</Message></Error>"),
        reply("500 Internal Server Error", "", ""),
        reply("200 OK", "Content-Type: application/xml\r\n", "not a listing"),
        "",  // the kept connection is closed under the client
        reply("200 OK", "", "restored"),
    });
    vqtest::RecordingReporter reporter;
    utils::SystemTimeSource time;
    const auto settings = settingsFor(service.port());
    // Constructing the wrapper already sends the request that creates the container and takes the
    // first reply.
    events::EventsBundleDataAzureStorage storage(
        reporter, std::make_unique<events::AzureContainerWrapper>(settings, reporter, time), time);

    try
    {
        storage.save("bytes", "UnprocessedEvents", u"pc?17/a#b.pbd");
        FAIL() << "saved";
    }
    catch (const events::AzureBlobStorageServerBusyException& e)
    {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "AzureContainerWrapper::save code:503 code_name:ServerBusy message:Come back later"))
            << e.what();
    }
    try
    {
        storage.rename(u"pc/a.pbd", "UnprocessedEvents", "EventsBackup");
        FAIL() << "renamed";
    }
    catch (const events::AzureBlobStorageBlobNotFoundException&)
    {
        FAIL() << "a 500 is no missing blob";
    }
    catch (const events::AzureBlobStorageException& e)
    {
        EXPECT_TRUE(std::string(e.what()).starts_with("AzureContainerWrapper::rename code:500 code_name: message:"))
            << e.what();
    }
    EXPECT_TRUE(storage.list("UnprocessedEvents").empty());
    EXPECT_EQ(storage.load("UnprocessedEvents", u"pc/a.pbd"), "restored");

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_TRUE(requests[0].starts_with("PUT /acct/bundles?restype=container HTTP/1.1")) << requests[0];
    // The whole name is in the path: neither '?' nor '#' reaches the query.
    EXPECT_TRUE(requests[1].starts_with("PUT /acct/bundles/pc%3F17/a%23b.pbd HTTP/1.1")) << requests[1];
    EXPECT_NE(requests[1].find("x-ms-meta-status: UnprocessedEvents\r\n"), std::string::npos);
    EXPECT_NE(requests[1].find("Authorization: SharedKey acct:"), std::string::npos);
    // A rename leaves the blob at its path and replaces the status in its metadata: the target
    // name shows up in the header, not in the URL.
    EXPECT_TRUE(requests[2].starts_with("PUT /acct/bundles/pc/a.pbd?comp=metadata HTTP/1.1")) << requests[2];
    EXPECT_NE(requests[2].find("x-ms-meta-status: EventsBackup\r\n"), std::string::npos);
    EXPECT_TRUE(requests[3].starts_with(
        "GET /acct/bundles?restype=container&comp=list&include=metadata&delimiter=%3A&maxresults=10000 HTTP/1.1"))
        << requests[3];
    // Whole heads are compared, so the repeated request carries the same Authorization header as
    // well.
    EXPECT_EQ(requests[4], requests[5]) << "the load is sent again on a new connection";
    EXPECT_FALSE(reporter.contains(settings.accountKey));
}

// The account's data goes over TLS to a service whose certificate names the endpoint's host.
TEST(AzureBlobClientTlsTest, TalksHttpsToTheEmulatorAndRefusesAnotherHostsCertificate)
{
    const auto shared = ingestiontest::emulatorSettings();
    if (!shared || !ingestiontest::AzuriteProcess::program())
        GTEST_SKIP() << ingestiontest::kNoEmulator << " (or VQ_TEST_AZURITE_BIN)";
    vqtest::TempDir dir{"vq-azure-tls"};
    vqtest::LocalTlsFiles tls(dir.path());
    // Both servers take this one port in turn, so the endpoint in the settings stays the same and
    // the first server has to be gone before the second starts; the inner block ends its life.
    const std::uint16_t port = vqtest::freeLocalPort();
    vqtest::RecordingReporter reporter;
    utils::SystemTimeSource time;

    auto settings = *shared;
    settings.useHttps = true;
    settings.containerName = "secure";
    AzureBlobClient::Options options;
    options.trustedCertificates = tls.ca();
    {
        ingestiontest::AzuriteProcess emulator(dir.path() / "azurite", port, shared->accountName, shared->accountKey,
                                               {"--cert", tls.certificate(), "--key", tls.key()});
        emulator.start();
        settings.blobEndpoint = "https://" + emulator.endpoint("localhost");
        events::EventsBundleDataAzureStorage storage(
            reporter,
            std::make_unique<events::AzureContainerWrapper>(settings, reporter,
                                                            std::make_shared<AzureBlobClient>(settings, time, options)),
            time);
        storage.save("over tls", "UnprocessedEvents", u"pc17/a.pbd");
        EXPECT_EQ(storage.load("UnprocessedEvents", u"pc17/a.pbd"), "over tls");
        EXPECT_EQ(storage.list("UnprocessedEvents").size(), 1u);
    }
    // Account, key and port are those of the first server, which leaves the certificate as the
    // difference that can make the connection fail.
    ingestiontest::AzuriteProcess impostor(dir.path() / "azurite", port, shared->accountName, shared->accountKey,
                                           {"--cert", tls.otherCertificate(), "--key", tls.otherKey()});
    impostor.start();
    try
    {
        events::AzureContainerWrapper wrapper(settings, reporter,
                                              std::make_shared<AzureBlobClient>(settings, time, options));
        FAIL() << "connected to a service with another host's certificate";
    }
    catch (const events::AzureBlobStorageException& e)
    {
        // No HTTP status exists when the handshake fails, so the code is the word transport.
        EXPECT_TRUE(std::string(e.what()).starts_with("AzureContainerWrapper::connect code:transport")) << e.what();
    }
}

}  // namespace azure_blob_client_test

// The HTTP transport's reading of replies (status line, header fields, challenges, redirects, chunked and counted
// bodies) on any bytes. The transport reads only from its sockets, so a server of this process on 127.0.0.1
// answers every request it is sent with the input and closes the connection; the transport asks with plain
// http and reads the whole body. Redirects are followed only back to that server, so nothing else is contacted.
// The first byte chooses: bit 0 a HEAD rather than a GET, bit 1 credentials to answer challenges with, bit 2 a
// bound on the body; the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "corelib/runtime/HttpTransport.h"

namespace
{

// The longest request head the server reads before it answers.
constexpr std::size_t kLongestRequest = 65536;
constexpr int kReadMilliseconds = 2000;
// Body reads of one reply: a body ends long before, or the reply is refused.
constexpr int kMostReads = 10000;

class ReplyServer
{
public:
    ReplyServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 64) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        m_port = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    std::uint16_t port() const { return m_port; }

    void setReply(const std::uint8_t* data, std::size_t size)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_reply.assign(reinterpret_cast<const char*>(data), size);
    }

private:
    void serve()
    {
        while (true)
        {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            if (readHead(connection))
            {
                std::string reply;
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    reply = m_reply;
                }
                writeAll(connection, reply);
                ::shutdown(connection, SHUT_WR);
            }
            ::close(connection);
        }
    }

    // The request head, to its blank line: the reply is sent once the request was read whole, so that closing
    // leaves nothing unread (which would reset the connection under the reply).
    static bool readHead(int connection)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < kLongestRequest)
        {
            pollfd ready{connection, POLLIN, 0};
            if (::poll(&ready, 1, kReadMilliseconds) <= 0)
                return false;
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    static void writeAll(int connection, const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size())
        {
            const ssize_t wrote = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                return;
            sent += static_cast<std::size_t>(wrote);
        }
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::mutex m_mutex;
    std::string m_reply;
};

ReplyServer* server = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    server = new ReplyServer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    server->setReply(data + 1, size - 1);

    corelib::TransportTarget target;
    target.host = "127.0.0.1";
    target.port = server->port();
    target.path = "/update/list.ini";
    target.https = false;
    target.allowPlainHttp = true;
    target.maxHeadBytes = 16384;
    target.maxBodyBytes = (data[0] & 4) != 0 ? 64 : 0;
    const std::uint16_t port = server->port();
    target.redirectAllowed = [port](bool https, const std::string& host, std::uint32_t toPort, const std::string&) {
        return !https && host == "127.0.0.1" && toPort == port;
    };
    corelib::TransportCredentials credentials;
    if ((data[0] & 2) != 0)
    {
        credentials.user = "user";
        credentials.password = "password";
    }
    corelib::TransportReplyInfo info;
    corelib::TransportRequestHandle* handle = nullptr;
    const int method = (data[0] & 1) != 0 ? corelib::kTransportHead : corelib::kTransportGet;
    if (corelib::transportOpenRequest(method, target, credentials, corelib::TransportBody{}, &handle, std::string(), 2,
                                      &info) == 0 &&
        handle != nullptr)
    {
        char buffer[4096];
        for (int reads = 0; reads < kMostReads; ++reads)
        {
            std::size_t received = 0;
            if (corelib::transportReadResponse(handle, buffer, sizeof buffer, &received) != 0)
                break;
            if (received > sizeof buffer)
                __builtin_trap();
        }
    }
    if (handle != nullptr)
        corelib::transportCloseRequest(handle);
    return 0;
}

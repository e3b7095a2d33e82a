/*
 * Listens on a loopback port in a background thread and gathers the newline-ended lines that
 * clients send. The thread takes one connection at a time, reads it to its end and only then
 * publishes its lines under the mutex, so a client that stays connected holds up the ones behind
 * it. A test connects to port(), closes its connections and then calls linesAfter() to wait for
 * them.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vqtest
{

// A line receiver on 127.0.0.1 over plain TCP (a syslog server, say): keeps the lines of every connection,
// in the order the connections end.
class TcpLineListener
{
public:
    TcpLineListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in `address` is still 0, so the system picks a free one; getsockname below
        // reads back which.
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_fd, 8), 0);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { acceptLoop(); });
    }
    TcpLineListener(const TcpLineListener&) = delete;
    TcpLineListener& operator=(const TcpLineListener&) = delete;
    ~TcpLineListener()
    {
        m_stopping = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }

    std::uint16_t port() const { return m_port; }

    // The lines of all connections once `count` connections have ended (a bound keeps a fault from hanging).
    std::vector<std::string> linesAfter(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // When the time runs out, the wait ends all the same and whatever has arrived is returned,
        // so the caller must check the lines it gets.
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_ended >= count; });
        return m_lines;
    }

private:
    void acceptLoop()
    {
        while (!m_stopping)
        {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            std::string pending;
            char buffer[4096];
            for (;;)
            {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                pending.append(buffer, static_cast<std::size_t>(n));
            }
            ::close(client);
            std::lock_guard lock(m_mutex);
            // Lines are kept without their '\n', and text after the last '\n' is dropped:
            // "a\nb\nc" gives "a" and "b".
            for (std::size_t start = 0, end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
                m_lines.push_back(pending.substr(start, end - start));
            ++m_ended;
            m_changed.notify_all();
        }
    }

    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::size_t m_ended = 0;
    std::thread m_thread;
};

}  // namespace vqtest

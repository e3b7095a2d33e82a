#pragma once

// Test hosts: network namespaces of their own on one bridge, made and removed by scripts/testhosts, so that a
// test can place the server, its database and its agents on separate machines and fail the network between
// them. The set is removed when the object goes, also when the test fails; a set that a killed test left
// behind is removed by the next one of the same name, and scripts/test removes them all at its end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/HttpTestPeer.h"

namespace vqtest
{

class TestHosts
{
public:
    // Why this machine cannot make test hosts (not root, no namespaces, a tool missing), or nothing when it can.
    static std::optional<std::string> unavailable()
    {
        std::string output;
        if (httptest::runCommand(script() + " check", output) == 0)
            return std::nullopt;
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output.empty() ? std::string("scripts/testhosts check failed") : output;
    }

    // A set named after this process, so that tests run at once by ctest do not meet.
    TestHosts(const std::vector<std::string>& hosts)
        : m_set(nameForThisProcess()), m_home(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        std::string command = "up " + m_set;
        // The set is this process's: a clean-up of what killed runs left passes it by while the process runs.
        m_ownerPrefix = "VQ_TESTHOSTS_OWNER=" + std::to_string(::getpid()) + " ";
        for (const std::string& host : hosts)
            command += " " + host;
        run(command);
    }
    ~TestHosts()
    {
        // Removing the set ends every process still on its hosts: a test that entered one goes back first, or
        // it would end with them.
        if (m_home >= 0)
        {
            ::setns(m_home, CLONE_NEWNET);
            ::close(m_home);
        }
        std::string ignored;
        httptest::runCommand(script() + " down " + m_set, ignored);
    }
    TestHosts(const TestHosts&) = delete;
    TestHosts& operator=(const TestHosts&) = delete;

    std::string address(const std::string& host) const { return trimmed(run("addr " + m_set + " " + host)); }
    std::string ns(const std::string& host) const { return trimmed(run("ns " + m_set + " " + host)); }

    // The words that run a program on the host: the program and its arguments follow.
    std::vector<std::string> launcher(const std::string& host) const
    {
        return {"/usr/sbin/ip", "netns", "exec", ns(host)};
    }
    std::string shellPrefix(const std::string& host) const { return "/usr/sbin/ip netns exec " + ns(host) + " "; }

    // "both": neither hears the other; "in": a stops hearing b; "out": b stops hearing a.
    void cut(const std::string& a, const std::string& b, const std::string& way = "both") const
    {
        run("cut " + m_set + " " + a + " " + b + " " + way);
    }
    void loss(const std::string& host, int percent) const
    {
        run("loss " + m_set + " " + host + " " + std::to_string(percent));
    }
    void heal() const { run("heal " + m_set); }
    // A second link from a to b that holds each frame for the milliseconds given, each way; b's address on it.
    std::string slowLink(const std::string& a, const std::string& b, double milliseconds, double jitter) const
    {
        return trimmed(run("slowlink " + m_set + " " + a + " " + b + " " + std::to_string(milliseconds) + " " +
                           std::to_string(jitter)));
    }

    // Moves the calling thread, and every thread and process it starts afterwards, onto the host: its sockets
    // then leave from the host's address. Call it before the test starts threads of its own, and from the
    // thread that removes the hosts.
    void enter(const std::string& host) const
    {
        const std::string path = "/run/netns/" + ns(host);
        if (m_home < 0)
            m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
        {
            if (fd >= 0)
                ::close(fd);
            throw std::runtime_error("cannot enter " + path);
        }
        ::close(fd);
    }

    const std::string& name() const { return m_set; }

    // The round trip to a listening address as the network gives it, from the calling thread's host: the time
    // of a TCP connect (one SYN there, one SYN-ACK back), the given number of times, sorted; a connect that
    // fails or takes over two seconds is left out. A wire filter's jitter is coarse, so a test reports what
    // it measured rather than what it asked for.
    static std::vector<double> connectTimesMs(const std::string& address, std::uint16_t port, int count)
    {
        std::vector<double> times;
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1)
            return times;
        for (int i = 0; i < count; ++i)
        {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            timeval bound{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
            const auto start = std::chrono::steady_clock::now();
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
                times.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ::close(fd);
        }
        std::sort(times.begin(), times.end());
        return times;
    }

private:
    static std::string script() { return std::string(VQ_SOURCE_DIR) + "/scripts/testhosts"; }

    static std::string nameForThisProcess()
    {
        static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        unsigned long value = static_cast<unsigned long>(::getpid());
        std::string name;
        do
        {
            name.insert(name.begin(), digits[value % 36]);
            value /= 36;
        } while (value != 0);
        return "p" + name;
    }

    static std::string trimmed(std::string text)
    {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    std::string run(const std::string& arguments) const
    {
        std::string output;
        if (httptest::runCommand(m_ownerPrefix + script() + " " + arguments + " 2>&1", output) != 0)
            throw std::runtime_error("testhosts " + arguments + ": " + output);
        return output;
    }

    std::string m_set;
    std::string m_ownerPrefix;
    // The network namespace of the thread that made the set.
    mutable int m_home = -1;
};

}  // namespace vqtest

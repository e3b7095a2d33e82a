#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>

namespace vqtest
{

namespace detail
{

// Whether a listener could bind the port on 127.0.0.1 now (0: the system's pick, returned in port).
inline bool bindsLocally(std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (bound)
        port = ntohs(address.sin_port);
    ::close(fd);
    return bound;
}

// Claims the port for this test process until it ends, against the tests running beside it: each holds a lock
// on the port's file in a shared folder, which the system lets go when the process exits however it ends. A
// server this test starts may bind its port seconds later (the connect API binds last); another test that drew
// the same port in between would otherwise take it first.
inline bool claimForThisProcess(std::uint16_t port)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error) / "vqtest-ports";
    if (error)
        return true;
    std::filesystem::create_directories(folder, error);
    const std::string file = (folder / (std::to_string(port) + ".lock")).string();
    const int fd = ::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return true;  // without the folder the draw alone has to do
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(fd);
        return false;
    }
    return true;  // the descriptor stays open, and the claim with it, for the life of the process
}

}  // namespace detail

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking, for a server a test starts in
// another process; 0 when none could be had. It is drawn at random below the system's ephemeral range
// (32768 and up), where the client sockets and the port-0 listeners of the tests running beside this one
// take theirs: a port from that range could be taken again before the server binds it.
inline std::uint16_t freeLocalPort()
{
    static thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        auto port = static_cast<std::uint16_t>(range(random));
        if (detail::bindsLocally(port) && detail::claimForThisProcess(port))
            return port;
    }
    std::uint16_t port = 0;
    return detail::bindsLocally(port) ? port : 0;
}

}  // namespace vqtest

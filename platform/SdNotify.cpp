/*
 * Sends state strings as single datagrams to the Unix socket named by NOTIFY_SOCKET or given to
 * the constructor, opening a new socket for each; an empty path makes notify() a successful no-op.
 */
#include "platform/SdNotify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace platform
{

SdNotify::SdNotify(std::string socketPath) : m_socketPath(std::move(socketPath)) {}

SdNotify SdNotify::fromEnvironment()
{
    const char* path = std::getenv("NOTIFY_SOCKET");
    return SdNotify(path ? path : "");
}

bool SdNotify::notify(std::string_view state) const
{
    if (m_socketPath.empty())
        return true;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, which leaves room for the terminating NUL.
    if (m_socketPath.size() >= sizeof(address.sun_path))
    {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, m_socketPath.data(), m_socketPath.size());
    // The length counts only the bytes used, since in the abstract namespace trailing zeros would
    // be part of the name; a file path adds one for its NUL.
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + m_socketPath.size());
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';  // abstract namespace: the name is not NUL-terminated
    else
        length += 1;

    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ssize_t sent;
    do
    {
        sent =
            ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length);
    } while (sent < 0 && errno == EINTR);
    // close() may change errno, and the caller should see the result of sendto().
    int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return sent == static_cast<ssize_t>(state.size());
}

}  // namespace platform

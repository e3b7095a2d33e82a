#pragma once

#include <string>
#include <string_view>

namespace platform
{

// Tells the service manager about the service's state: one datagram of "KEY=VALUE" lines to the socket that
// systemd names in NOTIFY_SOCKET (a path, or an abstract name written with a leading '@'). Without a socket
// every notification is a no-op that succeeds, as when the program runs in a console.
class SdNotify
{
public:
    explicit SdNotify(std::string socketPath);
    // The socket of the process environment's NOTIFY_SOCKET.
    static SdNotify fromEnvironment();

    bool enabled() const noexcept { return !m_socketPath.empty(); }
    const std::string& socketPath() const noexcept { return m_socketPath; }

    // Sends the state text; false when the socket exists but the datagram could not be delivered.
    bool notify(std::string_view state) const;

private:
    std::string m_socketPath;
};

}  // namespace platform

#pragma once

#include <memory>

#include "common/http/ISocketWrapper.h"
#include "console/audit/RemoteSyslogSettings.h"

namespace remote_syslog
{

// One connection to the syslog server, for one batch: the settings and, once opened, the socket.
class IRemoteSyslogConnectionWrapper
{
public:
    explicit IRemoteSyslogConnectionWrapper(RemoteSyslogSettings settings) : m_settings(std::move(settings)) {}
    // Closes and frees the open connection.
    virtual ~IRemoteSyslogConnectionWrapper() = default;
    IRemoteSyslogConnectionWrapper(const IRemoteSyslogConnectionWrapper&) = delete;
    IRemoteSyslogConnectionWrapper& operator=(const IRemoteSyslogConnectionWrapper&) = delete;

    // A new socket to the server, not yet connected.
    virtual std::unique_ptr<utils::ISocketWrapper> createConnection() = 0;

    const RemoteSyslogSettings& settings() const noexcept { return m_settings; }
    // The open connection; null until one is set.
    utils::ISocketWrapper* connection() const noexcept { return m_connection.get(); }
    void setConnection(std::unique_ptr<utils::ISocketWrapper> connection) { m_connection = std::move(connection); }

protected:
    // For kinds whose sockets use what the kind owns: they close the socket before their own fields go.
    void closeConnection() noexcept { m_connection.reset(); }

private:
    RemoteSyslogSettings m_settings;
    std::unique_ptr<utils::ISocketWrapper> m_connection;
};

// Both kinds talk to the server through sockets with this operation timeout (5 s in 100-ns ticks).
inline constexpr std::int64_t kRemoteSyslogTimeout = 50'000'000;

}  // namespace remote_syslog

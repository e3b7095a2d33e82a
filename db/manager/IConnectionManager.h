#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "db/Connection.h"
#include "db/ConnectionSettings.h"

namespace dbc
{

// Hands every thread its own database connection.
class IConnectionManager
{
public:
    virtual ~IConnectionManager() = default;
    // The calling thread's connection, opened, or probed when it may have gone (see ConnectionManager), with at
    // most maxRetries attempts.
    virtual std::shared_ptr<Connection> getConnection(std::uint32_t maxRetries) = 0;
    virtual const ConnectionSettings& getConnectionSettings() const = 0;
    virtual std::size_t getConnectionCount() = 0;
    // The server's session id of the connection another thread holds; not valid without one.
    virtual std::pair<bool, std::uint32_t> getThreadConnectionId(std::uint32_t threadId) = 0;
};

}  // namespace dbc

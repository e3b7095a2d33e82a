#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "web/http/IConnection.h"

namespace web
{

// The remote shell broker as the console's shell routes see it. Each call hands the request over with its
// connection and returns at once; the broker answers the connection later, exactly once, from its own thread.
class IShellCommander
{
public:
    using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;
    using SessionUuid = utils::uuidtags::TypedUuid<utils::uuidtags::SessionTag>;
    // The console user: UUID and display name.
    using User = std::pair<UserUuid, std::string>;

    virtual ~IShellCommander() = default;

    virtual void connect(std::shared_ptr<IConnection> connection, int computerId, SessionUuid sessionId, User user,
                         utils::Ticks autoLogout, bool liveTerminal) = 0;
    virtual void command(std::shared_ptr<IConnection> connection, int computerId, SessionUuid sessionId, User user,
                         std::string command) = 0;
    virtual void output(std::shared_ptr<IConnection> connection, int computerId, SessionUuid sessionId, User user,
                        std::uint64_t lastIdx) = 0;
    virtual void resize(std::shared_ptr<IConnection> connection, int computerId, SessionUuid sessionId, User user,
                        int cols, int rows) = 0;
    virtual void disconnect(std::shared_ptr<IConnection> connection, int computerId, SessionUuid sessionId, User user,
                            bool force) = 0;
};

}  // namespace web

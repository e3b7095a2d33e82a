#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "agents/shell/IShellSocket.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "web/handlers/IShellCommander.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

namespace control_channel
{
class IControlHandler;
}  // namespace control_channel
namespace groups
{
class IMachineDirectory;
}  // namespace groups
class IReporting;
namespace web
{
class RequestAuthHandler;
}  // namespace web

namespace audit_log
{
class IActionHistoryStore;
}

namespace shell_commander
{

// Brokers remote shell sessions between a console user and the agent of one computer, at most one per
// computer. Console requests and agent jobs run inside the control channel's strand; the live terminal's
// WebSocket callbacks run on the listeners' threads. Lock order: the session table before a session.
class ShellCommanderHandler : public web::IShellCommander
{
public:
    using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;
    using SessionUuid = utils::uuidtags::TypedUuid<utils::uuidtags::SessionTag>;
    using User = std::pair<UserUuid, std::string>;

    // The state numbers, in the order of the session's state variant.
    enum StateIndex : int
    {
        Initial = 0,
        WaitingForAgentSocket = 1,
        WaitingForFrontendSocket = 2,
        WaitingForAuthorization = 3,
        LiveTerminalConnected = 4,
        LegacyConnected = 5,
        Disconnecting = 6,
    };

    static constexpr std::chrono::seconds defaultHandshakeTimeout{30};

    // audit receives the connect, disconnect and command records (none without a store); machines turns the
    // agents' machine keys into computer ids, which every agent route needs; time dates the sessions' auto-logout.
    ShellCommanderHandler(IReporting& reporting, audit_log::IActionHistoryStore* audit,
                          groups::IMachineDirectory& machines, utils::ITimeSource& time);
    ~ShellCommanderHandler() override;
    ShellCommanderHandler(const ShellCommanderHandler&) = delete;
    ShellCommanderHandler& operator=(const ShellCommanderHandler&) = delete;

    // Attached while the route tables are built, before any route runs.
    void setControlHandler(control_channel::IControlHandler* controlHandler);
    void setAuthHandler(web::RequestAuthHandler* authHandler);
    // Where the connect, command and disconnect records go from now on; none writes none.
    void setAuditStore(audit_log::IActionHistoryStore* audit);
    // How long an opened agent socket waits for the console's socket to authorise.
    void setHandshakeTimeout(std::chrono::steady_clock::duration timeout);

    // Console operations: each runs later inside the control channel's strand and answers the connection
    // itself, exactly once.
    void connect(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid sessionId, User user,
                 utils::Ticks autoLogout, bool liveTerminal) override;
    void command(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid sessionId, User user,
                 std::string command) override;
    void output(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid sessionId, User user,
                std::uint64_t lastIdx) override;
    void resize(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid sessionId, User user,
                int cols, int rows) override;
    void disconnect(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid sessionId, User user,
                    bool force) override;

    // The live terminal's WebSocket routes: the agent's ("/AGENTSHELLWEBSOCKET/(.+)", by machine key) and
    // the console's ("/FRONTEND/SHELLWEBSOCKET/(\d+)", by computer id).
    ShellSocketRouteResult attachAgentSocket(const web::HttpRequest& request, const ShellSocketFactory& makeSocket);
    ShellSocketRouteResult attachFrontendSocket(const web::HttpRequest& request, const ShellSocketFactory& makeSocket);

    // The agent's output post of a request/reply session.
    web::HttpReply onShellOutput(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                 std::shared_ptr<web::IConnection> connection);

    // At server stop: drops every session without telling agents or consoles.
    void stop();

    // The state number of the computer's session, none without a session.
    std::optional<int> sessionState(int computerId) const;
    std::size_t sessionCount() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

}  // namespace shell_commander

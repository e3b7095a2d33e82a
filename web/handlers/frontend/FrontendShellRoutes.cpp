#include "web/handlers/frontend/FrontendShellRoutes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/AuthenticationProvider.h"
#include "web/auth/Token.h"
#include "web/handlers/FeatureSwitch.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/IShellCommander.h"
#include "web/handlers/ShellAccessRights.h"
#include "web/handlers/ShellRequestKind.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

namespace web
{

namespace
{

constexpr std::uint32_t kShellFeature = 0x10;

// The body's members are optional: a missing member, JSON null or a member of another type takes the default.
std::optional<std::string> optionalString(const utils::JsonValuePtr& root, const char* member)
{
    const utils::JsonValuePtr value = utils::JsonValue::findPath(root, member);
    if (!value || !value->isString())
        return std::nullopt;
    return value->text();
}

std::optional<std::int64_t> optionalInt(const utils::JsonValuePtr& root, const char* member)
{
    const utils::JsonValuePtr value = utils::JsonValue::findPath(root, member);
    if (!value)
        return std::nullopt;
    switch (value->kind())
    {
    case utils::JsonValue::Int:
    case utils::JsonValue::UInt:
    case utils::JsonValue::Double:
        return value->asInt();
    default:
        return std::nullopt;
    }
}

bool optionalBool(const utils::JsonValuePtr& root, const char* member)
{
    const utils::JsonValuePtr value = utils::JsonValue::findPath(root, member);
    return value && value->kind() == utils::JsonValue::True;
}

// A login that used the second factor lists "tfa" among its authentication methods; a claim that is missing
// or not a list of quoted names counts as a login without it.
bool usedSecondFactor(const jwt::Token& token)
{
    const std::optional<std::vector<std::string>> methods = token.claims().getOptional<std::vector<std::string>>("amr");
    if (!methods)
        return false;
    for (const std::string& method : *methods)
        if (method == "tfa")
            return true;
    return false;
}

int clampToInt(std::int64_t value)
{
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace

FrontendShellRoutes::FrontendShellRoutes(const FrontendRouteContext& context, Collaborators collaborators)
    : m_context(context), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendShellRoutes::shellRequest(const HttpRequest& request, ShellRequestKind kind, HttpRequestBodyView body,
                                            const jwt::Token& token, const std::shared_ptr<IConnection>& connection,
                                            AuditHandler::AuditHelper* audit)
{
    const utils::ConfigurationManager* configuration = m_collaborators.configuration;
    if (!isFeatureEnabled(configuration, kShellFeature))
        return replyForErrorCode(utils::ErrorCode::NotFound);
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!m_collaborators.shell || !m_collaborators.authentication)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    // The shell commander answers later; a request it leaves unanswered ends as a gateway timeout, not as
    // the client's own slowness.
    if (connection)
        connection->setTimeoutStatus(504);

    if (!usedSecondFactor(token) && (!configuration || configuration->getBoolAtPath("Server.ShellRequires2FA", true)))
    {
        m_context.reporting().error("Token doesn't contain info about 2FA authentication!");
        return replyForErrorCode(utils::ErrorCode::Unauthenticated);
    }

    std::int32_t computerId = 0;
    if (!request.getUriArgument(computerId, "MACHINE"))
    {
        m_context.reporting().error("Missing computer Id in the URI!");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const HandlerAccessContext& context = m_context.access();
    const groups::INodePtr node = context.groups.findById(computerId);
    if (!node)
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    const AccessChecker checker = context.checkerFor(token.getUserUuid());
    for (const taliso::AccessRight& right : shellAccessRights())
        if (!checker.canAccessGroup(node, right))
            return replyForErrorCode(utils::ErrorCode::Forbidden);

    utils::JsonValuePtr root;
    utils::JsonValue::parseTextInto(root, body.text(), true);

    IShellCommander::User user{token.getUserUuid(), m_collaborators.authentication->getUserName(token)};
    const IShellCommander::SessionUuid session = token.getSessionUuid();
    IShellCommander& shell = *m_collaborators.shell;
    switch (kind)
    {
    case ShellRequestKind::Connect: {
        const std::int64_t seconds =
            configuration ? configuration->getIntAtPath("Server.ShellAutoLogoutTime", 1800) : 1800;
        shell.connect(connection, computerId, session, std::move(user), std::chrono::seconds(seconds),
                      optionalBool(root, "liveTerminal"));
        break;
    }
    case ShellRequestKind::Command:
        shell.command(connection, computerId, session, std::move(user), optionalString(root, "command").value_or(""));
        break;
    case ShellRequestKind::Disconnect: {
        const bool forceHonoured =
            configuration && configuration->getBoolAtPath("Server.ShellRequiresForceClose", false);
        shell.disconnect(connection, computerId, session, std::move(user),
                         forceHonoured && optionalBool(root, "force"));
        break;
    }
    case ShellRequestKind::Output:
        // A negative index asks for everything, as 0 does.
        shell.output(connection, computerId, session, std::move(user),
                     static_cast<std::uint64_t>(std::max<std::int64_t>(0, optionalInt(root, "lastIdx").value_or(0))));
        break;
    case ShellRequestKind::Resize: {
        const std::optional<std::int64_t> cols = optionalInt(root, "cols");
        const std::optional<std::int64_t> rows = optionalInt(root, "rows");
        if (cols && rows)
            shell.resize(connection, computerId, session, std::move(user), clampToInt(*cols), clampToInt(*rows));
        break;
    }
    }
    // The shell commander writes the connect, command and disconnect records once the agent has answered.
    if (audit)
        audit->markWritten();
    return HttpReply::stockReply(102);
}

HttpReply FrontendShellRoutes::shellConnect(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token, std::shared_ptr<IConnection> connection,
                                            AuditHandler::AuditHelper& audit)
{
    return shellRequest(request, ShellRequestKind::Connect, body, token, connection, &audit);
}

HttpReply FrontendShellRoutes::shellCommand(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token, std::shared_ptr<IConnection> connection,
                                            AuditHandler::AuditHelper& audit)
{
    return shellRequest(request, ShellRequestKind::Command, body, token, connection, &audit);
}

HttpReply FrontendShellRoutes::shellDisconnect(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token, std::shared_ptr<IConnection> connection,
                                               AuditHandler::AuditHelper& audit)
{
    return shellRequest(request, ShellRequestKind::Disconnect, body, token, connection, &audit);
}

HttpReply FrontendShellRoutes::shellOutput(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token, std::shared_ptr<IConnection> connection)
{
    return shellRequest(request, ShellRequestKind::Output, body, token, connection, nullptr);
}

HttpReply FrontendShellRoutes::shellResize(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token, std::shared_ptr<IConnection> connection)
{
    return shellRequest(request, ShellRequestKind::Resize, body, token, connection, nullptr);
}

}  // namespace web

#pragma once

#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/Ticks.h"
#include "common/vocabulary/rights/UserAuthorizationInfo.h"
#include "web/auth/SignOnInfo.h"
#include "web/auth/Token.h"

namespace web
{

// What the console authorisation providers ask of the management console connector. The connector lives
// above web; the console library adapts it to this. Every exchange answers with a future whose get() throws
// a std::runtime_error when the console call failed; callers wait at most getRequestTimeout().
class IConsoleRightsConnector
{
public:
    using UserUuid = jwt::Token::UserUuid;

    virtual ~IConsoleRightsConnector() = default;

    // 0..3: how much of the extended user access rights the console knows; empty while its version is unknown.
    virtual std::optional<int> getExtendedAccessRightsSupport() const = 0;
    virtual utils::Ticks getRequestTimeout() const = 0;
    // The console users that are enabled.
    virtual std::future<std::vector<UserUuid>> getEnabledUsers() = 0;
    // The rights of the user whom the sign-on data identifies, by credentials or by a token.
    virtual std::future<taliso::UserAuthorizationInfo> getUserAuthorizationInfo(const SignOnInfo& info) = 0;
    // A token with which the user signs on to the console, and its expiry; empty text when there is none.
    virtual std::future<std::pair<std::string, utils::TimePoint>> getOneTimeToken(const UserUuid& user) = 0;
    // Drops what the connector keeps for the user.
    virtual void forgetUserSession(const UserUuid& user) = 0;
};

}  // namespace web

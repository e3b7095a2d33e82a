#pragma once

#include <optional>
#include <string>

#include "web/auth/AuthenticationProvider.h"

class IReporting;
namespace utils
{
class ITimeSource;
}

namespace web
{

class TokenProvider;

// What every authentication provider forwards to the token provider unchanged.
class BaseAuthenticationProvider : public AuthenticationProvider
{
public:
    AuthenticationInfo registerToken(const jwt::Token& token) override;
    void verifyToken(const jwt::Token& token) override;
    Localization::Language getLanguage(const jwt::Token& token) override;
    std::string getSsoToken(const jwt::Token& token) override;
    void openSession(const jwt::Token& token, HttpReply& reply) override;
    bool updateSession(const jwt::Token& token) override;
    bool isTokenActive(const jwt::Token& token, bool updateToken) override;
    bool closeSession(const jwt::Token& token, HttpReply& reply) override;

    // 200 with {"serverVersion": ...} (one member a line, "deviceToken" after it when given),
    // "Cache-Control: no-cache, no-store", and the token in "X-Security-Token" unless it is an API client's.
    static HttpReply buildLoginReply(const jwt::Token& token,
                                     const std::optional<std::string>& deviceToken = std::nullopt);

protected:
    BaseAuthenticationProvider(IReporting& reporting, TokenProvider& tokenProvider, utils::ITimeSource& time);

    IReporting& m_reporting;
    TokenProvider& m_tokenProvider;
    utils::ITimeSource& m_time;
};

}  // namespace web

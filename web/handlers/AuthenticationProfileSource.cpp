/*
 * Passes both profile questions on to the authentication provider, turning its language value into
 * the plain integer the interface returns.
 */
#include "web/handlers/AuthenticationProfileSource.h"

#include "web/auth/AuthenticationProvider.h"

namespace web
{

std::string AuthenticationProfileSource::getUserName(const jwt::Token& token)
{
    return m_provider.getUserName(token);
}

std::int32_t AuthenticationProfileSource::getLanguage(const jwt::Token& token)
{
    return static_cast<std::int32_t>(m_provider.getLanguage(token));
}

}  // namespace web

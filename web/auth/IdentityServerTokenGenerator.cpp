#include "web/auth/IdentityServerTokenGenerator.h"

#include <stdexcept>

#include "web/auth/TokenProvider.h"

namespace web
{

void IdentityServerTokenGenerator::attach(TokenProvider& provider)
{
    std::lock_guard lock(m_mutex);
    m_provider = &provider;
    m_token.reset();
}

std::string IdentityServerTokenGenerator::token(std::string_view credentials, std::string_view scope)
{
    std::lock_guard lock(m_mutex);
    if (m_provider == nullptr)
        throw std::runtime_error("No identity server token provider");
    if (!m_token)
    {
        m_token = m_provider->createClientToken(credentials, scope);
        return m_token->text();
    }
    jwt::Token renewed = *m_token;
    if (!m_provider->refreshClientToken(renewed, credentials, scope))
    {
        // A kept token that cannot be renewed (revoked, credentials changed) is dropped, so the next request
        // starts over with a new one.
        m_token.reset();
        throw std::runtime_error("The client token could not be renewed");
    }
    m_token = std::move(renewed);
    return m_token->text();
}

}  // namespace web

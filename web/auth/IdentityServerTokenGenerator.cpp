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
    // The provider renews a token close to its expiry and leaves a fresher one as it is (false); a token it
    // cannot renew (revoked, credentials changed) throws, and is dropped so that the next request starts over.
    try
    {
        m_provider->refreshClientToken(*m_token, credentials, scope);
    }
    catch (...)
    {
        m_token.reset();
        throw;
    }
    return m_token->text();
}

}  // namespace web

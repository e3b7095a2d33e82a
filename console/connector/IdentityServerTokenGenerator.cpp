/*
 * Keeps one client token and hands out its text, creating it on the first request and letting the
 * provider refresh it later. A mutex covers the provider pointer and the token together.
 */
#include "console/connector/IdentityServerTokenGenerator.h"

#include <stdexcept>

#include "web/auth/Token.h"
#include "web/auth/TokenProvider.h"

namespace console
{

IdentityServerTokenGenerator::IdentityServerTokenGenerator(web::TokenProvider* provider) : m_provider(provider) {}

IdentityServerTokenGenerator::~IdentityServerTokenGenerator() = default;

void IdentityServerTokenGenerator::attach(web::TokenProvider& provider)
{
    std::lock_guard lock(m_mutex);
    m_provider = &provider;
    // Dropping the old token makes the next request create one with the new provider.
    m_token.reset();
}

std::string IdentityServerTokenGenerator::generateToken(std::string_view credentials, std::string_view scope)
{
    std::lock_guard lock(m_mutex);
    if (m_provider == nullptr)
        throw std::runtime_error("No identity server token provider");
    // If creation throws, m_token stays empty and the next request tries again.
    if (!m_token)
        m_token = std::make_unique<jwt::Token>(m_provider->createClientToken(credentials, scope));
    else
        m_provider->refreshClientToken(*m_token, credentials, scope);
    return m_token->text();
}

}  // namespace console

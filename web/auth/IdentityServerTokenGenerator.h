#pragma once

#include <mutex>
#include <optional>

#include "web/auth/Token.h"
#include "web/auth/TokenGenerator.h"

namespace web
{

class TokenProvider;

// Client tokens through the server's token provider: the first request obtains one and keeps it, later requests
// have the provider renew the kept token. Requests are serialised.
class IdentityServerTokenGenerator final : public TokenGenerator
{
public:
    explicit IdentityServerTokenGenerator(TokenProvider& provider) : m_provider(provider) {}

    std::string token(std::string_view credentials, std::string_view scope) override;

private:
    TokenProvider& m_provider;
    std::mutex m_mutex;
    std::optional<jwt::Token> m_token;
};

}  // namespace web

#pragma once

#include <mutex>
#include <optional>

#include "web/auth/Token.h"
#include "web/auth/TokenGenerator.h"

namespace web
{

class TokenProvider;

// Client tokens through the server's token provider: the first request obtains one and keeps it, later requests
// have the provider renew the kept token. Requests are serialised. The provider may be attached after the
// generator is handed out (the application builds it later); until then a request throws.
class IdentityServerTokenGenerator final : public TokenGenerator
{
public:
    explicit IdentityServerTokenGenerator(TokenProvider* provider = nullptr) : m_provider(provider) {}
    explicit IdentityServerTokenGenerator(TokenProvider& provider) : m_provider(&provider) {}

    void attach(TokenProvider& provider);
    std::string token(std::string_view credentials, std::string_view scope) override;

private:
    TokenProvider* m_provider;
    std::mutex m_mutex;
    std::optional<jwt::Token> m_token;
};

}  // namespace web

#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace jwt
{
class Token;
}
namespace web
{
class TokenProvider;
}

namespace console
{

// The identity server's client token that the cloud console connector sends with each call: the first
// request gets one, later requests have the provider renew it when it is about to expire. The provider may be
// attached after the connector is made (the application builds it later); until then a request throws.
// Requests from many threads are serialised.
class IdentityServerTokenGenerator
{
public:
    explicit IdentityServerTokenGenerator(web::TokenProvider* provider = nullptr);
    virtual ~IdentityServerTokenGenerator();
    IdentityServerTokenGenerator(const IdentityServerTokenGenerator&) = delete;
    IdentityServerTokenGenerator& operator=(const IdentityServerTokenGenerator&) = delete;

    void attach(web::TokenProvider& provider);

    // The token's text; the provider's errors pass unchanged.
    virtual std::string generateToken(std::string_view credentials, std::string_view scope);

private:
    std::mutex m_mutex;
    web::TokenProvider* m_provider;
    std::unique_ptr<jwt::Token> m_token;
};

}  // namespace console

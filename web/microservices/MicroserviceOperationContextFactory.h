#pragma once

#include <memory>
#include <string>

#include "cloud/microservices/IOperationContextFactory.h"

namespace utils
{
class CredentialsStore;
}
class IReporting;

namespace jwt
{
class Token;
}  // namespace jwt

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace web
{
class TokenProvider;
class TokenGenerator;
}  // namespace web

namespace web
{

// The context of a caller's own token.
microservice_api::OperationContext contextFromToken(const jwt::Token& token, boost::optional<bool> isQolUser);

// Service-account contexts: a token for the account's credentials and the scope from the generator, decoded.
class MicroserviceOperationContextFactory final : public microservice_api::IOperationContextFactory
{
public:
    // tokens: the provider the generator uses, when it uses one; kept for as long as this factory, which the
    // callers of the cloud clients may hold past the initialisation that made it.
    MicroserviceOperationContextFactory(std::string credentials, std::string scope,
                                        std::unique_ptr<web::TokenGenerator> tokenGenerator,
                                        std::shared_ptr<web::TokenProvider> tokens = nullptr);
    ~MicroserviceOperationContextFactory() override;

    // Throws MicroserviceApiError "Failed to generate service user token: {}".
    microservice_api::OperationContext createContext() override;

private:
    std::string m_credentials;
    std::string m_scope;
    std::shared_ptr<web::TokenProvider> m_tokens;
    std::unique_ptr<web::TokenGenerator> m_tokenGenerator;
};

// Null when the section's Enabled is false; throws MicroserviceApiError "Missing user or password for
// microservice service account" when the account is incomplete, and "No identity server token provider" without
// a provider. The contexts keep the provider.
std::unique_ptr<microservice_api::IOperationContextFactory>
createMicroserviceOperationContextFactory(const std::string& section, utils::ConfigurationManager* configuration,
                                          std::shared_ptr<web::TokenProvider> tokenProvider, IReporting* reporting,
                                          const std::string& scope, utils::CredentialsStore* credentials);

}  // namespace web

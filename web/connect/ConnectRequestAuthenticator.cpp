/*
 * Passes a header value to the gate and converts the answer, whether result, token text or
 * exception, into the connect layer's types.
 */
#include "web/connect/ConnectRequestAuthenticator.h"

#include <utility>

#include "web/auth/AuthenticationProvider.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/auth/RequestAuthHandler.h"

namespace web
{

ConnectRequestAuthenticator::ConnectRequestAuthenticator(std::shared_ptr<RequestAuthHandler> gate)
    : m_gate(std::move(gate))
{
}

ConnectRequestAuthenticator::Outcome
ConnectRequestAuthenticator::authenticateHeader(std::string_view headerValue, bool updateToken,
                                                std::span<const taliso::AccessRight> rights)
{
    try
    {
        auto [result, token] = m_gate->authenticateHeader(headerValue, updateToken, rights);
        Outcome outcome;
        // Converted by number, so both enums must keep equal values for equal outcomes.
        outcome.result = static_cast<Result>(result);
        // For any other result the outcome's token keeps its default.
        if (result == RequestAuthResult::Ok)
            outcome.token = token.text();
        return outcome;
    }
    catch (const AuthenticationProvider::Error& e)
    {
        // Only the message text survives the translation.
        throw AuthenticationError(e.what());
    }
    catch (const AuthorizationProviderError& e)
    {
        throw AuthorizationError(e.what());
    }
}

}  // namespace web

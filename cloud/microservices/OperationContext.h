#pragma once

#include <string>

#include <boost/optional.hpp>

namespace microservice_api
{

// What travels with one caller action to the cloud services: the caller's bearer token, a request id that
// every attempt of every call made with this context repeats, and whether the caller is a staff account
// (empty for service-account contexts). The token is kept as its raw text and whether it held any claim, so
// that the clients need nothing of the web layer that decodes tokens.
class OperationContext
{
public:
    // Draws a fresh random version-4 request id.
    OperationContext(std::string rawToken, bool tokenHasClaims, boost::optional<bool> isQolUser = boost::none);

    const std::string& rawToken() const noexcept { return m_rawToken; }
    bool tokenHasClaims() const noexcept { return m_tokenHasClaims; }
    const std::string& requestId() const noexcept { return m_requestId; }
    const boost::optional<bool>& isQolUser() const noexcept { return m_isQolUser; }

private:
    std::string m_rawToken;
    bool m_tokenHasClaims;
    std::string m_requestId;
    boost::optional<bool> m_isQolUser;
};

// A random version-4 UUID as lower-case 36-character text, from a generator of the calling thread.
std::string newRequestId();

}  // namespace microservice_api

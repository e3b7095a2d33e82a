#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/vocabulary/rights/AccessRight.h"

namespace vq::server::connect_integration
{

// The REST requests' authentication gate as the connect API sees it: it checks an "Authorization" value
// (normally "Bearer <token>") the way a REST route checks its request's, session, rights and throttling
// included. Implemented over the web console's request authentication and handed in at assembly.
class IHeaderAuthenticator
{
public:
    // The gate's results, by their numbers.
    enum class Result : std::int32_t
    {
        Ok = 0,
        Unauthorized = 1,
        Forbidden = 2,
        Throttled = 3,
        Error = 4,
    };
    struct Outcome
    {
        Result result = Result::Error;
        // The caller's token text when the result is Ok.
        std::string token;
    };
    // What the gate's providers may throw, translated for this layer; the text is the provider's.
    class AuthenticationError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };
    class AuthorizationError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    virtual ~IHeaderAuthenticator() = default;
    // updateToken false keeps the session's token as it is ("x-token-update: skip").
    virtual Outcome authenticateHeader(std::string_view headerValue, bool updateToken,
                                       std::span<const taliso::AccessRight> rights) = 0;
};

}  // namespace vq::server::connect_integration

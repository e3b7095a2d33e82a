#pragma once

#include <stdexcept>

namespace web
{

// A token that does not pass the token provider's verification (signature, issuer, key).
class TokenProviderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace web

/*
 * Marks a failed OpenSSL set-up, prefixing the text so a generic runtime_error handler still shows
 * its origin.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace utils
{

class OpenSslProviderHandlerError : public std::runtime_error
{
public:
    explicit OpenSslProviderHandlerError(const std::string& text)
        : std::runtime_error("OpenSslProviderHandler: " + text)
    {
    }
};

}  // namespace utils

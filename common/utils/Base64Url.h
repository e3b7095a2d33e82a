#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace base64
{

class decode_error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The URL-safe alphabet of RFC 4648 section 5, written without '=' padding.
std::string encodeUrl(std::string_view bytes);
// Accepts the URL-safe (and the standard) alphabet with or without trailing '='; decode_error otherwise.
std::string decodeUrl(std::string_view text);

}  // namespace base64

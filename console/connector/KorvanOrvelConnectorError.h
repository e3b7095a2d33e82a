#pragma once

#include <string>
#include <system_error>

namespace console
{

// What a console connector's calls fail with.
class KorvanOrvelConnectorError : public std::system_error
{
public:
    KorvanOrvelConnectorError(std::error_code code, const std::string& what) : std::system_error(code, what) {}
};

}  // namespace console

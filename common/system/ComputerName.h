#pragma once

#include <optional>
#include <string>

namespace utils
{

// The computer's fully qualified DNS name: the host name, completed by the resolver's canonical name
// when it has one. Nothing when the host name cannot be read.
std::optional<std::string> getComputerFqdn();

}  // namespace utils

#pragma once

#include <optional>
#include <string>

namespace rules
{

// What the remediation dispatcher answers for one request: whether the remediation ran and, on
// failure, the handler's message (plain text, or a JSON text with a member "message").
struct RemediationAnswer
{
    bool success = false;
    std::optional<std::string> message;
};

}  // namespace rules

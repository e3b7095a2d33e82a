#pragma once

#include <string>
#include <variant>

namespace events
{

// Why a blob service request failed: the HTTP status as decimal text ("503"; the transport's own
// error name when no reply came), the service's error code ("ContainerAlreadyExists") and its message.
struct AzureError
{
    std::string code;
    std::string codeName;
    std::string message;
};

// The result of one blob service request; `response` is meaningful only on success.
template <typename Response = std::monostate>
struct AzureOutcome
{
    bool success = false;
    AzureError error;
    Response response{};
};

}  // namespace events

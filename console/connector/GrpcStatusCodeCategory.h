#pragma once

#include <system_error>

namespace console
{

// The category of the console connector's errors whose values are gRPC status codes; its message for a value is
// the code's published name ("UNAVAILABLE"), "UNKNOWN" for a value outside -1 to 16.
const std::error_category& GrpcStatusCodeCategory() noexcept;

}  // namespace console

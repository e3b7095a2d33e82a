#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace utils
{

// The remediation actions the console may ask for on one computer, by the request's "action" text.
// The values are the device action kinds of the cloud incident client: 0 scan, 1 isolate, 2 shut down.
// "killProcess" is not here: the console back end handles it on its own path before this lookup.
inline constexpr std::string_view remediationActionNotSupportedMessage = "Remediation action not supported.";

// The device action kind of an action name (exact, case-sensitive), or nothing when unsupported.
std::optional<std::int32_t> remediationActionKind(std::string_view action);

}  // namespace utils

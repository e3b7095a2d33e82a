#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace webhooks
{

// The texts receivers get for the numbers of the database; a number without a text has none and its
// key is left out of the payload.
std::optional<std::string_view> actionName(std::int64_t operation);
std::optional<std::string_view> objectTypeName(std::int64_t objectType);
std::optional<std::string_view> incidentStatusName(std::int64_t status);
std::optional<std::string_view> statusReasonName(std::int64_t reason);
std::optional<std::string_view> severityName(std::int64_t severity);

}  // namespace webhooks

/*
 * Carries a failure's kind, public message and log detail in one exception, and turns a kind into
 * its name for log lines by indexing a table.
 */
#include "common/errors/DomainError.h"

#include <array>
#include <utility>

namespace utils
{

namespace
{

// Indexed by the enumerator's numeric value, so the order must match ErrorCode: NotFound is 1 and
// errorCodeNames[1] is "NotFound".
constexpr std::array<std::string_view, 10> errorCodeNames{
    "InvalidInput", "NotFound", "Forbidden",   "Unauthenticated", "Conflict",
    "TooLarge",     "Busy",     "Unavailable", "Unsupported",     "Internal",
};

}  // namespace

std::string_view errorCodeName(ErrorCode code) noexcept
{
    const auto index = static_cast<std::size_t>(code);
    return index < errorCodeNames.size() ? errorCodeNames[index] : std::string_view("Unknown");
}

DomainError::DomainError(ErrorCode code, const std::string& message, std::string detail)
    : std::runtime_error(message), m_code(code), m_detail(std::move(detail))
{
}

}  // namespace utils

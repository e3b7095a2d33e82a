#include "web/api/ApiError.h"

#include <array>
#include <string>
#include <utility>

namespace api_helper
{
namespace api_error_detail
{

constexpr std::array<std::string_view, 25> messages{
    "Server was about to respond with 204 (no content), while the content is not empty",
    "URI should start with '/' or '?' if contains a query",
    "Query contains unrecognized parameters",
    "Missing whole body or its elements",
    "Given ID may be out of range",
    "Invalid or missing ID type",
    "'$orderBy' requires two args: non-empty field name and order type (asc, desc) separated with space, e.g. "
    "'$orderBy=id asc'",
    "'$clean' has to be of bool type",
    "Incorrect query type",
    "Incorrect body parameter",
    "Incorrect UUID. Correct format: 8-4-4-4-12 (36 characters including dashes)",
    "Incorrect access group. Requires a valid UUID value",
    "Incorrect device UUID. Requires a valid UUID value",
    "Element not found",
    "Body has to be of JSON type",
    "Filter is incorrect due to mismatch of brackets",
    "Filter is incorrect, can't construct a valid filter",
    "Filter is incorrect, can't construct a syntax tree",
    "Filter is invalid",
    "At least one given parameter has incorrect length",
    "Body has to have at least one of the following arrays: 'ruleIds', 'ruleUuids'",
    "",
    "Invalid ruleId or it does not exist in the database",
    "Element already exists",
    "",
};

}  // namespace api_error_detail

std::span<const std::string_view> apiMessageTable()
{
    return api_error_detail::messages;
}

std::string_view apiMessage(std::uint64_t index)
{
    return index < api_error_detail::messages.size() ? api_error_detail::messages[index] : std::string_view{};
}

ApiError::ApiError(std::int32_t status, std::uint64_t messageIndex, const char* text, std::string detail)
    : std::runtime_error(text != nullptr ? std::string(text) : std::string(apiMessage(messageIndex))),
      m_status(status),
      m_messageIndex(messageIndex),
      m_detail(std::move(detail))
{
}

}  // namespace api_helper

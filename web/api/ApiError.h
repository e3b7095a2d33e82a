#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace api_helper
{

// The refusal of a REST handler. The connection answers it with the status and the body
// {"code": messageIndex, "error": message}. The message is the thrower's text when there is one,
// else the entry of the message table; the index is kept either way so that clients can tell the
// kind of failure apart from its wording. The detail, when there is one, says more for the log only:
// it may quote the request, and the client is told no more than the message.
class ApiError : public std::runtime_error
{
public:
    ApiError(std::int32_t status, std::uint64_t messageIndex, const char* text = nullptr, std::string detail = {});

    std::int32_t status() const noexcept { return m_status; }
    std::uint64_t messageIndex() const noexcept { return m_messageIndex; }
    const std::string& detail() const noexcept { return m_detail; }

private:
    std::int32_t m_status;
    std::uint64_t m_messageIndex;
    std::string m_detail;
};

// The fixed messages of the REST API, indexed by ApiError::messageIndex. Entries 21 and 24 are empty:
// they go out only together with a text of the thrower.
std::span<const std::string_view> apiMessageTable();

// The table entry, or an empty text for an index past the table.
std::string_view apiMessage(std::uint64_t index);

// The indices the API's own code raises; the numbers are part of the wire format.
namespace api_message
{
inline constexpr std::uint64_t UnrecognizedParameters = 2;
inline constexpr std::uint64_t MissingBody = 3;
inline constexpr std::uint64_t IdOutOfRange = 4;
inline constexpr std::uint64_t InvalidIdType = 5;
inline constexpr std::uint64_t OrderByForm = 6;
inline constexpr std::uint64_t IncorrectQueryType = 8;
inline constexpr std::uint64_t IncorrectBodyParameter = 9;
inline constexpr std::uint64_t IncorrectUuid = 10;
inline constexpr std::uint64_t IncorrectAccessGroup = 11;
inline constexpr std::uint64_t IncorrectDeviceUuid = 12;
inline constexpr std::uint64_t ElementNotFound = 13;
inline constexpr std::uint64_t BodyNotJson = 14;
inline constexpr std::uint64_t FilterInvalid = 18;
inline constexpr std::uint64_t IncorrectLength = 19;
inline constexpr std::uint64_t ElementExists = 23;
}  // namespace api_message

}  // namespace api_helper

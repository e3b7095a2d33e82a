/*
 * Composes the text of a failed console call when the error is made or its request id is set, so
 * what() can stay noexcept and merely hand out a stored string. The text without the id is kept
 * apart, because the longer description is built from it.
 */
#include "console/connector/KorvanOrvelConnectorGrpcError.h"

#include <fmt/format.h>

#include "common/utils/UuidText.h"
#include "console/connector/GrpcStatusCodeCategory.h"

namespace console
{

namespace
{

constexpr int kInvalidArgument = 3;

}  // namespace

KorvanOrvelConnectorGrpcError::KorvanOrvelConnectorGrpcError(const std::string& message,
                                                             std::optional<boost::uuids::uuid> requestId)
    : KorvanOrvelConnectorGrpcError(kInvalidArgument, message, requestId)
{
}

KorvanOrvelConnectorGrpcError::KorvanOrvelConnectorGrpcError(int statusCode, const std::string& message,
                                                             std::optional<boost::uuids::uuid> requestId)
    : KorvanOrvelConnectorError(std::error_code(statusCode, GrpcStatusCodeCategory()), message), m_requestId(requestId)
{
    // The standard form is "message: NAME"; without a message it is the code's name alone.
    m_text = message.empty() ? code().message() : message + ": " + code().message();
    if (m_requestId)
        m_description = fmt::format("{}, {}", m_text, utils::toUuidString(*m_requestId));
}

void KorvanOrvelConnectorGrpcError::setRequestId(const boost::uuids::uuid& requestId)
{
    // The description starts again from m_text, so a second call replaces the earlier id instead
    // of appending another.
    m_requestId = requestId;
    m_description = fmt::format("{}, {}", m_text, utils::toUuidString(requestId));
}

const char* KorvanOrvelConnectorGrpcError::what() const noexcept
{
    if (!m_requestId)
        return m_text.c_str();
    // The pointer holds only until setRequestId() rewrites the string or the error is destroyed.
    return m_description.c_str();
}

}  // namespace console

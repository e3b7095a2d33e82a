#pragma once

#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "console/connector/KorvanOrvelConnectorError.h"

namespace console
{

// A failure of one call of the cloud console connector: the value is a gRPC status code in
// GrpcStatusCodeCategory. Once the call's request id is known, what() ends with ", " and its text, so the
// failure can be found in the console's own logs.
class KorvanOrvelConnectorGrpcError : public KorvanOrvelConnectorError
{
public:
    // A failure of the connector itself: INVALID_ARGUMENT (3).
    explicit KorvanOrvelConnectorGrpcError(const std::string& message,
                                           std::optional<boost::uuids::uuid> requestId = std::nullopt);
    // A call's final status: its code and message.
    KorvanOrvelConnectorGrpcError(int statusCode, const std::string& message,
                                  std::optional<boost::uuids::uuid> requestId = std::nullopt);

    const char* what() const noexcept override;

    const std::optional<boost::uuids::uuid>& requestId() const noexcept { return m_requestId; }
    void setRequestId(const boost::uuids::uuid& requestId);

private:
    std::optional<boost::uuids::uuid> m_requestId;
    std::string m_text;
    std::string m_description;
};

}  // namespace console

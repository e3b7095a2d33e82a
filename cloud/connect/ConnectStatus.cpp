/*
 * Translates HTTP status codes into the gRPC codes of the connect API and words the messages that
 * go with them. One switch decides the code; the public functions differ in the text they attach,
 * and those that start from an HTTP status share that switch, so a changed mapping reaches them
 * together.
 */
#include "cloud/connect/ConnectStatus.h"

#include <utility>

#include <fmt/format.h>

namespace vq::server::connect_integration
{

namespace
{

int grpcCodeOfHttpStatus(int httpStatus) noexcept
{
    switch (httpStatus)
    {
    case 102:
    case 200:
    case 201:
    case 202:
    case 204:
        return connect_code::Ok;
    // Redirects are no success for a gRPC caller, who cannot follow them.
    case 300:
    case 301:
    case 302:
    case 304:
        return connect_code::Unknown;
    case 400:
        return connect_code::InvalidArgument;
    case 401:
    case 407:
        return connect_code::Unauthenticated;
    case 403:
        return connect_code::PermissionDenied;
    case 404:
    case 410:
        return connect_code::NotFound;
    case 405:
    case 409:
        return connect_code::FailedPrecondition;
    case 408:
    case 504:
        return connect_code::DeadlineExceeded;
    case 429:
        return connect_code::ResourceExhausted;
    case 501:
        return connect_code::Unimplemented;
    case 502:
    case 503:
        return connect_code::Unavailable;
    // Catches 500 and also success codes not listed above: 206 gives INTERNAL, not OK.
    default:
        return connect_code::Internal;
    }
}

}  // namespace

ConnectStatus httpStatusToGrpcStatus(int httpStatus, std::string message)
{
    return ConnectStatus{grpcCodeOfHttpStatus(httpStatus), std::move(message)};
}

ConnectStatus replyStatus(int httpStatus)
{
    return httpStatusToGrpcStatus(httpStatus, fmt::format("Sub service failure with code: {}", httpStatus));
}

ConnectStatus makeInternalErrorStatus(const std::string& text)
{
    return ConnectStatus{connect_code::Internal, fmt::format("Internal error: {}", text)};
}

// 403 with code 7 gives PERMISSION_DENIED and "Sub service failure with status: 403 and code: 7".
ConnectStatus makeSubServiceFailureStatus(int httpStatus, std::uint64_t messageCode)
{
    return httpStatusToGrpcStatus(
        httpStatus, fmt::format("Sub service failure with status: {} and code: {}", httpStatus, messageCode));
}

}  // namespace vq::server::connect_integration

#pragma once

// The outcome of one cloud connect call as the services decide it: a gRPC status code and its message.
// The services build it without the gRPC headers; the gRPC-facing code turns it into a grpc::Status.

#include <cstdint>
#include <string>

namespace vq::server::connect_integration
{

// The gRPC status codes the connect services answer with, by their published numbers.
namespace connect_code
{
inline constexpr int Ok = 0;
inline constexpr int Unknown = 2;
inline constexpr int InvalidArgument = 3;
inline constexpr int DeadlineExceeded = 4;
inline constexpr int NotFound = 5;
inline constexpr int PermissionDenied = 7;
inline constexpr int ResourceExhausted = 8;
inline constexpr int FailedPrecondition = 9;
inline constexpr int Unimplemented = 12;
inline constexpr int Internal = 13;
inline constexpr int Unavailable = 14;
inline constexpr int Unauthenticated = 16;
}  // namespace connect_code

struct ConnectStatus
{
    int code = connect_code::Ok;
    std::string message;

    bool ok() const noexcept { return code == connect_code::Ok; }
};

// The status of an HTTP status code with that message: 2xx successes give OK, the client and server
// errors their gRPC counterparts, every code without one INTERNAL.
ConnectStatus httpStatusToGrpcStatus(int httpStatus, std::string message);

// A handler's reply status as the caller sees it: its code by httpStatusToGrpcStatus, the message
// "Sub service failure with code: <status>" (also when the code is OK).
ConnectStatus replyStatus(int httpStatus);

// INTERNAL with "Internal error: <text>".
ConnectStatus makeInternalErrorStatus(const std::string& text);

// A refusal the public API raised: "Sub service failure with status: <status> and code: <code>", its
// code by httpStatusToGrpcStatus of the HTTP status.
ConnectStatus makeSubServiceFailureStatus(int httpStatus, std::uint64_t messageCode);

}  // namespace vq::server::connect_integration

#pragma once

// For the gRPC-facing sources of the connect services only: it includes the gRPC headers.

#include <grpcpp/support/status.h>

#include "cloud/connect/ConnectStatus.h"

namespace vq::server::connect_integration
{

inline grpc::Status toGrpcStatus(const ConnectStatus& status)
{
    return grpc::Status(static_cast<grpc::StatusCode>(status.code), status.message);
}

}  // namespace vq::server::connect_integration

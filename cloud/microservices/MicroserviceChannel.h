#pragma once

#include <memory>

#include <boost/uuid/uuid.hpp>

namespace grpc
{
class Channel;
}  // namespace grpc

namespace microservice_api
{

// The server's UUID and the one gRPC channel to the cloud ingress that every client factory receives; the
// channel is empty when the ingress is disabled or its settings are invalid.
struct MicroserviceChannel
{
    boost::uuids::uuid serverUuid{};
    std::shared_ptr<grpc::Channel> channel;

    // Throws MicroserviceApiError "Kelvo channel is not initialized" when the channel is empty.
    void ensureInitialized() const;
};

}  // namespace microservice_api

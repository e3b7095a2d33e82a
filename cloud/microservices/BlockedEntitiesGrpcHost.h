#pragma once

namespace microservice_api
{

// The blocked-entities service family's in-cluster address, which the ingress routes by.
inline constexpr const char* BlockedEntitiesGrpcHost = "nimbra-blocked-entities:50051";

}  // namespace microservice_api

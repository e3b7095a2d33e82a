#pragma once

#include <memory>

namespace blocked_entities::executables::v1
{
class GetResponse;
}  // namespace blocked_entities::executables::v1

class IReporting;

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace microservice_api
{

class OperationContext;
struct MicroserviceChannel;

// The cloud's current blocking decisions for every static group and device.
class IBlockedEntitiesApi
{
public:
    virtual ~IBlockedEntitiesApi() = default;
    // Throws BlockedEntitiesApiError.
    virtual blocked_entities::executables::v1::GetResponse getState(const OperationContext& context) = 0;
};

// The working client when NimbraMicroservices.Enabled, else one that answers an empty state.
std::unique_ptr<IBlockedEntitiesApi> createBlockedEntitiesApi(utils::ConfigurationManager* configuration,
                                                              IReporting* reporting,
                                                              const MicroserviceChannel* channel);

}  // namespace microservice_api

#include "cloud/microservices/IBlockedEntitiesApi.h"

#include "blocked_entities/executables/v1/state_service.grpc.pb.h"
#include "cloud/microservices/BlockedEntitiesGrpcHost.h"
#include "cloud/microservices/MicroserviceApi.h"
#include "cloud/microservices/MicroserviceApiError.h"
#include "common/config/ConfigurationManager.h"

namespace microservice_api
{

namespace
{

namespace be = blocked_entities::executables::v1;

class BlockedEntitiesApi final : public IBlockedEntitiesApi,
                                 public IMicroserviceApi<be::ExecutableStateService, BlockedEntitiesApiError>
{
public:
    using IMicroserviceApi::IMicroserviceApi;

    be::GetResponse getState(const OperationContext& context) override
    {
        const be::GetRequest request;
        be::GetResponse response;
        const grpc::Status status = callWithRetry(context, &Stub::Get, request, response);
        if (!status.ok())
            throw BlockedEntitiesApiError(status.error_message(), false);
        return response;
    }
};

class DummyBlockedEntitiesApi final : public IBlockedEntitiesApi
{
public:
    be::GetResponse getState(const OperationContext&) override { return {}; }
};

}  // namespace

std::unique_ptr<IBlockedEntitiesApi> createBlockedEntitiesApi(utils::ConfigurationManager* configuration,
                                                              IReporting* reporting, const MicroserviceChannel* channel)
{
    if (!configuration->getBool("NimbraMicroservices", "Enabled", false))
        return std::make_unique<DummyBlockedEntitiesApi>();
    channel->ensureInitialized();
    auto client = std::make_unique<BlockedEntitiesApi>(
        MicroserviceClientConfig{"BlockedEntitiesMicroservice", "NimbraMicroservices", BlockedEntitiesGrpcHost},
        *channel, *reporting);
    configuration->addListener(client->listener());
    return client;
}

}  // namespace microservice_api

#include "cloud/microservices/IRemediationApi.h"

#include "blocked_entities/executables/v1/remediation_service.grpc.pb.h"
#include "cloud/microservices/BlockedEntitiesGrpcHost.h"
#include "cloud/microservices/MicroserviceApi.h"
#include "cloud/microservices/MicroserviceApiError.h"
#include "common/config/ConfigurationManager.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/HexText.h"
#include "common/utils/UuidText.h"

namespace microservice_api
{

namespace
{

namespace be = blocked_entities::executables::v1;

class RemediationApi final : public IRemediationApi,
                             public IMicroserviceApi<be::ExecutableRemediationService, RemediationApiError>
{
public:
    using IMicroserviceApi::IMicroserviceApi;

    // The request is built once and sent unchanged on both attempts. A hash the module lacks is
    // left out of it.
    be::RemediateResponse remediate(const OperationContext& context, const utils::UniqueModuleIdentifier& module,
                                    const boost::uuids::uuid& tenant, const RuleCloudIdentity& rule,
                                    bool clean) override
    {
        be::RemediateRequest request;
        auto* hashes = request.mutable_executable()->mutable_hashes();
        if (module.sha1)
            hashes->mutable_sha1()->set_hex_digest(utils::toHexString(module.sha1->data(), module.sha1->size(), false));
        if (module.sha256)
            hashes->mutable_sha256()->set_hex_digest(
                utils::toHexString(module.sha256->data(), module.sha256->size(), false));
        request.set_tenant_uuid(utils::toUuidString(tenant));
        request.set_response_action(clean ? be::RESPONSE_ACTION_BLOCK_AND_CLEAN : be::RESPONSE_ACTION_BLOCK_ONLY);
        request.mutable_triggering_rule()->set_uuid(utils::toUuidString(rule.uuid));
        // Set without a check, so a rule with no definition sends the nil UUID as text.
        request.mutable_triggering_rule()->set_definition_uuid(utils::toUuidString(rule.definitionUuid));
        be::RemediateResponse response;
        const grpc::Status status = callWithRetry(context, &Stub::Remediate, request, response);
        // UNKNOWN and UNAVAILABLE never get here, as callWithRetry retries them and then throws by
        // itself. What is left, such as PERMISSION_DENIED, failed on its last attempt and is
        // reported with retriesExhausted false.
        if (!status.ok())
            throw RemediationApiError(status.error_message(), false);
        return response;
    }
};

// Used when the microservices are switched off: callers get a default response and no error.
class DummyRemediationApi final : public IRemediationApi
{
public:
    be::RemediateResponse remediate(const OperationContext&, const utils::UniqueModuleIdentifier&,
                                    const boost::uuids::uuid&, const RuleCloudIdentity&, bool) override
    {
        return {};
    }
};

}  // namespace

std::unique_ptr<IRemediationApi> createRemediationApi(utils::ConfigurationManager* configuration, IReporting* reporting,
                                                      const MicroserviceChannel* channel)
{
    // Decided before the channel is touched, so a server with the microservices off needs no
    // ingress channel.
    if (!configuration->getBool("NimbraMicroservices", "Enabled", false))
        return std::make_unique<DummyRemediationApi>();
    channel->ensureInitialized();
    auto client = std::make_unique<RemediationApi>(
        MicroserviceClientConfig{"BlockedEntitiesMicroservice", "NimbraMicroservices", BlockedEntitiesGrpcHost},
        *channel, *reporting);
    // Until it is registered, the listener runs on its defaults: no call logging and a 60 second
    // deadline.
    configuration->addListener(client->listener());
    return client;
}

}  // namespace microservice_api

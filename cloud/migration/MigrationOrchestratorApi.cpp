/*
 * Asks the cloud's migration orchestrator whether the export is due and records how it ended. Both
 * calls identify the installation by the console server UUID, which is read once when the client
 * is built, and both go through the base class's retrying call. A call that still fails becomes a
 * MigrationOrchestratorApiError carrying the gRPC message. When the microservices are disabled,
 * the factory returns a client that makes no calls. The status names used in the export's log
 * lines are defined here too.
 */
#include "cloud/microservices/MicroserviceApi.h"
#include "cloud/migration/IMigrationOrchestratorApi.h"
#include "cloud/migration/MigrationOrchestratorApiError.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/errors/Bug.h"
#include "vq_legacy_proxy/migration_orchestrator/v1beta/migration_service.grpc.pb.h"

namespace nimbra
{

std::string_view exportMigrationStatusName(ExportMigrationStatus status) noexcept
{
    // There is no default label, so the compiler can warn when an enumerator is added without a
    // name.
    switch (status)
    {
    case ExportMigrationStatus::UNSPECIFIED:
        return "UNSPECIFIED";
    case ExportMigrationStatus::PENDING:
        return "PENDING";
    case ExportMigrationStatus::FAILED:
        return "FAILED";
    case ExportMigrationStatus::SUCCEEDED:
        return "SUCCEEDED";
    case ExportMigrationStatus::DISABLED:
        return "DISABLED";
    }
    // The service's answer is mapped into the enumeration when it is read.
    VQ_BUG_IF(true, "a migration status outside its enumeration");
    return "";
}

}  // namespace nimbra

namespace microservice_api
{

namespace
{

namespace mo = vq_legacy_proxy::migration_orchestrator::v1beta;
using nimbra::ExportMigrationStatus;

constexpr const char* MigrationOrchestratorGrpcHost = "nimbra-vq-legacy-proxy:50051";

class MigrationOrchestratorApi final : public IMigrationOrchestratorApi,
                                       public IMicroserviceApi<mo::MigrationService, MigrationOrchestratorApiError>
{
public:
    // The UUID lookup in the initializer list may throw, so a client that exists has the identity
    // its requests need.
    MigrationOrchestratorApi(const MicroserviceChannel& channel, IReporting& reporting,
                             const utils::ConfigurationManager& configuration)
        : IMicroserviceApi(MicroserviceClientConfig{"VqLegacyProxyMicroservice", "NimbraMicroservices",
                                                    MigrationOrchestratorGrpcHost},
                           channel, reporting),
          m_consoleServerUuid(consoleServerUuid(configuration))
    {
    }

    ExportMigrationStatus getMigrationStatus(const OperationContext& context) override
    {
        mo::GetInstanceRoutingStateRequest request;
        request.set_tovra_uuid(m_consoleServerUuid);
        mo::GetInstanceRoutingStateResponse response;
        const grpc::Status status = callWithRetry(context, &Stub::GetInstanceRoutingState, request, response);
        if (!status.ok())
            throw MigrationOrchestratorApiError(status.error_message(), false);
        // Unset protobuf submessages read as default instances, so an answer without a state or
        // migration gives 0 here rather than a failure.
        const int value = response.state().migration().status();
        // The wire may carry a number that this enumeration does not know. The range test keeps 1
        // to 4, so 4 becomes DISABLED, while 0 or 7 becomes UNSPECIFIED and does not start an
        // export. A status added to the enumeration needs this range widened.
        return value >= 1 && value <= 4 ? static_cast<ExportMigrationStatus>(value)
                                        : ExportMigrationStatus::UNSPECIFIED;
    }

    void setMigrationStatus(const OperationContext& context, ExportMigrationStatus status) override
    {
        mo::RecordMigrationAttemptRequest request;
        request.set_tovra_uuid(m_consoleServerUuid);
        // The attempt result is a separate enumeration of the service, so the two values are
        // mapped by name rather than cast. Any other status throws before the request is sent.
        if (status == ExportMigrationStatus::FAILED)
            request.set_result(mo::MIGRATION_ATTEMPT_RESULT_FAILED);
        else if (status == ExportMigrationStatus::SUCCEEDED)
            request.set_result(mo::MIGRATION_ATTEMPT_RESULT_SUCCEEDED);
        else
            throw MigrationOrchestratorApiError("Migration status can only be set to SUCCEEDED or FAILED", false);
        mo::RecordMigrationAttemptResponse response;
        const grpc::Status result = callWithRetry(context, &Stub::RecordMigrationAttempt, request, response);
        if (!result.ok())
            throw MigrationOrchestratorApiError(result.error_message(), false);
    }

private:
    static std::string consoleServerUuid(const utils::ConfigurationManager& configuration)
    {
        // Static because it runs while the object is still being constructed, and so cannot depend
        // on its members.
        auto uuid = utils::getConsoleServerUuid(&configuration);
        if (!uuid)
            throw MigrationOrchestratorApiError("Can't obtain VQC or Tovra UUIDs", false);
        // Returning the dereferenced optional would copy the string; the optional is local and
        // about to go, so its content is moved out.
        return std::move(*uuid);
    }

    std::string m_consoleServerUuid;
};

// Its UNSPECIFIED answer is not PENDING, so a caller that exports only on PENDING does nothing
// with this client.
class DummyMigrationOrchestratorApi final : public IMigrationOrchestratorApi
{
public:
    ExportMigrationStatus getMigrationStatus(const OperationContext&) override
    {
        return ExportMigrationStatus::UNSPECIFIED;
    }
    void setMigrationStatus(const OperationContext&, ExportMigrationStatus) override {}
};

}  // namespace

std::unique_ptr<IMigrationOrchestratorApi> createMigrationOrchestratorApi(utils::ConfigurationManager* configuration,
                                                                          IReporting* reporting,
                                                                          const MicroserviceChannel* channel)
{
    // Tested first, so the channel is not touched while the microservices are disabled.
    if (!configuration->getBool("NimbraMicroservices", "Enabled", false))
        return std::make_unique<DummyMigrationOrchestratorApi>();
    // Must come before the client is built, since the constructor takes the channel by reference
    // and passes it to the base class.
    channel->ensureInitialized();
    auto client = std::make_unique<MigrationOrchestratorApi>(*channel, *reporting, *configuration);
    // Registered after construction has succeeded, so a missing UUID leaves no listener behind in
    // the configuration.
    configuration->addListener(client->listener());
    return client;
}

}  // namespace microservice_api

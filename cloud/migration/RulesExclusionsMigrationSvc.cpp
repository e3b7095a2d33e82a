/*
 * Implements the rules and exclusions export as one client-streaming gRPC call. The migrator opens
 * the call when it is constructed, write feeds it, and close ends the writing and takes the
 * status. The service's answer can be read after that. The factory at the end combines the
 * migrator with the generic stream service.
 */
#include "cloud/migration/CancelOnStop.h"
#include "cloud/migration/IMigrationStreamServices.h"
#include "cloud/migration/MigrationStreamService.h"
#include "cloud/migration/MigrationStreamWriter.h"
#include "rule_management/v1beta/migration_service.grpc.pb.h"

namespace microservice_api
{

namespace
{

namespace rmmig = rule_management::v1beta;

constexpr const char* RuleMigrationGrpcHost = "nimbra-rule-management:50051";

class RulesExclusionsStreamMigrator final : public IRulesExclusionsMigrationSvc::IStreamMigrator
{
public:
    // Opening the call uses the context and the response buffer, so both are declared before
    // m_call: they exist when it starts and are destroyed after it.
    RulesExclusionsStreamMigrator(IReporting& reporting, std::shared_ptr<grpc::ClientContext> context,
                                  rmmig::MigrationService::StubInterface& stub, bool log)
        : m_context(std::move(context)),
          m_call(reporting, log, "RulesExclusionsMigrationSvc",
                 stub.MigrateRulesAndExclusions(m_context.get(), &m_response)),
          m_cancelOnStop(m_context)
    {
    }

    ~RulesExclusionsStreamMigrator() override
    {
        // A call whose status was never taken is ended here, so that its writer can be released.
        if (!m_call.finished())
            m_context->TryCancel();
    }

    bool write(const std::vector<rmmig::MigrateRulesAndExclusionsRequest>& requests, const OnSent& onSent) override
    {
        return m_call.write(requests, onSent, [](const rmmig::MigrateRulesAndExclusionsRequest& request) {
            return request.request_id();
        });
    }

    // Tells the server that no more requests follow before asking for the status; finish alone
    // skips that step. Repeating either is harmless, since the writer keeps the first status.
    grpc::Status close() override
    {
        m_call.writesDone();
        return finish();
    }

    grpc::Status finish() override { return m_call.finish(); }

    // gRPC fills the response while the status is taken, so it means nothing before close or
    // finish. Each call traces it again when logging is on.
    const rmmig::MigrateRulesAndExclusionsResponse& response() const override
    {
        m_call.trace(m_response);
        return m_response;
    }

private:
    rmmig::MigrateRulesAndExclusionsResponse m_response;
    std::shared_ptr<grpc::ClientContext> m_context;
    MigrationStreamWriter<rmmig::MigrateRulesAndExclusionsRequest,
                          grpc::ClientWriterInterface<rmmig::MigrateRulesAndExclusionsRequest>>
        m_call;
    CancelOnStop m_cancelOnStop;
};

}  // namespace

std::unique_ptr<IRulesExclusionsMigrationSvc>
createRulesExclusionsMigrationSvc(utils::ConfigurationManager* configuration, IReporting* reporting,
                                  const MicroserviceChannel* channel)
{
    using Service =
        MigrationStreamService<IRulesExclusionsMigrationSvc, rmmig::MigrationService, RulesExclusionsStreamMigrator>;
    // Configuration and reporting are dereferenced at once and must not be null; the channel is
    // used only if the microservices are enabled.
    return Service::create(
        MicroserviceClientConfig{"RuleManagementMicroservice", "NimbraMicroservices", RuleMigrationGrpcHost},
        *configuration, *reporting, channel);
}

}  // namespace microservice_api

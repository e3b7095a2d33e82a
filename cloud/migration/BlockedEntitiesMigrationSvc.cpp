/*
 * Sends blocked executables over one bidirectional gRPC call while a second thread collects the
 * answers. The caller's thread writes requests; the reader thread, started with the object,
 * appends responses to a vector that has no lock. The calls therefore go in the order write, then
 * close or finish, then responses. The factory at the end plugs this migrator into the shared
 * MigrationStreamService template.
 */
#include <atomic>
#include <thread>

#include "blocked_entities/executables/v1/migration_service.grpc.pb.h"
#include "cloud/microservices/BlockedEntitiesGrpcHost.h"
#include "cloud/migration/CancelOnStop.h"
#include "cloud/migration/IMigrationStreamServices.h"
#include "cloud/migration/MigrationStreamService.h"
#include "cloud/migration/MigrationStreamWriter.h"

namespace microservice_api
{

namespace
{

namespace bemig = blocked_entities::executables::v1;

class BlockedEntitiesStreamMigrator final : public IBlockedEntitiesMigrationSvc::IStreamMigrator
{
public:
    BlockedEntitiesStreamMigrator(IReporting& reporting, std::shared_ptr<grpc::ClientContext> context,
                                  bemig::ExecutableMigrationService::StubInterface& stub, bool log)
        : m_reporting(reporting),
          m_context(std::move(context)),
          m_call(reporting, log, "BlockedEntitiesMigrationSvc", stub.Migrate(m_context.get())),
          m_cancelOnStop(m_context)
    {
        // Started in the body, once the members it uses exist. Reading alongside the writes keeps
        // unread answers from filling the flow-control window and stalling both sides.
        m_reader = std::thread([this] { readResponses(); });
    }

    ~BlockedEntitiesStreamMigrator() override
    {
        // Cancelling makes a pending Read return false, so the join below does not wait for the
        // server to end the stream.
        m_context->TryCancel();
        if (m_reader.joinable())
            m_reader.join();
    }

    bool write(const std::vector<bemig::MigrateRequest>& requests, const OnSent& onSent) override
    {
        return m_call.write(requests, onSent, [](const bemig::MigrateRequest& request) { return request.sequence(); });
    }

    grpc::Status close() override
    {
        // Half-closes the stream; a server that waits for the end of the requests would otherwise
        // keep the reader, and so finish, waiting.
        m_call.writesDone();
        return finish();
    }

    grpc::Status finish() override
    {
        // The join lets the reader drain the stream before the status is taken, and makes its
        // appends visible to responses(). After an earlier finish the thread is no longer joinable
        // and this is skipped.
        if (m_reader.joinable())
            m_reader.join();
        return m_call.finish();
    }

    const std::vector<bemig::MigrateResponse>& responses() const override { return m_responses; }

private:
    void readResponses()
    {
        try
        {
            bemig::MigrateResponse response;
            // Read returns false both at a normal end and on a broken or cancelled call; the
            // status from finish tells them apart.
            while (m_call.stream().Read(&response))
            {
                m_call.trace(response);
                m_responses.push_back(response);
            }
        }
        catch (const std::exception& e)
        {
            // An exception leaving a thread function would end the process through std::terminate.
            m_reporting.logWithException(Debug, e, "BlockedEntitiesMigrationSvc: reader thread failed");
        }
    }

    IReporting& m_reporting;
    std::vector<bemig::MigrateResponse> m_responses;
    // Declared before m_call, which is opened on the raw pointer, so the context is built first
    // and destroyed after the call.
    std::shared_ptr<grpc::ClientContext> m_context;
    MigrationStreamWriter<bemig::MigrateRequest,
                          grpc::ClientReaderWriterInterface<bemig::MigrateRequest, bemig::MigrateResponse>>
        m_call;
    CancelOnStop m_cancelOnStop;
    std::thread m_reader;
};

}  // namespace

std::unique_ptr<IBlockedEntitiesMigrationSvc>
createBlockedEntitiesMigrationSvc(utils::ConfigurationManager* configuration, IReporting* reporting,
                                  const MicroserviceChannel* channel)
{
    using Service = MigrationStreamService<IBlockedEntitiesMigrationSvc, bemig::ExecutableMigrationService,
                                           BlockedEntitiesStreamMigrator>;
    return Service::create(
        MicroserviceClientConfig{"BlockedEntitiesMicroservice", "NimbraMicroservices", BlockedEntitiesGrpcHost},
        *configuration, *reporting, channel);
}

}  // namespace microservice_api

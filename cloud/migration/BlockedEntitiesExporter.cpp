/*
 * Streams the blocked entities from the database to the cloud migration service and records for
 * each one how far it got. An attempt counts the rows, opens a stream, pushes the rows page by
 * page and then stores the service's answers. The row's export id ties these steps together: it
 * goes out as the request's sequence, and the sequence selects the status record both on sending
 * and on the answer. Records of one attempt share its start time. The whole attempt runs inside
 * the bounded retry, so a second attempt counts and pages from the beginning.
 */
#include "cloud/migration/BlockedEntitiesExporter.h"

#include <cmath>

#include "blocked_entities/executables/v1/migration_service.grpc.pb.h"
#include "cloud/incidents/GrpcStatusText.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/MicroserviceApi.h"
#include "cloud/microservices/MicroserviceApiError.h"
#include "cloud/migration/DummyExportDataWorker.h"
#include "cloud/migration/IMigrationStreamServices.h"
#include "cloud/migration/MigrationExportSupport.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/EdrExportRecords.h"
#include "db/access/ICloudExportData.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"

namespace nimbra
{

namespace
{

namespace bexp = blocked_entities::executables::v1;
using Migrator = microservice_api::IBlockedEntitiesMigrationSvc::IStreamMigrator;

// Written with each status stored here, whether for a sent row or an answer.
constexpr std::int32_t BlockedKind = 0;

void setAttribution(bexp::Attribution& target, const da::ExportAttribution& source)
{
    target.mutable_author()->mutable_user_id()->set_uuid(source.user);
    setTimestamp(*target.mutable_timestamp(), source.timestamp.time_since_epoch().count());
}

// Halves round away from zero: 0.125 becomes 12.5, then 13, then 0.13.
double roundToHundredths(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// Never returns null. An unknown group and a node without a company group both end in the same
// exception, so callers can use the result unchecked.
groups::INodePtr findTenantNode(groups::IGroupsManager& groups, std::int32_t groupId)
{
    const groups::INodePtr node = groups.findById(groupId);
    groups::INodePtr tenant = node ? node->getCompanyGroup() : nullptr;
    if (!tenant)
        throw microservice_api::MicroserviceApiError(fmt::format("Tenant node not found for group: {}", groupId),
                                                     false);
    return tenant;
}

// Builds the request for one row. Optional columns without a value leave their field unset, and so
// do nil UUIDs, so the service can tell "not known" from a real value. Throws when the row's group
// has no tenant.
bexp::MigrateRequest buildBlockedRequest(groups::IGroupsManager& groups, const da::BlockedEntityExportData& row)
{
    const groups::INodePtr tenant = findTenantNode(groups, row.groupId);
    bexp::MigrateRequest request;
    request.set_sequence(static_cast<std::uint64_t>(row.exportId));
    if (const da::NodeUuid tenantUuid = tenant->getTenantUuid(); !tenantUuid.uuid().is_nil())
        request.set_tenant_uuid(utils::toUuidString(tenantUuid.uuid()));
    if (const boost::uuids::uuid& groupUuid = tenant->getKey().uuid; !groupUuid.is_nil())
        request.set_access_group_uuid(utils::toUuidString(groupUuid));

    bexp::ExecutableMetadata& metadata = *request.mutable_metadata();
    auto& hashes = *metadata.mutable_hashes();
    // Calling the mutable accessors makes both hash messages present, even when the row has no
    // such hash and the digest stays empty.
    hashes.mutable_sha1();
    hashes.mutable_sha256();
    if (row.sha1)
        hashes.mutable_sha1()->set_hex_digest(utils::toHexString(row.sha1->data(), row.sha1->size(), false));
    if (row.sha256)
        hashes.mutable_sha256()->set_hex_digest(utils::toHexString(row.sha256->data(), row.sha256->size(), false));
    if (row.fileName)
        metadata.set_file_name(*row.fileName);
    if (row.originalFileName)
        metadata.set_original_file_name(*row.originalFileName);
    if (row.fileDescription)
        metadata.set_file_description(*row.fileDescription);
    bexp::Signature& signature = *metadata.mutable_signature();
    if (row.signerName)
        signature.set_signer_name(*row.signerName);
    // Only the listed numbers are cast to the enum; a row with another value is sent with the
    // signature type unset.
    switch (row.signatureType)
    {
    case 50:
    case 60:
    case 70:
    case 75:
    case 80:
    case 90:
        signature.set_signature_type(static_cast<bexp::SignatureType>(row.signatureType));
        break;
    default:
        break;
    }
    bexp::RepunetFindings& findings = *metadata.mutable_repunet_findings();
    if (row.reputationAgeDays)
        findings.set_age_days(static_cast<std::uint32_t>(*row.reputationAgeDays));
    // A popularity of 5 gives 0.4545, sent as 0.45.
    if (row.popularity)
        findings.set_popularity(roundToHundredths(*row.popularity / 11.0));
    // Maps 1 to 0 and 9 to 1 in steps of an eighth: a reputation of 4 gives 0.375, sent as 0.38.
    if (row.reputation)
        findings.set_reputation(roundToHundredths((*row.reputation - 1) * 0.125));

    // Another value leaves the action at the enum's default instead of guessing one.
    if (row.responseAction == 1)
        request.set_response_action(bexp::RESPONSE_ACTION_BLOCK_ONLY);
    else if (row.responseAction == 2)
        request.set_response_action(bexp::RESPONSE_ACTION_BLOCK_AND_CLEAN);
    // A row has one target, so exactly one of the two lists gets an entry.
    if (row.targetIsGroup)
        request.mutable_targets()->add_static_group_uuids(row.targetUuid);
    else
        request.mutable_targets()->add_device_uuids(row.targetUuid);
    if (row.blocked)
        setAttribution(*request.mutable_blocked(), *row.blocked);
    if (row.lastChange)
        setAttribution(*request.mutable_last_changed(), *row.lastChange);
    for (const da::ExportComment& comment : row.comments)
    {
        bexp::MigrateRequestComment& added = *request.add_comments();
        added.set_body(comment.body);
        if (comment.created)
            setAttribution(*added.mutable_created(), *comment.created);
    }
    return request;
}

// Reads and sends page after page until a page comes back empty or a write fails. With 250 rows
// and a batch size of 100 the offsets are 0, 100 and 200, the progress lines show 40, 80 and 100
// percent, and the read at offset 250 ends the loop with true. The caller has ruled out a count of
// zero, which is the divisor of the progress.
bool pushBlockedRequests(IReporting& reporting, groups::IGroupsManager& groups, da::ICloudExportData& data,
                         std::uint64_t batchSize, std::uint64_t count, utils::TimePoint start, Migrator& migrator)
{
    // Handed to the migrator with each page, to store status 1 for a sequence as sent; the
    // answer's status is stored later.
    const microservice_api::OnSent markSent = [&](std::uint64_t sequence) {
        data.setExportDataStatus(da::ExportStatus{sequence, BlockedKind, start, 1, "data send"});
    };
    std::vector<bexp::MigrateRequest> requests;
    bool result = false;
    std::uint64_t offset = 0;
    do
    {
        const std::vector<da::BlockedEntityExportData> rows = data.getBlockedEntitiesExportData(batchSize, offset);
        // An empty first page returns false, as nothing was written although rows had been
        // counted. After that, result is true here, because a failed write has already left the
        // loop.
        if (rows.empty())
            return result;
        // Advances by the rows received, not by batchSize, so a short page does not make the next
        // read skip rows.
        offset += rows.size();
        reporting.info("BlockedEntitiesExporter: Data export - {:.2f}%",
                       static_cast<double>(offset) * 100.0 / static_cast<double>(count));
        requests.clear();
        for (const da::BlockedEntityExportData& row : rows)
            requests.push_back(buildBlockedRequest(groups, row));
        result = migrator.write(requests, markSent);
    } while (result);
    return result;
}

// Stores the outcome of each answer and tells whether the export succeeded as a whole. That takes
// a complete push, as many answers as rows were counted and no FAILED among them: 3 answers for 3
// rows with one SKIPPED still succeed, 2 answers for 3 rows do not. Answers are stored even after
// a failed push, so the rows that were handled keep their result.
bool storeResponseStatuses(da::ICloudExportData& data, std::uint64_t count, bool pushed, utils::TimePoint start,
                           const std::vector<bexp::MigrateResponse>& responses)
{
    bool result = responses.size() == count && pushed;
    for (const bexp::MigrateResponse& response : responses)
    {
        std::int32_t status = 0;
        switch (response.status())
        {
        case bexp::MIGRATION_STATUS_SUCCESS:
            status = 2;
            break;
        case bexp::MIGRATION_STATUS_SKIPPED:
            status = 3;
            break;
        case bexp::MIGRATION_STATUS_FAILED:
            status = 4;
            result = false;
            break;
        default:
            break;
        }
        data.setExportDataStatus(
            da::ExportStatus{response.sequence(), BlockedKind, start, status, response.error_message()});
    }
    return result;
}

}  // namespace

// Takes over the service and the context factory, but only refers to reporting and time, which
// must outlive the exporter.
BlockedEntitiesExporter::BlockedEntitiesExporter(
    IReporting& reporting, std::unique_ptr<microservice_api::IBlockedEntitiesMigrationSvc> service,
    std::unique_ptr<microservice_api::IOperationContextFactory> contexts, utils::ITimeSource& time)
    : m_reporting(reporting), m_service(std::move(service)), m_contexts(std::move(contexts)), m_time(time)
{
}

// Defined where the owned service and factory types are complete, as deleting them through
// unique_ptr requires.
BlockedEntitiesExporter::~BlockedEntitiesExporter() = default;

// Returns true when the last attempt ends with OK, which includes having nothing to export. Other
// statuses that are not retried give false, while a second UNKNOWN or UNAVAILABLE, or a server
// stop during the wait, throws BlockedEntitiesApiError.
bool BlockedEntitiesExporter::exportData(groups::IGroupsManager& groups, const ExportDataAreas& areas,
                                         std::uint64_t batchSize)
{
    da::ICloudExportData& data = areas.exports;
    const grpc::Status status =
        microservice_api::retryAttemptsWithBackoff<microservice_api::BlockedEntitiesApiError>([&]() -> grpc::Status {
            // Start time, count, context and stream are all made inside the attempt, so a retry
            // does not reuse the stream or the count of the failed one.
            const utils::TimePoint start = m_time.now();
            const std::uint64_t count = data.getBlockedEntitiesExportDataCount();
            if (count == 0)
            {
                m_reporting.info("BlockedEntitiesExporter: Data export completed \u2013 no data to export");
                return grpc::Status::OK;
            }
            const microservice_api::OperationContext context = m_contexts->createContext();
            std::unique_ptr<Migrator> migrator = m_service->createStreamMigrator(context);
            return runExportStream(
                m_reporting, "BlockedEntitiesExporter", *migrator,
                [&] {
                    m_reporting.info("BlockedEntitiesExporter: Exporting blocked entities data");
                    // The result of the push is what the next callback receives as pushed.
                    return pushBlockedRequests(m_reporting, groups, data, batchSize, count, start, *migrator);
                },
                [&](bool pushed) { return storeResponseStatuses(data, count, pushed, start, migrator->responses()); });
        });
    return status.ok();
}

std::unique_ptr<EdrDataExporter::IWorker>
createBlockedEntitiesExporter(IReporting& reporting, utils::ConfigurationManager& configuration,
                              const microservice_api::MicroserviceChannel& channel,
                              const ExportContextsMaker& makeContexts, utils::ITimeSource& time)
{
    // Checked first, so the dummy needs neither operation contexts nor a service.
    if (configuration.getBool("NimbraDataExporter", "DummyBlockedEntitiesExporter", false))
    {
        reporting.info("BlockedEntitiesExporter: Create dummy export worker");
        return std::make_unique<DummyExportDataWorker>(true);
    }
    std::unique_ptr<microservice_api::IOperationContextFactory> contexts = makeContexts();
    std::unique_ptr<microservice_api::IBlockedEntitiesMigrationSvc> service =
        microservice_api::createBlockedEntitiesMigrationSvc(&configuration, &reporting, &channel);
    // Both are needed: exportData uses the context factory without a null check, so a missing one
    // has to be caught here.
    if (service->isEnabled() && contexts)
    {
        reporting.info("BlockedEntitiesExporter: Create export worker");
        return std::make_unique<BlockedEntitiesExporter>(reporting, std::move(service), std::move(contexts), time);
    }
    reporting.info("BlockedEntitiesExporter: Unable to create export worker");
    return std::make_unique<DummyExportDataWorker>(false);
}

}  // namespace nimbra

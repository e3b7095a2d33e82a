/*
 * Sends the server's detection settings, rules and exclusions to the cloud over one client stream
 * and keeps a status for what was sent. The free functions turn database rows into requests,
 * RulesPush writes them page by page, and storeMigrationErrors judges the service's summary. A
 * request carries its row's exportId as request id, which is how a reported error finds its way
 * back to the row. exportData wraps the whole sequence in a retry, so an attempt starts again with
 * new counts, a new context and a new stream. The factory at the end chooses between this worker
 * and a dummy.
 */
#include "cloud/migration/RulesExclusionsExporter.h"

#include <array>
#include <charconv>

#include "cloud/incidents/GrpcStatusText.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/MicroserviceApi.h"
#include "cloud/microservices/MicroserviceApiError.h"
#include "cloud/migration/DummyExportDataWorker.h"
#include "cloud/migration/IMigrationStreamServices.h"
#include "cloud/migration/MigrationExportSupport.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/EdrExportRecords.h"
#include "db/access/ICloudExportData.h"
#include "db/access/IConfigurationData.h"

namespace nimbra
{

namespace
{

namespace rexp = rule_management::v1beta;
using RulesMigrator = microservice_api::IRulesExclusionsMigrationSvc::IStreamMigrator;
using Requests = std::vector<rexp::MigrateRulesAndExclusionsRequest>;

// Stored as the kind of every status written here, for rules, exclusions and the settings request
// alike.
constexpr std::int32_t RulesKind = 1;
// The settings request comes from no row and so has no exportId; it uses this fixed id, which the
// rows' ids must stay clear of.
constexpr std::uint64_t InstanceSettingsRequestId = 4'000'000'000'000;
// Used when no score is stored or the stored text is not a plain integer.
constexpr int DefaultMinimalSeverityScore = 39;

// The cloud's action for each bit of a rule's action flags, lowest bit first; 0 where the cloud has none.
constexpr std::array<int, 31> CloudRuleActions = {1,  0,  0, 2, 3, 4,  5, 25, 17, 12, 10, 11, 0,  14, 15, 18,
                                                  19, 16, 0, 6, 7, 13, 8, 9,  20, 0,  21, 22, 23, 24, 26};

// Maps the stored change number to the cloud's enum. A missing type is read as 0 and, like an
// unlisted number, ends as UNSPECIFIED, so a new number has to be added here before the cloud can
// see it.
rexp::LastChangeType cloudChangeType(std::optional<std::int32_t> type)
{
    switch (type.value_or(0))
    {
    case 1:
        return rexp::LAST_CHANGE_TYPE_CREATED;
    case 2:
        return rexp::LAST_CHANGE_TYPE_MODIFIED;
    case 3:
        return rexp::LAST_CHANGE_TYPE_DELETED;
    case 4:
        return rexp::LAST_CHANGE_TYPE_ENABLED;
    case 5:
        return rexp::LAST_CHANGE_TYPE_DISABLED;
    case 70:
        return rexp::LAST_CHANGE_TYPE_EXCLUSION_ADDED_TO_RULE;
    case 71:
        return rexp::LAST_CHANGE_TYPE_EXCLUSION_REMOVED_FROM_RULE;
    case 90:
        return rexp::LAST_CHANGE_TYPE_TAG_ATTACHED;
    case 91:
        return rexp::LAST_CHANGE_TYPE_TAG_DETACHED;
    case 121:
        return rexp::LAST_CHANGE_TYPE_TARGETS_MODIFIED;
    case 122:
        return rexp::LAST_CHANGE_TYPE_ACCESS_GROUP_MODIFIED;
    default:
        return rexp::LAST_CHANGE_TYPE_UNSPECIFIED;
    }
}

// Fills the part that rules and exclusions have in common, for both request builders.
void fillCommon(rexp::CommonConfigData& target, const da::ExportCommonData& common)
{
    target.set_uuid(common.uuid);
    target.set_enabled(common.enabled);
    target.set_access_group_uuid(common.accessGroupUuid);
    target.set_author_uuid(common.authorUuid);
    setTimestamp(*target.mutable_creation_timestamp(), common.created);
    if (common.lastChange)
    {
        // mutable_last_change creates the submessage, so it is called only when there is a change;
        // otherwise the cloud would receive an empty one instead of none.
        rexp::LastChange& change = *target.mutable_last_change();
        change.set_changed_by_uuid(common.lastChange->user);
        setTimestamp(*change.mutable_change_timestamp(), common.lastChange->timestamp.time_since_epoch().count());
        change.set_change_type(cloudChangeType(common.lastChange->type));
    }
    for (const std::string& target_uuid : common.targets)
        target.add_target_uuids(target_uuid);
    for (const std::string& tag : common.tags)
        target.add_tags(tag);
}

// Translates a flag word through CloudRuleActions: flags 11 has bits 0, 1 and 3 set, which adds
// action 1, nothing for bit 1, and action 2. The cast to unsigned keeps the shift free of sign
// extension. The table has 31 entries, so bit 31 is not looked at.
void addActions(rexp::RuleConfigData& config, std::int32_t flags)
{
    for (std::size_t bit = 0; bit < CloudRuleActions.size(); ++bit)
        if ((static_cast<std::uint32_t>(flags) >> bit) & 1u && CloudRuleActions[bit] != 0)
            config.add_active_actions(static_cast<rexp::RuleAction>(CloudRuleActions[bit]));
}

// The presence of an XML definition decides whether the rule goes out as custom or as built-in.
// Both branches only pick where config points, inside the request, and the shared fields are then
// filled through it.
rexp::MigrateRulesAndExclusionsRequest ruleExportRequest(const da::RuleExportData& row)
{
    rexp::MigrateRulesAndExclusionsRequest request;
    request.set_request_id(static_cast<std::uint64_t>(row.exportId));
    rexp::RuleConfigData* config = nullptr;
    if (row.xmlDefinition)
    {
        request.mutable_custom_rule()->set_xml_definition(*row.xmlDefinition);
        config = request.mutable_custom_rule()->mutable_config();
    }
    else
        config = request.mutable_builtin_rule()->mutable_config();
    fillCommon(*config->mutable_rule_config(), row.common);
    addActions(*config, row.actions);
    if (row.furtherActions)
        addActions(*config, *row.furtherActions);
    return request;
}

// Works as ruleExportRequest does, with the definition deciding between custom and built-in. Name
// and description are sent for a custom exclusion only; a built-in one carries its common data and
// the rules it belongs to.
rexp::MigrateRulesAndExclusionsRequest exclusionExportRequest(const da::ExclusionExportData& row)
{
    rexp::MigrateRulesAndExclusionsRequest request;
    request.set_request_id(static_cast<std::uint64_t>(row.exportId));
    rexp::ExclusionConfigData* config = nullptr;
    if (row.definition)
    {
        rexp::CustomExclusionData& custom = *request.mutable_custom_exclusion();
        if (row.name)
            custom.set_name(*row.name);
        if (row.description)
            custom.set_description(*row.description);
        custom.set_xml_definition(*row.definition);
        config = custom.mutable_config();
    }
    else
        config = request.mutable_builtin_exclusion()->mutable_config();
    fillCommon(*config->mutable_exclusion_config(), row.common);
    for (const std::string& rule : row.ruleUuids)
        config->add_rule_uuids(rule);
    return request;
}

// The sending side of a single attempt. It keeps references only, so the areas and the migrator
// must outlive it, and it stamps all its statuses with the same start time.
class RulesPush
{
public:
    RulesPush(IReporting& reporting, const ExportDataAreas& data, utils::TimePoint start, RulesMigrator& migrator)
        : m_reporting(reporting), m_data(data), m_start(start), m_migrator(migrator)
    {
    }

    // The status is written from the callback that follows each accepted request, not after the
    // batch. If the third of five requests is refused, the first two are already marked with
    // status 1 and push returns false.
    bool push(const Requests& requests)
    {
        return m_migrator.write(requests, [this](std::uint64_t id) {
            m_data.exports.setExportDataStatus(da::ExportStatus{id, RulesKind, m_start, 1, "data send"});
        });
    }

    bool instanceSettings(bool detectOnly)
    {
        m_reporting.info("RulesExclusionsExporter: Exporting instance settings data");
        int score = DefaultMinimalSeverityScore;
        if (const std::optional<std::string> stored =
                m_data.configuration.getConfigValue("newRulesMinimalSeverityScore"))
        {
            // The text counts only if from_chars consumes all of it: \"45\" gives 45, while
            // \"45x\" or a number too large for int leaves the default of 39.
            int parsed = 0;
            const auto [end, error] = std::from_chars(stored->data(), stored->data() + stored->size(), parsed);
            if (error == std::errc() && end == stored->data() + stored->size())
                score = parsed;
        }
        Requests requests(1);
        requests[0].set_request_id(InstanceSettingsRequestId);
        requests[0].mutable_instance_settings()->set_min_enabled_severity_score(score);
        requests[0].mutable_instance_settings()->set_detect_only(detectOnly);
        return push(requests);
    }

    // A kind without entries pushes nothing and succeeds, so that a server with rules but no exclusions (or
    // the other way round) can migrate; the summary still has to account for every entry.
    template <typename Row, typename ReadBatch, typename BuildRequest>
    bool entries(const char* label, std::uint64_t count, std::uint64_t batchSize, ReadBatch readBatch,
                 BuildRequest buildRequest)
    {
        m_reporting.info("RulesExclusionsExporter: {}", label);
        if (count == 0)
            return true;
        Requests requests;
        // Stays false until a page has been pushed, so a first page that comes back empty although
        // count is above 0 fails the export.
        bool result = false;
        std::uint64_t offset = 0;
        do
        {
            // Pages until an empty one arrives or a push fails. With 250 rows and a batch size of
            // 100 the offsets are 0, 100 and 200, the progress reads 40%, 80% and 100%, and the
            // empty page at 250 ends the loop with true.
            const std::vector<Row> rows = readBatch(batchSize, offset);
            if (rows.empty())
                return result;
            offset += rows.size();
            m_reporting.info("RulesExclusionsExporter: Data export - {:.2f}%",
                             static_cast<double>(offset) * 100.0 / static_cast<double>(count));
            requests.clear();
            for (const Row& row : rows)
                requests.push_back(buildRequest(row));
            result = push(requests);
        } while (result);
        return result;
    }

private:
    IReporting& m_reporting;
    const ExportDataAreas& m_data;
    utils::TimePoint m_start;
    RulesMigrator& m_migrator;
};

// Records the entries the service rejected and decides whether the attempt succeeded. All three
// conditions are needed: with a count of 10, nine processed entries fail the attempt even without
// a reported error, and so does a push that stopped early. The count covers rules and exclusions,
// not the settings request.
bool storeMigrationErrors(IReporting& reporting, da::ICloudExportData& data, std::uint64_t count, bool pushed,
                          utils::TimePoint start, const rexp::MigrateRulesAndExclusionsResponse& response)
{
    for (const rexp::MigrationError& error : response.errors())
    {
        // An error with id 0 belongs to no row, so it is logged and no status is stored.
        if (error.request_id() == 0)
        {
            reporting.info("RulesExclusionsExporter: Warning - {}", error.error_message());
            continue;
        }
        data.setExportDataStatus(da::ExportStatus{error.request_id(), RulesKind, start, 4, error.error_message()});
    }
    return response.processed_entries() == count && response.failed_entries() == 0 && pushed;
}

}  // namespace

RulesExclusionsExporter::RulesExclusionsExporter(
    IReporting& reporting, std::unique_ptr<microservice_api::IRulesExclusionsMigrationSvc> service,
    std::unique_ptr<microservice_api::IOperationContextFactory> contexts, bool detectOnly, utils::ITimeSource& time)
    : m_reporting(reporting),
      m_service(std::move(service)),
      m_contexts(std::move(contexts)),
      m_detectOnly(detectOnly),
      m_time(time)
{
}

// Defined here because the header only declares the service and context factory types, and
// unique_ptr needs them complete to delete them.
RulesExclusionsExporter::~RulesExclusionsExporter() = default;

bool RulesExclusionsExporter::exportData(groups::IGroupsManager&, const ExportDataAreas& areas, std::uint64_t batchSize)
{
    da::ICloudExportData& data = areas.exports;
    const grpc::Status status =
        microservice_api::retryAttemptsWithBackoff<microservice_api::RuleManagementApiError>([&]() -> grpc::Status {
            // Taken anew in each attempt, so that statuses carry the time of the attempt that
            // wrote them and the summary is checked against current counts.
            const utils::TimePoint start = m_time.now();
            const da::RulesExclusionsExportCount counts = data.getRulesExclusionsExportDataCount();
            const std::uint64_t rules = counts.rules;
            const std::uint64_t exclusions = counts.exclusions;
            // With no rules and no exclusions the export succeeds without opening a stream, so the
            // instance settings are not sent either.
            if (rules + exclusions == 0)
            {
                m_reporting.info("RulesExclusionsExporter: Data export completed \u2013 no data to export");
                return grpc::Status::OK;
            }
            // A gRPC client context serves one call only, so a retry needs a migrator of its own.
            const microservice_api::OperationContext context = m_contexts->createContext();
            std::unique_ptr<RulesMigrator> migrator = m_service->createStreamMigrator(context);
            return runExportStream(
                m_reporting, "RulesExclusionsExporter", *migrator,
                [&] {
                    // The chain stops at the first failure: refused settings mean that no rule is
                    // read, and a failed rule keeps the exclusions from being sent.
                    RulesPush push(m_reporting, areas, start, *migrator);
                    return push.instanceSettings(m_detectOnly) &&
                           push.entries<da::RuleExportData>(
                               "Exporting rules data", rules, batchSize,
                               [&](std::uint64_t size, std::uint64_t offset) {
                                   return data.getRulesExportData(size, offset);
                               },
                               ruleExportRequest) &&
                           push.entries<da::ExclusionExportData>(
                               "Exporting exclusions data", exclusions, batchSize,
                               [&](std::uint64_t size, std::uint64_t offset) {
                                   return data.getExclusionsExportData(size, offset);
                               },
                               exclusionExportRequest);
                },
                [&](bool pushed) {
                    return storeMigrationErrors(m_reporting, data, rules + exclusions, pushed, start,
                                                migrator->response());
                });
        });
    return status.ok();
}

std::unique_ptr<EdrDataExporter::IWorker>
createRulesExclusionsExporter(IReporting& reporting, utils::ConfigurationManager& configuration,
                              const microservice_api::MicroserviceChannel& channel,
                              const ExportContextsMaker& makeContexts, utils::ITimeSource& time)
{
    if (configuration.getBool("NimbraDataExporter", "DummyRulesExclusionsExporter", false))
    {
        reporting.info("RulesExclusionsExporter: Create dummy export worker");
        return std::make_unique<DummyExportDataWorker>(true);
    }
    std::unique_ptr<microservice_api::IOperationContextFactory> contexts = makeContexts();
    std::unique_ptr<microservice_api::IRulesExclusionsMigrationSvc> service =
        microservice_api::createRulesExclusionsMigrationSvc(&configuration, &reporting, &channel);
    // makeContexts may return null; that ends in the failing dummy just as a disabled service
    // does, so the exporter itself can use its factory unchecked.
    if (service->isEnabled() && contexts)
    {
        reporting.info("RulesExclusionsExporter: Create export worker");
        return std::make_unique<RulesExclusionsExporter>(reporting, std::move(service), std::move(contexts),
                                                         configuration.getBool("Server", "DetectOnlyMode", false),
                                                         time);
    }
    reporting.info("RulesExclusionsExporter: Unable to create export worker");
    return std::make_unique<DummyExportDataWorker>(false);
}

}  // namespace nimbra

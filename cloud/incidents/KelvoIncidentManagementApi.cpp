/*
 * Implements the incident client on top of the incident service's gRPC API. Each operation of the
 * real client builds a request from server values, sends it through callWithRetry, turns a refusal
 * into a typed exception or a result, and translates the reply back into server codes, ticks and
 * UUIDs. The factory at the end picks the implementation: a client that does nothing when the
 * feature is disabled, else the real one, once the service users and the channel have been
 * checked. The real client's methods are const and share the reporting sink, the configured
 * service users and the time source.
 */
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Microservices/IncidentManagement/incidents_api.grpc.pb.h"
#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/incidents/IncidentContextSerializer.h"
#include "cloud/incidents/IncidentWireMapping.h"
#include "cloud/incidents/KelvoIncidentsApiError.h"
#include "cloud/microservices/MicroserviceApi.h"
#include "common/config/ConfigurationManager.h"
#include "common/errors/DomainError.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"

namespace kelvo_incidents
{

namespace
{

using microservice_api::OperationContext;

// Names the configuration section for the Enabled switch and both service user UUIDs, and is also
// handed twice to the IMicroserviceApi base, so changing the text moves all of these settings
// together.
constexpr const char* IncidentSection = "KelvoIncidentManagement";
// The service's in-cluster address, which the ingress routes by.
constexpr const char* IncidentManagementGrpcHost = "nimbra-incident-management:50051";

// Keeps whole seconds only; the nanos of the reply are dropped. No epoch shift is applied, so the
// ticks count from the Unix epoch as the Timestamp does. With 100-ns ticks, 3 seconds and
// 700000000 nanos give 30000000.
std::int64_t toTicks(const google::protobuf::Timestamp& time)
{
    return time.seconds() * utils::kTicksPerSecond;
}

// The reverse of toTicks, with the fraction of a second cut off by integer division: 15999999
// ticks are sent as 1 second. A value that goes out and comes back can therefore be smaller than
// it was.
void setTimestamp(google::protobuf::Timestamp& time, std::int64_t ticks)
{
    time.set_seconds(ticks / utils::kTicksPerSecond);
    time.set_nanos(0);
}

// The caller takes the start from the same time source just before its call. The cast cuts off
// what is finer than one tick.
std::int64_t ticksSince(const utils::ITimeSource& time, const utils::TimePoint& start)
{
    return std::chrono::duration_cast<utils::Ticks>(time.now() - start).count();
}

// Gives the same codes that updateStatus accepts. The two directions are not symmetric:
// updateStatus sends 5 as a close with the cancelled reason, and a closed incident is read back
// here as 4. A status that is not listed, including one added to the service later, becomes 5.
int toServerStatus(wire::IncidentStatus status)
{
    switch (status)
    {
    case wire::INCIDENT_STATUS_NEW:
        return 0;
    case wire::INCIDENT_STATUS_IN_PROGRESS:
        return 1;
    case wire::INCIDENT_STATUS_CLOSED:
        return 4;
    case wire::INCIDENT_STATUS_WAITING_FOR_INPUT:
        return 7;
    default:
        return 5;
    }
}

// Cancelled and unspecified both fall to 0, so a 0 does not tell a cancelled incident from one
// that carries no close reason. The other three codes are the inverse of toWireCloseReason.
int toServerCloseReason(wire::IncidentCloseReason reason)
{
    switch (reason)
    {
    case wire::INCIDENT_CLOSED_RESOLVED:
        return 3;
    case wire::INCIDENT_CLOSED_FALSE_POS:
        return 2;
    case wire::INCIDENT_CLOSED_SUSPICIOUS:
        return 4;
    default:
        return 0;
    }
}

// Low, unspecified and unlisted severities all become 0, so an unknown severity reads as low.
// Medium and high are the inverse of toWireSeverity.
int toServerSeverity(wire::IncidentSeverity severity)
{
    switch (severity)
    {
    case wire::INCIDENT_SEVERITY_MEDIUM:
        return 1;
    case wire::INCIDENT_SEVERITY_HIGH:
        return 2;
    default:
        return 0;
    }
}

// Code 0 is an explicit cancelled here, not a missing reason; a missing one is refused by
// updateStatus before this is called. Code 1 and others outside the list go out as unspecified,
// and toServerCloseReason would read that back as 0.
wire::IncidentCloseReason toWireCloseReason(int reason)
{
    switch (reason)
    {
    case 0:
        return wire::INCIDENT_CLOSED_CANCELLED;
    case 2:
        return wire::INCIDENT_CLOSED_FALSE_POS;
    case 3:
        return wire::INCIDENT_CLOSED_RESOLVED;
    case 4:
        return wire::INCIDENT_CLOSED_SUSPICIOUS;
    default:
        return wire::INCIDENT_CLOSED_UNSPECIFIED;
    }
}

// Works for any message with the fields incident_id and tenant_id, both whole requests and the
// entries of a status change. The tenant is left unset when the id carries none, so that no
// made-up tenant is sent.
template <typename Message>
void setIncident(Message& message, const IncidentId& id)
{
    message.set_incident_id(utils::toUuidString(id.uuid));
    if (id.tenantUuid)
        message.set_tenant_id(utils::toUuidString(*id.tenantUuid));
}

// Shared by the tag calls that act on a set of incidents: explicit ids, filters and exclusions
// travel side by side in one Selection. Only the incident UUIDs are sent; a tenant held in an
// IncidentId is not passed on. Empty lists leave their fields empty.
void fillSelection(wire::Selection& selection, const std::vector<IncidentId>& included,
                   const std::vector<IncidentFilterMessage>& filters, const std::vector<IncidentId>& excluded)
{
    for (const IncidentId& id : included)
        selection.add_incident_ids(utils::toUuidString(id.uuid));
    for (const IncidentFilterMessage& filter : filters)
        *selection.add_filters() = filter;
    for (const IncidentId& id : excluded)
        selection.add_exclude_incident_ids(utils::toUuidString(id.uuid));
}

// Returns fresh strings in the order of the input, duplicates included, so updateTags can move
// each one into its request without touching the caller's list.
std::vector<std::string> validTexts(const std::vector<std::string>& texts)
{
    std::vector<std::string> result;
    result.reserve(texts.size());
    for (const std::string& text : texts)
        result.push_back(toValidUtf8(text));
    return result;
}

// The client for an enabled service. The IMicroserviceApi base supplies the stub type and
// callWithRetry; this class adds the message building and the mapping of statuses to exceptions. A
// call that the service answers with a refusal comes back as a status, while callWithRetry can
// also throw KelvoIncidentsApiError itself, which deleteIncidents relies on.
class KelvoIncidentManagementApi final
    : public IIncidentManagementApi,
      public microservice_api::IMicroserviceApi<wire::IncidentsApi, KelvoIncidentsApiError>
{
public:
    // The authors are copied, but reporting and time are kept as references, so both objects must
    // outlive this client.
    KelvoIncidentManagementApi(const microservice_api::MicroserviceChannel& channel, IReporting& reporting,
                               const ServiceAuthors& authors, utils::ITimeSource& time)
        : IMicroserviceApi({IncidentSection, IncidentSection, IncidentManagementGrpcHost}, channel, reporting),
          m_reporting(reporting),
          m_authors(authors),
          m_time(time)
    {
    }

    bool isEnabled() const override { return true; }

    // Sends a partial change: a field is set only when its operation is given, so what the caller
    // leaves out stays absent from the request. Refusals are split three ways: the incident is
    // closed, it is otherwise not active, or the call failed for another reason.
    void update(const Context& context, const IncidentUpdateOperations& operations,
                const IncidentContext* incidentContext) const override
    {
        wire::PatchIncidentRequest request;
        setIncident(request, operations.incidentId);
        if (operations.author)
            *request.mutable_new_author() = toWireAuthor(*operations.author);
        if (operations.name)
            request.set_new_name(toValidUtf8(*operations.name));
        if (operations.description)
            request.set_new_description(toValidUtf8(*operations.description));
        if (operations.severity)
            request.set_new_severity(toWireSeverity(*operations.severity));
        // A separate field from new_severity, so a caller can ask for a raise without knowing the
        // current severity; the comparison is left to the service.
        if (operations.severityIfHigher)
            request.set_new_severity_if_higher(toWireSeverity(*operations.severityIfHigher));
        if (operations.assignee)
            request.set_new_assignee_id(utils::toUuidString(*operations.assignee));
        // With an incident context, only objects that name a device are added and the other kinds
        // are left out; without one, every object goes in. Removals below are not filtered this
        // way.
        for (const wire::IncidentObject& object : operations.objectsToAdd)
            if (incidentContext == nullptr || object.has_device_id())
                *request.add_incident_objects_to_add() = object;
        for (const wire::IncidentObject& object : operations.objectsToRemove)
            *request.add_incident_objects_to_remove() = object;
        // The field new_tags is a message of its own, and mutable_new_tags makes it present even
        // without entries. It is touched only inside the loop, so an empty list leaves it absent
        // from the request.
        if (!operations.tags.empty())
            for (const std::string& tag : operations.tags)
                request.mutable_new_tags()->add_tags(toValidUtf8(tag));
        for (const std::string& id : operations.mitreIdsToRemove)
            request.add_mitre_ids_to_remove(id);
        for (const auto& [id, name] : operations.mitreFieldsToAdd)
        {
            wire::MitreField* field = request.add_mitre_fields_to_add();
            field->set_id(id);
            field->set_name(toValidUtf8(name));
        }
        // The context is written into the same request as the fields above, so the change and its
        // context travel in one call.
        if (incidentContext != nullptr)
            serializeIncidentContext(*incidentContext, request, m_reporting);
        wire::PatchIncidentResponse response;
        const grpc::Status status = callWithRetry(context, &Stub::PatchIncident, request, response);
        if (status.ok())
            return;
        // This must be looked at before throwUnlessOk, which would turn the refusal into a general
        // KelvoIncidentsApiError. The status code alone does not separate a closed incident from
        // an inactive one; the error details do.
        if (status.error_code() == grpc::StatusCode::FAILED_PRECONDITION)
        {
            if (refusedAsClosedIncident(status))
                throw KelvoIncidentClosedError(status.error_message());
            throw KelvoIncidentNotActiveError(status.error_message());
        }
        throwUnlessOk(status);
    }

    std::vector<DeleteFailure> deleteIncidents(const Context& context,
                                               const std::vector<boost::uuids::uuid>& ids) const override
    {
        // One call per incident: each refusal is kept with its incident, and a refusal does not keep the others
        // from being deleted. Only when the service cannot be reached at all are the rest left untried.
        std::vector<DeleteFailure> failures;
        // The index is needed for the catch block, which has to know where the untried incidents
        // begin. An empty list makes no call and returns no failures.
        for (std::size_t i = 0; i < ids.size(); ++i)
        {
            wire::DeleteIncidentRequest request;
            request.set_incident_id(utils::toUuidString(ids[i]));
            wire::DeleteIncidentResponse response;
            try
            {
                const grpc::Status status = callWithRetry(context, &Stub::DeleteIncident, request, response);
                // The flag in the failure marks a refusal by precondition, so that the caller can
                // tell it from other errors. An incident that is already gone is also kept as a
                // failure, with the flag false and the service's message.
                if (!status.ok())
                    failures.push_back(
                        {ids[i], status.error_message(), status.error_code() == grpc::StatusCode::FAILED_PRECONDITION});
            }
            catch (const KelvoIncidentsApiError& error)
            {
                // Starts at i, not i + 1, because the incident whose call threw was not confirmed
                // as deleted either. With five ids and an exception at index 2, the ids at 2, 3
                // and 4 are reported with the same text, next to any earlier refusals.
                for (std::size_t rest = i; rest < ids.size(); ++rest)
                    failures.push_back({ids[rest], error.what(), false});
                break;
            }
        }
        return failures;
    }

    // Moves all given incidents to one status with a single call, so one outcome holds for the
    // whole list. The status selects which action is filled in; the close reason is read only for
    // status 4, and the comment only for status 4 and for a reopen.
    void updateStatus(const Context& context, int status, std::optional<int> closeReason,
                      std::optional<std::string> comment, const boost::uuids::uuid& user,
                      const std::vector<IncidentId>& incidents) const override
    {
        wire::ChangeIncidentStatusRequest request;
        for (const IncidentId& id : incidents)
            setIncident(*request.add_incidents(), id);
        // The nil UUID stands for no user and is sent as an empty text rather than as a UUID of
        // zeros. Statuses 1 and 7 thus go out with an empty assignee when there is no user.
        const std::string userText = user.is_nil() ? std::string() : utils::toUuidString(user);
        switch (status)
        {
        // Status 0 covers two actions: with a user the incident is opened and assigned to that
        // user, without one it is reopened. In the reopen case the comment is set even when it is
        // missing, as an empty text; mutable_reopen is what makes the action present.
        case 0:
            if (user.is_nil())
                request.mutable_reopen()->set_comment(comment ? toValidUtf8(*comment) : std::string());
            else
                request.mutable_open()->set_assignee_id(userText);
            break;
        case 1:
            request.mutable_start_progress()->set_assignee_id(userText);
            break;
        case 4:
            // Checked before the call, so a close without a reason never reaches the service. A
            // reason that is given but not known passes this check and is sent as unspecified.
            if (!closeReason)
                throw utils::DomainError(utils::ErrorCode::InvalidInput,
                                         "Kelvo Incidents API: reason must be set if vqStatus is Closed");
            request.mutable_close()->set_close_reason(toWireCloseReason(*closeReason));
            if (comment)
                request.mutable_close()->set_closing_comment(toValidUtf8(*comment));
            break;
        // Has no reason of its own to ask for: it is always a close as cancelled, the same as
        // status 4 with reason 0, except that a given comment is not sent.
        case 5:
            request.mutable_close()->set_close_reason(wire::INCIDENT_CLOSED_CANCELLED);
            break;
        case 7:
            request.mutable_waiting_for_input()->set_assignee_id(userText);
            break;
        // An unknown status would leave the request without an action, so it ends here before
        // anything is sent. The UUIDs are gathered only for the text of the exception.
        default: {
            std::vector<std::string> uuids;
            for (const IncidentId& id : incidents)
                uuids.push_back(utils::toUuidString(id.uuid));
            throw std::runtime_error(fmt::format("Kelvo Incidents API: unhandled status '{}' for incident uuid: '{}'",
                                                 status, fmt::join(uuids, ",")));
        }
        }
        wire::ChangeIncidentStatusResponse response;
        const grpc::Status result = callWithRetry(context, &Stub::ChangeIncidentStatus, request, response);
        // A refusal by precondition becomes KelvoIncidentNotActiveError, whatever its details say;
        // unlike update, this does not single out a closed incident.
        throwForNotActive(result);
    }

    // Creates the incident together with its objects, tags and context in one call and returns the
    // UUID that the service assigned. Assignee, trigger time and incident type are sent only when
    // given.
    boost::uuids::uuid create(const Context& context, const boost::uuids::uuid& tenant, const std::string& name,
                              const std::string& description, const std::string& recommendedSteps,
                              const std::optional<boost::uuids::uuid>& assignee, int severity,
                              const std::vector<std::string>& tags, const IncidentObjects& objects,
                              const IncidentContext* incidentContext,
                              const std::vector<std::pair<std::string, std::string>>& mitreFields,
                              std::optional<std::int64_t> timeTriggered,
                              const std::optional<std::string>& zozIncidentType) const override
    {
        wire::CreateIncidentRequest request;
        request.set_name(toValidUtf8(name));
        request.set_description(toValidUtf8(description));
        request.set_recommended_steps(toValidUtf8(recommendedSteps));
        if (assignee)
            request.set_assignee(utils::toUuidString(*assignee));
        request.set_severity(toWireSeverity(severity));
        for (const std::string& tag : tags)
            request.add_tags(toValidUtf8(tag));
        for (const auto& [id, fieldName] : mitreFields)
        {
            wire::MitreField* field = request.add_mitre_fields();
            field->set_id(id);
            field->set_name(toValidUtf8(fieldName));
        }
        std::vector<wire::IncidentObject> messages;
        // The server's objects are first turned into messages in a local vector, which is why they
        // can then be moved into the request instead of copied.
        toIncidentObjects(objects, messages);
        for (wire::IncidentObject& message : messages)
            *request.add_incident_objects() = std::move(message);
        request.set_show_in_vqc(true);
        request.set_tenant_id(utils::toUuidString(tenant));
        // The trigger time is in ticks and loses its fraction of a second in setTimestamp.
        if (timeTriggered)
            setTimestamp(*request.mutable_time_triggered(), *timeTriggered);
        if (zozIncidentType)
            request.set_zoz_incident_type(toValidUtf8(*zozIncidentType));
        if (incidentContext != nullptr)
            serializeIncidentContext(*incidentContext, request, m_reporting);
        wire::CreateIncidentResponse response;
        throwUnlessOk(callWithRetry(context, &Stub::CreateIncident, request, response));
        return utils::parseUuid(response.incident_id());
    }

    // Fetches one page. The caller continues by passing nextPageToken of the result as the
    // pageToken of the next call; totalCount is the count that the service reports, not the size
    // of this page.
    IncidentList list(const Context& context, const std::string& pageToken, std::int32_t pageSize,
                      const std::vector<IncidentFilterMessage>& filters,
                      const IncidentOrdering& ordering) const override
    {
        const wire::ListIncidentsRequest request = listIncidentsRequest(filters, pageSize, pageToken, ordering);
        wire::ListIncidentsResponse response;
        // Taken after the request is built and before callWithRetry, so the elapsed time covers
        // the call with its retries but not the translation of the reply.
        const auto start = m_time.now();
        throwUnlessOk(callWithRetry(context, &Stub::ListIncidents, request, response));
        IncidentList result;
        result.elapsed = ticksSince(m_time, start);
        result.incidents.reserve(static_cast<std::size_t>(response.incidents_size()));
        for (const wire::Incident& incident : response.incidents())
        {
            IncidentSummary& summary = result.incidents.emplace_back();
            summary.uuid = utils::parseUuid(incident.id());
            summary.tenantUuid = utils::parseUuid(incident.tenant_id());
            // An incident the service reports without its author has no known one, as a rule's has none.
            if (incident.has_created_by())
                summary.author.uuid = authorUser(incident.created_by(), m_authors);
            summary.name = incident.name();
            summary.assignee = assigneeOf(incident);
            summary.deviceCount = static_cast<std::int32_t>(incident.device_count());
            summary.indicatorCount = static_cast<std::int32_t>(incident.indicator_count());
            summary.severity = toServerSeverity(incident.severity());
            summary.status = toServerStatus(incident.status());
            summary.closeReason = toServerCloseReason(incident.close_reason());
            summary.objectsVersion = static_cast<std::int32_t>(incident.objects_version());
            // A time that the service did not send is 0 ticks here, so readers of the summary must
            // treat 0 as not known. This applies to the next two times as well.
            summary.timeCreated = incident.has_time_created() ? toTicks(incident.time_created()) : 0;
            summary.timeLastUpdated = incident.has_time_last_updated() ? toTicks(incident.time_last_updated()) : 0;
            summary.timeTriaged = incident.has_time_triaged() ? toTicks(incident.time_triaged()) : 0;
            summary.tags.assign(incident.tags().begin(), incident.tags().end());
        }
        result.totalCount = static_cast<std::int32_t>(response.total_count());
        result.nextPageToken = response.next_page_token();
        return result;
    }

    // An incident that the service does not know is a normal outcome here and gives no value;
    // other failures throw. The reply is split into an overview, the list of objects and the
    // comments, and each is translated in turn.
    std::optional<IncidentDetail> getDetails(const Context& context, const IncidentId& id) const override
    {
        wire::GetIncidentDetailsRequest request;
        setIncident(request, id);
        wire::GetIncidentDetailsResponse response;
        const grpc::Status status = callWithRetry(context, &Stub::GetIncidentDetails, request, response);
        // Must come before throwUnlessOk, which would throw KelvoIncidentNotFoundError for this
        // status.
        if (status.error_code() == grpc::StatusCode::NOT_FOUND)
            return std::nullopt;
        throwUnlessOk(status);

        IncidentDetail detail;
        const wire::Incident& overview = response.incident_overview();
        detail.uuid = utils::parseUuid(overview.id());
        detail.tenantUuid = utils::parseUuid(overview.tenant_id());
        detail.name = overview.name();
        detail.status = toServerStatus(overview.status());
        detail.closeReason = toServerCloseReason(overview.close_reason());
        detail.severity = toServerSeverity(overview.severity());
        detail.objectsVersion = static_cast<std::int32_t>(overview.objects_version());
        if (overview.has_created_by())
            detail.author.uuid = authorUser(overview.created_by(), m_authors);
        detail.assignee = assigneeOf(overview);
        detail.timeCreated = overview.has_time_created() ? toTicks(overview.time_created()) : 0;
        detail.tags.assign(overview.tags().begin(), overview.tags().end());
        // Unlike timeCreated, this field is not set to 0 when the reply lacks it; it keeps its
        // initial value.
        if (overview.has_time_closed())
            detail.timeClosed = toTicks(overview.time_closed());
        // Decided by the author's type, not by comparing UUIDs. When created_by is absent,
        // protobuf returns the default message, so this can be read without a check.
        detail.createdByMachineLearning = overview.created_by().type() == wire::AUTHOR_TYPE_MACHINE_LEARNING;
        detail.description = response.description();
        detail.recommendedSteps = response.recommended_steps();
        detail.zozIncidentType = response.zoz_incident_type();
        detail.investigatedByKorvan = response.investigated_by_korvan();

        // Sorts the mixed object list into one list per kind, each entry paired with the time it
        // was added. Kinds that are not listed are skipped, so an object type new to the service
        // does not make the whole reply fail.
        for (const wire::IncidentObject& object : response.incident_objects())
        {
            const std::int64_t added = toTicks(object.time_added());
            switch (object.object_case())
            {
            case wire::IncidentObject::kDeviceId:
                detail.devices.emplace_back(added, utils::parseUuid(object.device_id()));
                break;
            case wire::IncidentObject::kProcess: {
                // A process without a proper identifier cannot be represented, so one wrong length
                // fails the whole call. A module digest of a wrong length, by contrast, is only
                // treated as absent and its module is still listed.
                const auto bytes = processUuidBytes(object.process().process_id());
                if (!bytes)
                    throw KelvoIncidentsApiError(kInvalidProcessUuidSize);
                boost::uuids::uuid process{};
                // The bytes are taken over in their order, without swapping; remediate sends them
                // the same way.
                std::copy(bytes->begin(), bytes->end(), process.begin());
                detail.processes.emplace_back(
                    added, da::KelvoProcessIdentifier(process, utils::parseUuid(object.process().device_id())));
                break;
            }
            case wire::IncidentObject::kModuleHash: {
                const ModuleDigests digests = readHash(object.module_hash());
                detail.modules.emplace_back(added, utils::UniqueModuleIdentifier(digests.sha1, digests.sha256));
                break;
            }
            case wire::IncidentObject::kIndicatorV2:
                detail.indicators.emplace_back(added, utils::parseUuid(object.indicator_v2().indicator_id()));
                break;
            default:
                break;
            }
        }
        for (const wire::IncidentComment& comment : response.comments())
        {
            IncidentComment& entry = detail.comments.emplace_back();
            entry.uuid = utils::parseUuid(comment.id());
            entry.content = comment.content();
            entry.author.uuid = commentAuthor(comment, m_authors);
            entry.timeCreated = toTicks(comment.time_created());
            entry.timeLastEdited = toTicks(comment.time_last_edited());
        }
        return detail;
    }

    // Asks for several reports in one call. The bits of reportFlags choose them: 1 severity, 2
    // status, 4 author, 8 date, so 5 asks for severity and author. Other bits are ignored, and the
    // lists of reports that do not come back stay empty.
    IncidentDashboard getDashboard(const Context& context, const DashboardFilterMessage& filter,
                                   int reportFlags) const override
    {
        wire::GetDashboardRequest request;
        *request.mutable_filter() = filter;
        if (reportFlags & 1)
            request.add_report_types(wire::INCIDENTS_BY_SEVERITY);
        if (reportFlags & 2)
            request.add_report_types(wire::INCIDENTS_BY_STATUS);
        if (reportFlags & 4)
            request.add_report_types(wire::INCIDENTS_BY_AUTHOR);
        if (reportFlags & 8)
            request.add_report_types(wire::INCIDENTS_BY_DATE);
        wire::GetDashboardResponse response;
        const auto start = m_time.now();
        throwUnlessOk(callWithRetry(context, &Stub::GetDashboard, request, response));
        IncidentDashboard dashboard;
        dashboard.elapsed = ticksSince(m_time, start);
        for (const wire::DashboardReport& report : response.reports())
        {
            // The reports are recognised by their content, not by their position, so their order
            // in the reply need not match the order of the request.
            switch (report.value_case())
            {
            case wire::DashboardReport::kIncidentsBySeverityReport:
                for (const auto& item : report.incidents_by_severity_report().items())
                    dashboard.bySeverity.emplace_back(toServerSeverity(item.severity()), item.count());
                break;
            case wire::DashboardReport::kIncidentsByStatusReport:
                // An item has both a status and a close reason, so one status can occur in several
                // items and its counts must be added up. Closed as resolved 3 and closed as false
                // positive 2 give one byStatus entry of status 4 with 5, and two byCloseReason
                // entries: reason 3 with 3 and reason 2 with 2.
                for (const auto& item : report.incidents_by_status_report().items())
                {
                    const int status = toServerStatus(item.status());
                    auto entry = std::find_if(dashboard.byStatus.begin(), dashboard.byStatus.end(),
                                              [&](const auto& pair) { return pair.first == status; });
                    if (entry == dashboard.byStatus.end())
                        dashboard.byStatus.emplace_back(status, item.count());
                    else
                        entry->second += item.count();
                    // Added for every item, also for those not closed, and not merged: a new
                    // incident item without a close reason appears here under reason 0, and reason
                    // 0 can occur more than once.
                    dashboard.byCloseReason.emplace_back(toServerCloseReason(item.closereason()), item.count());
                }
                break;
            case wire::DashboardReport::kIncidentsByAuthorReport:
                for (const auto& item : report.incidents_by_author_report().items())
                    dashboard.byAuthor.emplace_back(UserReference{{}, authorUser(item.author(), m_authors)},
                                                    item.count());
                break;
            case wire::DashboardReport::kIncidentsByDateReport:
                for (const auto& item : report.incidents_by_date_report().items())
                    dashboard.byDate.emplace_back(toTicks(item.date()), item.count());
                break;
            default:
                break;
            }
        }
        return dashboard;
    }

    std::map<std::string, int> listTags(const Context& context) const override
    {
        const wire::ListTagsRequest request;
        wire::ListTagsResponse response;
        throwUnlessOk(callWithRetry(context, &Stub::ListTags, request, response));
        return toTagCounts(response.tags());
    }

    // Like listTags, but limited to the tags of the incidents that the selection describes.
    std::map<std::string, int> listAssignedTags(const Context& context, const std::vector<IncidentId>& included,
                                                const std::vector<IncidentFilterMessage>& filters,
                                                const std::vector<IncidentId>& excluded) const override
    {
        wire::ListAssignedTagsRequest request;
        fillSelection(*request.mutable_selection(), included, filters, excluded);
        wire::ListAssignedTagsResponse response;
        throwUnlessOk(callWithRetry(context, &Stub::ListAssignedTags, request, response));
        return toTagCounts(response.tags());
    }

    // Adds and removes tags in one call over the whole selection and returns the number of
    // affected incidents as the service counts it.
    int updateTags(const Context& context, const std::vector<IncidentId>& included,
                   const std::vector<IncidentFilterMessage>& filters, const std::vector<IncidentId>& excluded,
                   const std::vector<std::string>& tagsToAdd,
                   const std::vector<std::string>& tagsToRemove) const override
    {
        wire::UpdateIncidentTagsRequest request;
        fillSelection(*request.mutable_selection(), included, filters, excluded);
        for (std::string& tag : validTexts(tagsToAdd))
            request.add_tags_to_add(std::move(tag));
        for (std::string& tag : validTexts(tagsToRemove))
            request.add_tags_to_remove(std::move(tag));
        wire::UpdateIncidentTagsResponse response;
        throwUnlessOk(callWithRetry(context, &Stub::UpdateIncidentTags, request, response));
        return static_cast<int>(response.affected_count());
    }

    void removeTag(const Context& context, const std::string& tag) const override
    {
        wire::RemoveTagRequest request;
        request.set_tag(toValidUtf8(tag));
        wire::RemoveTagResponse response;
        throwUnlessOk(callWithRetry(context, &Stub::RemoveTag, request, response));
    }

    // A refusal by precondition is reported as an inactive incident. Editing and deleting a
    // comment do not make this distinction and raise the general KelvoIncidentsApiError for it.
    void createComment(const Context& context, const IncidentId& id, const std::string& content) const override
    {
        wire::CreateIncidentCommentRequest request;
        setIncident(request, id);
        request.set_content(toValidUtf8(content));
        wire::CreateIncidentCommentResponse response;
        throwForNotActive(callWithRetry(context, &Stub::CreateIncidentComment, request, response));
    }

    void updateComment(const Context& context, const IncidentId& id, const boost::uuids::uuid& comment,
                       const std::string& content) const override
    {
        wire::UpdateIncidentCommentRequest request;
        setIncident(request, id);
        request.set_comment_id(utils::toUuidString(comment));
        request.set_content(toValidUtf8(content));
        wire::UpdateIncidentCommentResponse response;
        throwUnlessOk(callWithRetry(context, &Stub::UpdateIncidentComment, request, response));
    }

    void deleteComment(const Context& context, const IncidentId& id, const boost::uuids::uuid& comment) const override
    {
        wire::DeleteIncidentCommentRequest request;
        setIncident(request, id);
        request.set_comment_id(utils::toUuidString(comment));
        wire::DeleteIncidentCommentResponse response;
        throwUnlessOk(callWithRetry(context, &Stub::DeleteIncidentComment, request, response));
    }

    // Carries out one kind of action per call, chosen by the alternative that the variant holds:
    // blocking modules, killing processes or acting on a single device.
    void remediate(const Context& context, const IncidentId& id, const RemediationAction& action) const override
    {
        wire::RemediationRequest request;
        setIncident(request, id);
        if (const auto* block = std::get_if<ModuleBlockAction>(&action))
        {
            // The flag applies to the whole action, so all its modules land in the same list. A
            // module known by only one digest is sent with the other left empty.
            for (const utils::UniqueModuleIdentifier& module : block->modules)
                writeHash({module.sha1, module.sha256},
                          block->clean ? *request.add_modules_to_block_and_clean() : *request.add_modules_to_block());
        }
        else if (const auto* kill = std::get_if<ProcessKillAction>(&action))
        {
            for (const da::KelvoProcessIdentifier& process : kill->processes)
            {
                // The device goes as UUID text, but the process UUID as its 16 raw bytes. The
                // length is passed explicitly because the bytes may contain zeros, at which a
                // plain C string would end.
                auto* info = request.add_processes_to_kill();
                info->set_device_id(utils::toUuidString(process.computerUuid()));
                info->mutable_process_id()->set_process_uuid(
                    std::string(reinterpret_cast<const char*>(process.bytes.data()), 16));
            }
        }
        else
        {
            // The last alternative is taken without a test: std::get throws
            // std::bad_variant_access if the action holds anything else, so a new kind of action
            // needs its own branch above.
            const auto& device = std::get<DeviceAction>(action);
            const std::string computer = utils::toUuidString(device.computer);
            switch (device.action)
            {
            case 0:
                request.add_devices_to_scan(computer);
                break;
            case 1:
                request.add_devices_to_isolate(computer);
                break;
            case 2:
                request.add_devices_to_shutdown(computer);
                break;
            // Throws before the call, since otherwise a request without any device would be sent.
            default:
                throw KelvoIncidentsApiError("Unknown device action type.");
            }
        }
        wire::RemediationResponse response;
        throwUnlessOk(callWithRetry(context, &Stub::RemediateIncident, request, response));
    }

protected:
    // Extends the base's preparation, which runs first, with one metadata entry. The value has
    // three states: when it is not known no entry is added, so that the service can tell unknown
    // from false.
    void prepareContext(const OperationContext& context, grpc::ClientContext& client, bool withDeadline) const override
    {
        IMicroserviceApi::prepareContext(context, client, withDeadline);
        if (context.isQolUser())
            client.AddMetadata("qol-user", *context.isQolUser() ? "true" : "false");
    }

private:
    // The common check after a call. NOT_FOUND is tested first because it is also not ok and would
    // otherwise be lost in the general error.
    static void throwUnlessOk(const grpc::Status& status)
    {
        if (status.error_code() == grpc::StatusCode::NOT_FOUND)
            throw KelvoIncidentNotFoundError(status.error_message());
        if (!status.ok())
            throw KelvoIncidentsApiError(status.error_message());
    }

    // For calls where a refusal by precondition means an inactive incident. Everything else,
    // success included, is passed on to throwUnlessOk.
    static void throwForNotActive(const grpc::Status& status)
    {
        if (status.error_code() == grpc::StatusCode::FAILED_PRECONDITION)
            throw KelvoIncidentNotActiveError(status.error_message());
        throwUnlessOk(status);
    }

    // A protobuf string that is not set reads as empty, so the empty text means that nobody is
    // assigned and must not reach the UUID parser. Only the UUID of the reference is filled in.
    std::optional<UserReference> assigneeOf(const wire::Incident& incident) const
    {
        if (incident.assignee().empty())
            return std::nullopt;
        return UserReference{{}, utils::parseUuid(incident.assignee())};
    }

    // The counterpart of authorUser for requests. The id is sent for each type, also for the
    // rule-based one, where it is the nil UUID.
    wire::Author toWireAuthor(const boost::uuids::uuid& user) const
    {
        wire::Author author;
        author.set_id(utils::toUuidString(user));
        // The order of the tests matters when UUIDs coincide: the nil UUID is tested before
        // managedDetection, so it counts as rule-based even if that user were nil. The factory
        // refuses a nil machineLearning, so the first test cannot catch the nil UUID for a client
        // made there.
        if (user == m_authors.machineLearning)
            author.set_type(wire::AUTHOR_TYPE_MACHINE_LEARNING);
        else if (user.is_nil())
            author.set_type(wire::AUTHOR_TYPE_RULE_BASED);
        else if (user == m_authors.managedDetection)
            author.set_type(wire::AUTHOR_TYPE_ZOZ);
        else
            author.set_type(wire::AUTHOR_TYPE_USER);
        return author;
    }

    IReporting& m_reporting;
    ServiceAuthors m_authors;
    utils::ITimeSource& m_time;
};

// Stands in when the feature is disabled, so that callers need no null check. Writes are dropped
// without an error and reads give empty results; create returns the nil UUID, which names no
// incident. A caller that must know the difference has to ask isEnabled.
class DummyIncidentManagementApi final : public IIncidentManagementApi
{
public:
    bool isEnabled() const override { return false; }
    void update(const Context&, const IncidentUpdateOperations&, const IncidentContext*) const override {}
    std::vector<DeleteFailure> deleteIncidents(const Context&, const std::vector<boost::uuids::uuid>&) const override
    {
        return {};
    }
    void updateStatus(const Context&, int, std::optional<int>, std::optional<std::string>, const boost::uuids::uuid&,
                      const std::vector<IncidentId>&) const override
    {
    }
    boost::uuids::uuid create(const Context&, const boost::uuids::uuid&, const std::string&, const std::string&,
                              const std::string&, const std::optional<boost::uuids::uuid>&, int,
                              const std::vector<std::string>&, const IncidentObjects&, const IncidentContext*,
                              const std::vector<std::pair<std::string, std::string>>&, std::optional<std::int64_t>,
                              const std::optional<std::string>&) const override
    {
        return {};
    }
    IncidentList list(const Context&, const std::string&, std::int32_t, const std::vector<IncidentFilterMessage>&,
                      const IncidentOrdering&) const override
    {
        return {};
    }
    std::optional<IncidentDetail> getDetails(const Context&, const IncidentId&) const override { return {}; }
    IncidentDashboard getDashboard(const Context&, const DashboardFilterMessage&, int) const override { return {}; }
    std::map<std::string, int> listTags(const Context&) const override { return {}; }
    std::map<std::string, int> listAssignedTags(const Context&, const std::vector<IncidentId>&,
                                                const std::vector<IncidentFilterMessage>&,
                                                const std::vector<IncidentId>&) const override
    {
        return {};
    }
    int updateTags(const Context&, const std::vector<IncidentId>&, const std::vector<IncidentFilterMessage>&,
                   const std::vector<IncidentId>&, const std::vector<std::string>&,
                   const std::vector<std::string>&) const override
    {
        return 0;
    }
    void removeTag(const Context&, const std::string&) const override {}
    void createComment(const Context&, const IncidentId&, const std::string&) const override {}
    void updateComment(const Context&, const IncidentId&, const boost::uuids::uuid&, const std::string&) const override
    {
    }
    void deleteComment(const Context&, const IncidentId&, const boost::uuids::uuid&) const override {}
    void remediate(const Context&, const IncidentId&, const RemediationAction&) const override {}
};

}  // namespace

// Gives the nil UUID instead of an error when the setting cannot be parsed, and leaves it to the
// caller to decide whether that is acceptable; createIncidentManagementApi refuses it.
boost::uuids::uuid readServiceUserUuid(utils::ConfigurationManager& configuration)
{
    return utils::tryParseUuid(configuration.getSectionString(IncidentSection, "ServiceUserUuid", ""), true)
        .value_or(boost::uuids::uuid{});
}

// Returns a client that the caller owns. The configuration must be given in every case, while
// reporting and channel are used only when the feature is enabled. The reporting sink and the time
// source must then outlive the returned client, which keeps references to them.
std::unique_ptr<IIncidentManagementApi>
createIncidentManagementApi(utils::ConfigurationManager* configuration, IReporting* reporting,
                            const microservice_api::MicroserviceChannel* channel, utils::ITimeSource& time)
{
    // Decided first, so that a server with the feature off starts without service users or a
    // channel. The switch counts as off when it is not configured.
    if (!configuration->getBool(IncidentSection, "Enabled", false))
        return std::make_unique<DummyIncidentManagementApi>();
    ServiceAuthors authors;
    authors.machineLearning = readServiceUserUuid(*configuration);
    // Without this user, toWireAuthor would take the nil UUID for the machine-learning author
    // instead of a rule-based one, so the client is not created at all.
    if (authors.machineLearning.is_nil())
        throw std::invalid_argument("ServiceUserUuid is not configured");
    const std::string zozText = configuration->getSectionString(IncidentSection, "ZOZServiceUserUuid", "");
    if (zozText.empty())
        throw std::invalid_argument("ZOZServiceUserUuid is not configured");
    // Checked after the settings, so a missing service user is reported even when the channel is
    // missing too.
    if (channel == nullptr)
        throw KelvoIncidentsApiError("Kelvo channel is not initialized");
    // Comes before the client is built on the channel.
    channel->ensureInitialized();
    authors.managedDetection = utils::parseUuid(zozText);
    auto client = std::make_unique<KelvoIncidentManagementApi>(*channel, *reporting, authors, time);
    // The client is registered for configuration changes only after it has been fully constructed,
    // so a constructor that throws leaves no listener behind.
    configuration->addListener(client->listener());
    return client;
}

}  // namespace kelvo_incidents

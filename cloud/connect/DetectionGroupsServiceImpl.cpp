#include "cloud/connect/DetectionGroupsServiceImpl.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/DetectionConversions.h"
#include "cloud/connect/ExecutableConversions.h"
#include "cloud/connect/GrpcStatusConversion.h"
#include "cloud/connect/NumericIdUuid.h"
#include "cloud/connect/RuleConversions.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TimestampText.h"
#include "common/utils/UuidText.h"
#include "db/access/IDataAccess.h"
#include "db/access/IDataAccessFactory.h"

namespace vq::server::connect_integration::internal
{

namespace
{

namespace v2 = korvan::quillet::incident_management::v2;

constexpr const char* kGroupNotFound = "Specified detection group does not exist";

// The member when it is present and not null.
const utils::JsonValue* presentMember(const utils::JsonObject& object, const char* name)
{
    const auto found = object.members().find(name);
    if (found == object.members().end() || !found->second || found->second->isNull())
        return nullptr;
    return found->second.get();
}

void optionalString(const utils::JsonObject& object, const char* name, std::string* target)
{
    if (const utils::JsonValue* value = presentMember(object, name))
        *target = value->asString();
}

// The ids of a comma-separated list; a piece that is no 32-bit number is left out.
std::vector<std::int32_t> occurrenceIds(std::string_view text)
{
    std::vector<std::int32_t> ids;
    while (!text.empty())
    {
        const std::size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ')
            piece.remove_suffix(1);
        std::int32_t id = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
        if (error == std::errc() && end == piece.data() + piece.size() && !piece.empty())
            ids.push_back(id);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return ids;
}

std::string utcText(std::int64_t seconds)
{
    return utils::formatTimestamp(utils::TimePoint(std::chrono::duration_cast<utils::Ticks>(std::chrono::seconds(seconds))),
                                  "{:%Y-%m-%dT%H:%M:%SZ}", false, false);
}

BridgeRequest detectionsRequest(std::string query)
{
    BridgeRequest request;
    request.operation = PublicApiOperation::GetDetections;
    request.method = "GET";
    request.target = "/API/V1/DETECTIONS" + query;
    request.arguments = {{"QUERY", std::move(query)}};
    return request;
}

std::vector<utils::JsonValuePtr> entitiesOf(const BridgeReply& reply)
{
    const utils::JsonValuePtr document = utils::JsonValue::parseTextShared(reply.body, true);
    return utils::JsonObject::get(document, "value")->asArray().elements();
}

grpc::Status invalidArgument(const char* field)
{
    return toGrpcStatus({connect_code::InvalidArgument, fmt::format("Invalid argument provided: {}", field)});
}

}  // namespace

std::optional<std::int64_t> detectionGroupIdOf(const std::string& uuid)
{
    const std::optional<boost::uuids::uuid> parsed = utils::tryParseUuid(uuid, false);
    if (!parsed)
        return std::nullopt;
    return uuidToId(*parsed);
}

v2::DetectionGroup detectionGroupFromJson(const utils::JsonValuePtr& entity, da::IAlarmLookupsData& alarms)
{
    const utils::JsonObject& object = entity->asObject();
    v2::DetectionGroup group;
    group.set_uuid(
        utils::toUuidString(idToUuid(utils::JsonObject::get(entity, "id")->asInt(), NumericIdKind::Detection)));
    if (const utils::JsonValue* count = presentMember(object, "occurrenceCount"))
        group.set_group_size(static_cast<std::uint32_t>(count->asInt()));
    if (const utils::JsonValue* resolved = presentMember(object, "resolvedOccurrences"))
        group.set_resolved_count(static_cast<std::uint32_t>(resolved->asInt()));
    optionalString(object, "description", group.mutable_circumstances());
    optionalString(object, "description", group.mutable_display_name());
    optionalString(object, "ruleUuid", group.mutable_edr_rule_uuid());
    optionalString(object, "note", group.mutable_note());
    optionalString(object, "moduleSha1", group.mutable_object_hash_sha1());
    optionalString(object, "moduleName", group.mutable_object_name());
    if (const utils::JsonValue* resolved = presentMember(object, "resolved"))
        group.set_resolved(resolved->kind() == utils::JsonValue::Int ? resolved->asInt() != 0 : resolved->asBool());
    optionalString(object, "userRealName", group.mutable_user_name());
    v2::Device* device = group.mutable_device();
    optionalString(object, "computerUuid", device->mutable_uuid());
    optionalString(object, "computerName", device->mutable_display_name());
    v2::Process* process = group.mutable_process();
    optionalString(object, "processUuid", process->mutable_uuid());
    optionalString(object, "processCommandLine", process->mutable_command_line());
    v2::TriggeringEvent* event = group.mutable_triggering_event();
    if (const utils::JsonValue* type = presentMember(object, "triggerEvent"))
        event->set_type(static_cast<v2::TriggeringEventType>(type->asInt()));
    if (const utils::JsonValue* details = presentMember(object, "triggerEventDetails"))
    {
        google::protobuf::Value value = jsonToProtoValue(*details);
        if (value.has_struct_value())
            *event->mutable_data() = std::move(*value.mutable_struct_value());
        else
            event->mutable_data();
    }
    const std::vector<std::int32_t> ids = occurrenceIds(utils::JsonObject::get(entity, "occurrences")->asString());
    std::vector<boost::uuids::uuid> uuids;
    if (!ids.empty())
        alarms.getAlarmUuidsByIds(ids, &uuids);
    for (const boost::uuids::uuid& uuid : uuids)
        group.add_detection_occurence_uuids(utils::toUuidString(uuid));
    if (const utils::JsonValue* type = presentMember(object, "type"))
        group.set_category(detectionCategoryOfType(static_cast<std::int32_t>(type->asInt())));
    if (const std::optional<google::protobuf::Timestamp> time =
            parseIsoTimestamp(utils::JsonObject::get(entity, "triggerTime")->asString()))
        *group.mutable_occur_time() = *time;
    if (const utils::JsonValue* score = presentMember(object, "severityScore"))
    {
        group.set_severity_score(static_cast<std::uint32_t>(score->asInt()));
        group.set_severity_level(static_cast<korvan::quillet::well_known_types::v1::SeverityLevel>(
            severityLevelFromScore(static_cast<std::int32_t>(score->asInt()))));
    }
    addDetectionResponses(static_cast<std::int32_t>(utils::JsonObject::get(entity, "actionsTaken")->asInt()),
                          group.mutable_responses());
    return group;
}

grpc::Status DetectionGroupsServiceImpl::GetDetectionGroup(grpc::ServerContext* context,
                                                           const v2::GetDetectionGroupRequest* request,
                                                           v2::GetDetectionGroupResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetDetections, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const std::optional<std::int64_t> id = detectionGroupIdOf(request->detection_group_uuid());
        if (!id)
            return invalidArgument("uuid");
        const BridgeReply reply = m_publicApi.call(
            detectionsRequest(fmt::format("?$select=*&$filter=id eq {}", static_cast<std::int32_t>(*id))),
            *caller.caller);
        if (!reply.refusal && reply.status == 200)
        {
            const std::vector<utils::JsonValuePtr> entities = entitiesOf(reply);
            if (entities.size() != 1)
                return toGrpcStatus({connect_code::NotFound, kGroupNotFound});
            const std::shared_ptr<da::IDataAccess> access = m_dataAccessFactory.create();
            *response->mutable_detection_group() = detectionGroupFromJson(entities.front(), *access);
        }
        return toGrpcStatus(statusOfReply(reply));
    }
    catch (const std::exception& e)
    {
        response->Clear();
        m_reporting.logWithException(Error, e, "GRPC Get Detection Group internal error");
        return toGrpcStatus({connect_code::Internal, "Internal error"});
    }
}

grpc::Status DetectionGroupsServiceImpl::ListDetectionGroups(grpc::ServerContext* context,
                                                             const v2::ListDetectionGroupsRequest* request,
                                                             v2::ListDetectionGroupsResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetDetections, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        // Bounded by the batch limit: one call never makes the server read an unbounded page.
        const std::uint32_t pageSize = clampPageSize(request->page_size(), maximumBatchSize());
        std::int64_t lastId = 0;
        if (!request->page_token().empty())
        {
            const std::optional<std::int64_t> position = checkPageToken(request->page_token(), pageSize);
            if (!position)
            {
                m_reporting.info("Dropping request: Page token is not consistent");
                return toGrpcStatus({connect_code::InvalidArgument, "Inconsistent token"});
            }
            lastId = *position;
        }
        const std::shared_ptr<da::IDataAccess> access = m_dataAccessFactory.create();
        std::set<std::string> clauses{fmt::format("id gt {}", static_cast<std::int32_t>(lastId))};
        if (!request->device_uuid().empty())
        {
            const std::optional<boost::uuids::uuid> device = utils::tryParseUuid(request->device_uuid(), false);
            if (!device)
                return invalidArgument("device_uuid");
            da::IAlarmRecordsData& alarms = *access;
            std::int32_t machineId = 0;
            if (!alarms.getMachineByUuid(*device, &machineId))
                return toGrpcStatus({connect_code::NotFound, "Device with provided uuid not found"});
            // The canonical text: the filter carries no text of the caller's own.
            clauses.insert(fmt::format("computerUuid eq \"{}\"", utils::toUuidString(*device)));
        }
        if (request->end_time().seconds() != 0)
            clauses.insert(fmt::format("triggerTime lt {}", utcText(request->end_time().seconds())));
        if (request->start_time().seconds() != 0)
            clauses.insert(fmt::format("triggerTime ge {}", utcText(request->start_time().seconds())));
        std::string filter;
        for (const std::string& clause : clauses)
            filter += (filter.empty() ? "(" : ") AND (") + clause;
        filter += ")";
        const BridgeReply reply = m_publicApi.call(
            detectionsRequest(fmt::format("?$select=*&$orderBy=id asc&$filter={}&$top={}", filter, pageSize)),
            *caller.caller);
        if (!reply.refusal && reply.status == 200)
        {
            for (const utils::JsonValuePtr& entity : entitiesOf(reply))
                *response->add_detection_groups() = detectionGroupFromJson(entity, *access);
            if (static_cast<std::uint32_t>(response->detection_groups_size()) == pageSize)
            {
                const std::string& last = response->detection_groups(response->detection_groups_size() - 1).uuid();
                if (const std::optional<std::int64_t> id = detectionGroupIdOf(last))
                    response->set_next_page_token(makePageToken(pageSize, *id));
            }
        }
        return toGrpcStatus(statusOfReply(reply));
    }
    catch (const std::exception& e)
    {
        response->Clear();
        m_reporting.logWithException(Error, e, "GRPC List Detection Groups internal error");
        return toGrpcStatus({connect_code::Internal, "Internal error"});
    }
}

grpc::Status DetectionGroupsServiceImpl::ResolveDetectionGroup(grpc::ServerContext* context,
                                                               const v2::ResolveDetectionGroupRequest* request,
                                                               v2::ResolveDetectionGroupResponse*)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::UpdateDetection, true);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const std::optional<std::int64_t> id = detectionGroupIdOf(request->detection_group_uuid());
        if (!id)
            return invalidArgument("uuid");
        const std::string alarm = fmt::format("{}", static_cast<std::int32_t>(*id));
        BridgeRequest resolve;
        resolve.operation = PublicApiOperation::UpdateDetection;
        resolve.method = "PATCH";
        resolve.target = "/API/V1/DETECTIONS/" + alarm;
        resolve.arguments = {{"ALARM", alarm}};
        resolve.body = R"({"resolved": 1})";
        resolve.audit = BridgeAudit{DatabaseObjectType::Alarm, ah::ActionHistoryOperation::Resolved};
        return toGrpcStatus(statusOfReply(m_publicApi.call(resolve, *caller.caller)));
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Error, e, "GRPC Resolve Detection Group internal error");
        return toGrpcStatus({connect_code::Internal, "Internal error"});
    }
}

}  // namespace vq::server::connect_integration::internal

/*
 * Answers the older generation of the detections API straight from the database, for one detection
 * by UUID or for a page of them. Unlike a call passed on to the public API, access has to be
 * enforced here: GetDetection checks the right on the detection's group before reading the record,
 * and ListDetections hands the caller's accessible groups to the query. Both build their messages
 * with makeDetection. Paging keeps no state on the server: the token holds the position together
 * with the request's filters, and checkDetectionsPageToken compares it with the next request.
 */
#include "cloud/connect/DetectionsImpl.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/DetectionConversions.h"
#include "cloud/connect/GrpcStatusConversion.h"
#include "cloud/connect/RuleConversions.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/Base64.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAlarmRecordsData.h"
#include "db/access/ICloudConnectDetectionsData.h"
#include "events/model/PrefixedPath.h"

namespace vq::server::connect_integration::internal
{

namespace
{

namespace v1 = korvan::quillet::incident_management::v1;
namespace v2 = korvan::quillet::incident_management::v2;

constexpr const char* kInvalidUuid = "Invalid uuid format";

// The right on a detection's group that reading it requires.
taliso::AccessRight detectionGroupRight()
{
    return {utils::parseUuid(std::string_view("00000000-0000-0000-7004-000000000000")), taliso::AccessType::Read};
}

// Drops fractions of a second, which matches timeOf: bounds taken from a request are whole seconds
// already, so the token text comes out the same each time.
std::optional<std::int64_t> wholeSeconds(const std::optional<utils::TimePoint>& time)
{
    if (!time)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count();
}

// An absent bound is written as nothing, which keeps it apart from a bound of 0 seconds in the
// token.
std::string optionalText(const std::optional<std::int64_t>& value)
{
    return value ? fmt::format("{}", *value) : std::string();
}

// The page token of a detection list: the position and every filter of the request, so that a token is
// only taken back with the filters it was made for.
std::string detectionsPageToken(const da::ConnectDetectionsRequest& state)
{
    // Last id 120, no device, a page size of 50, a start at 1000 and no end give "120;;50;1000;"
    // before encoding. The order and format of these parts are what checkDetectionsPageToken
    // relies on.
    std::string token = utils::encodeBase64(
        fmt::format("{};{};{};{};{}", state.lastId, state.deviceUuid ? utils::toUuidString(*state.deviceUuid) : "",
                    state.pageSize, optionalText(wholeSeconds(state.from)), optionalText(wholeSeconds(state.to))));
    // The padding is left off the token and put back by length before decoding. The 13 characters
    // of the example encode to 20, two of them "=", so the token has 18.
    while (!token.empty() && token.back() == '=')
        token.pop_back();
    return token;
}

// The last id of a token made for this request's filters; nothing otherwise.
std::optional<std::int32_t> checkDetectionsPageToken(const std::string& token, da::ConnectDetectionsRequest state)
{
    std::string padded(token);
    // Fills the length up to a multiple of 4: 18 characters get two "=", while 20 get none thanks
    // to the outer remainder.
    padded.append((4 - padded.size() % 4) % 4, '=');
    const std::optional<std::string> text = utils::decodeBase64(padded);
    if (!text)
        return std::nullopt;
    // Only the id is read from the token. The other parts are never parsed, just compared through
    // the new encoding below.
    const std::string first = text->substr(0, text->find(';'));
    try
    {
        std::size_t used = 0;
        const int lastId = std::stoi(first, &used);
        // stoi stops quietly at the first character that is no digit, so "12x" is caught by the
        // length used. Empty text and numbers too large for an int throw and are rejected as well.
        if (used != first.size())
            return std::nullopt;
        state.lastId = lastId;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
    // Builds the token this request would have produced with that id and compares the whole text.
    // Another device, time span or page size gives a different token, and so does an unusual
    // spelling of the id such as "+12". The state is a copy, so the caller's is unchanged.
    if (detectionsPageToken(state) != token)
        return std::nullopt;
    return state.lastId;
}

// Keeps the seconds and ignores the nanoseconds of the request's time.
std::optional<utils::TimePoint> timeOf(const google::protobuf::Timestamp& timestamp)
{
    return utils::TimePoint(std::chrono::duration_cast<utils::Ticks>(std::chrono::seconds(timestamp.seconds())));
}

}  // namespace

v1::Detection makeDetection(const da::ConnectDetection& record)
{
    v1::Detection detection;
    detection.set_uuid(utils::toUuidString(record.uuid));
    detection.set_display_name(record.displayName);
    detection.set_object_type_name("File");
    // A detection without a SHA-1 is sent with a digest of zeros, 40 "0" characters, and not with
    // an empty field. The named local keeps the reference below valid.
    const utils::UniqueModuleIdentifier::Sha1Digest zeros{};
    const auto& sha1 = record.hashes.sha1 ? *record.hashes.sha1 : zeros;
    detection.set_object_hash_sha1(utils::toHexString(sha1.data(), sha1.size(), false));
    detection.set_object_url(record.objectUrl);
    v1::DetectionContext* context = detection.mutable_context();
    context->set_user_name(record.userName);
    context->set_device_uuid(utils::toUuidString(record.deviceUuid));
    context->set_circumstances(record.circumstances);
    context->mutable_process()->set_path(
        utils::toUtf8(events::PrefixedPath(record.processPathKind, utils::toWide(record.processPath)).toString(false)));
    // A time that cannot be converted is sent as 0 seconds, so the field is present even then.
    detection.mutable_occur_time()->set_seconds(utcSecondsOf(record.occurTime).value_or(0));
    v1::NetworkCommunication* network = detection.mutable_network_communication();
    network->set_local_ip_address(record.localAddress);
    network->set_remote_ip_address(record.remoteAddress);
    network->set_local_port(static_cast<std::uint32_t>(record.localPort));
    network->set_remote_port(record.remotePort);
    network->set_protocol_name(fmt::format("{}", record.protocol));
    detection.set_severity_level(static_cast<v1::SeverityLevel>(severityLevelFromScore(record.severityScore)));
    // The two generations number their categories alike.
    detection.set_category(static_cast<v1::DetectionCategory>(detectionCategoryOfType(record.category)));
    // The helper shared with the detection groups fills messages of the newer generation. The two
    // generations are separate C++ types, so each response is copied field by field; a field added
    // to one must be added here too.
    google::protobuf::RepeatedPtrField<v2::DetectionResponse> responses;
    addDetectionResponses(record.executedActions, &responses);
    for (const v2::DetectionResponse& response : responses)
    {
        v1::DetectionResponse* added = detection.add_responses();
        added->set_protection_name(response.protection_name());
        added->set_display_name(response.display_name());
        added->set_description(response.description());
        added->set_device_restart_required(response.device_restart_required());
    }
    return detection;
}

grpc::Status DetectionsImpl::GetDetection(grpc::ServerContext* context, const v1::GetDetectionRequest* request,
                                          v1::GetDetectionResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetDetections, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const auto [lookups, alarms, detections] = m_data();
        const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(request->detection_uuid(), false);
        if (!uuid)
            return toGrpcStatus({connect_code::InvalidArgument, kInvalidUuid});
        // Access is granted by group, so the path goes from UUID to alarm id to group id. If
        // either lookup finds nothing there is no group to check, and the answer is NotFound.
        const std::optional<std::int32_t> alarmId = lookups->getAlarmByUuid(*uuid);
        const std::optional<std::int32_t> groupId = alarmId ? alarms->getGroupIdForAlarm(*alarmId) : std::nullopt;
        if (!groupId)
            return toGrpcStatus({connect_code::NotFound, "Requested resource not found"});
        // Must stay ahead of the read below, which takes only the UUID and knows nothing of the
        // caller.
        if (!m_publicApi.canAccessGroup(*caller.caller, *groupId, {detectionGroupRight()}))
            return toGrpcStatus(replyStatus(403));
        const std::optional<da::ConnectDetection> record = detections->getDetectionForKorvanConnect(*uuid);
        // The earlier lookups do not guarantee a record, since this is a separate query; an empty
        // result is answered and not dereferenced.
        if (!record)
            return toGrpcStatus({connect_code::NotFound, ""});
        *response->mutable_detection() = makeDetection(*record);
        return grpc::Status::OK;
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Get Detection internal error", *response));
    }
}

grpc::Status DetectionsImpl::ListDetections(grpc::ServerContext* context, const v1::ListDetectionsRequest* request,
                                            v1::ListDetectionsResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetDetections, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const auto [lookups, alarms, detections] = m_data();
        // Serves as both the query's filter and the token's content. Device, times and page size
        // must all be set before the token is checked, or a valid token would not match.
        da::ConnectDetectionsRequest state;
        if (!request->device_uuid().empty())
        {
            const std::optional<boost::uuids::uuid> device = utils::tryParseUuid(request->device_uuid(), false);
            if (!device)
                return toGrpcStatus({connect_code::InvalidArgument, kInvalidUuid});
            if (!isReadableComputer(*caller.caller, alarms->getMachineByUuid(*device)))
                return toGrpcStatus(unknownDevice());
            state.deviceUuid = *device;
        }
        // Presence decides here, not the value, so a start at 0 seconds is a real bound.
        if (request->has_start_time())
            state.from = timeOf(request->start_time());
        if (request->has_end_time())
            state.to = timeOf(request->end_time());
        // Bounded by the batch limit: one call never makes the server read an unbounded page.
        const std::uint32_t pageSize = clampPageSize(request->page_size(), maximumBatchSize());
        // The clamped size goes into the token, so a caller that changes the page size between
        // pages has its token refused unless both sizes are clamped to the same value.
        state.pageSize = static_cast<std::int32_t>(pageSize);
        if (!request->page_token().empty())
        {
            const std::optional<std::int32_t> lastId = checkDetectionsPageToken(request->page_token(), state);
            if (!lastId)
            {
                m_reporting.info("Dropping request: Page token is not consistent");
                return toGrpcStatus({connect_code::InvalidArgument, "Inconsistent token"});
            }
            state.lastId = *lastId;
        }
        // The query receives no caller, so this list of groups is what limits the result to
        // detections the caller may see.
        const std::vector<std::int32_t> groups = m_publicApi.accessibleGroupIds(*caller.caller);
        da::ConnectDetectionsPage page = detections->getDetectionListForKorvanConnect(
            groups, state, m_configuration.getBool("Server", "ExcludeRemovedMachinesObjects", true));
        std::vector<da::ConnectDetection>& records = page.detections;
        const std::uint64_t total = page.totalCount;
        // Surplus records are cut off before the token is made, so its position is the last
        // detection actually sent and the next page continues right after it.
        if (records.size() > pageSize)
            records.resize(pageSize);
        // A full page gets a token even if nothing follows; the next page is then empty and ends
        // the listing. The test for empty keeps back() from being called on no records.
        if (!records.empty() && records.size() == pageSize)
        {
            state.lastId = records.back().id;
            response->set_next_page_token(detectionsPageToken(state));
        }
        for (const da::ConnectDetection& record : records)
            *response->add_detections() = makeDetection(record);
        // The count reported by the query, not the number of detections on this page.
        response->set_total_size(static_cast<std::uint32_t>(total));
        return grpc::Status::OK;
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Get Detection internal error", *response));
    }
}

}  // namespace vq::server::connect_integration::internal

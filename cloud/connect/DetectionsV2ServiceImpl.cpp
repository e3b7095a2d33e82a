#include "cloud/connect/DetectionsV2ServiceImpl.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/DetectionConversions.h"
#include "cloud/connect/GrpcStatusConversion.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "db/access/ICloudConnectDetectionsData.h"

namespace vq::server::connect_integration::internal
{

namespace
{

namespace v2 = korvan::quillet::incident_management::v2;

bool fitsInt32(std::int64_t value) noexcept
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

grpc::Status DetectionsV2ServiceImpl::BatchGetDetections(grpc::ServerContext* context,
                                                         const v2::BatchGetDetectionsRequest* request,
                                                         v2::BatchGetDetectionsResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetDetections, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const auto count = static_cast<std::size_t>(request->detection_uuids_size());
        if (count == 0)
            return grpc::Status::OK;
        if (count > maximumBatchSize())
            return toGrpcStatus(
                {connect_code::InvalidArgument, "Number of requested entities exceeds configured limit"});
        std::vector<boost::uuids::uuid> uuids;
        uuids.reserve(count);
        for (const std::string& text : request->detection_uuids())
        {
            const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(text, false);
            if (!uuid)
                return toGrpcStatus(
                    {connect_code::InvalidArgument, fmt::format("Unable to parse provided uuid: {}", text)});
            uuids.push_back(*uuid);
        }
        const std::shared_ptr<da::ICloudConnectDetectionsData> detections = m_data();
        const std::vector<std::int32_t> groups = m_publicApi.accessibleGroupIds(*caller.caller);
        const std::vector<da::ConnectDetectionV2> records =
            detections->getDetectionV2BatchForKorvanConnect(groups, uuids);
        // An unknown UUID, one the caller may not see and one asked for twice all leave a record short.
        if (records.size() != count)
            return toGrpcStatus({connect_code::NotFound, ""});
        for (const da::ConnectDetectionV2& record : records)
            *response->add_detections() = describedDetection(record);
        return grpc::Status::OK;
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Batch Get Detections internal error", *response));
    }
}

grpc::Status DetectionsV2ServiceImpl::GetDetection(grpc::ServerContext* context, const v2::GetDetectionRequest* request,
                                                   v2::GetDetectionResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetDetections, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(request->detection_uuid(), false);
        if (!uuid)
            return toGrpcStatus({connect_code::InvalidArgument, "Unable to parse provided UUID"});
        const std::shared_ptr<da::ICloudConnectDetectionsData> detections = m_data();
        const std::vector<std::int32_t> groups = m_publicApi.accessibleGroupIds(*caller.caller);
        const std::vector<da::ConnectDetectionV2> records =
            detections->getDetectionV2BatchForKorvanConnect(groups, {*uuid});
        if (records.empty())
            return toGrpcStatus({connect_code::NotFound, ""});
        *response->mutable_detection() = describedDetection(records.front());
        return grpc::Status::OK;
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Get Detection internal error", *response));
    }
}

grpc::Status DetectionsV2ServiceImpl::ListDetectionsDelta(grpc::ServerContext* context,
                                                          const v2::ListDetectionsDeltaRequest* request,
                                                          v2::ListDetectionsDeltaResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetDetections, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        // Bounded by the batch limit: one call never makes the server read an unbounded slice.
        const std::uint32_t pageSize = clampPageSize(request->page_size(), maximumBatchSize());
        std::int32_t lastId = -1;
        const std::vector<std::int32_t> groups = m_publicApi.accessibleGroupIds(*caller.caller);
        const std::shared_ptr<da::ICloudConnectDetectionsData> detections = m_data();
        if (request->page_token().empty())
        {
            if (request->delta_token() == "latest")
            {
                const std::int32_t latest = detections->getLatestDetectionIdForKorvanConnect(groups).value_or(-1);
                response->set_next_delta_token(makeDeltaToken(latest));
                return grpc::Status::OK;
            }
            if (!request->delta_token().empty())
            {
                const std::optional<std::int64_t> position = parseDeltaToken(request->delta_token());
                if (!position || !fitsInt32(*position))
                {
                    m_reporting.info("Dropping request: Delta token is not valid");
                    return toGrpcStatus(
                        {connect_code::InvalidArgument, "The delta token could not be converted into a valid offset"});
                }
                lastId = static_cast<std::int32_t>(*position);
            }
        }
        else
        {
            const std::optional<std::int64_t> position = checkPageToken(request->page_token(), pageSize);
            if (!position || !fitsInt32(*position) || *position < -1)
            {
                m_reporting.info("Dropping request: Page token is not consistent");
                return toGrpcStatus({connect_code::InvalidArgument, "Inconsistent page token"});
            }
            lastId = static_cast<std::int32_t>(*position);
        }
        da::ConnectDetectionsDeltaRequest slice;
        slice.limit = static_cast<std::int32_t>(pageSize) + 1;
        slice.lastId = lastId;
        std::vector<da::ConnectDetectionV2> records =
            detections->getDetectionDeltaV2ListForKorvanConnect(groups, slice);
        if (records.size() > pageSize)
        {
            // More remain: the caller pages on from the last record it gets now.
            records.resize(pageSize);
            response->set_next_page_token(makePageToken(pageSize, records.back().id));
        }
        else
        {
            if (!records.empty())
                lastId = records.back().id;
            response->set_next_delta_token(makeDeltaToken(lastId));
        }
        for (const da::ConnectDetectionV2& record : records)
            *response->add_created_detections() = describedDetection(record);
        return grpc::Status::OK;
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC List Detections Delta internal error", *response));
    }
}

grpc::Status DetectionsV2ServiceImpl::ResolveDetection(grpc::ServerContext* context,
                                                       const v2::ResolveDetectionRequest* request,
                                                       v2::ResolveDetectionResponse*)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::UpdateDetection, true);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const std::string& uuid = request->detection_uuid();
        BridgeRequest resolve;
        resolve.operation = PublicApiOperation::UpdateDetection;
        resolve.method = "PATCH";
        resolve.target = fmt::format("/API/V1/DETECTIONS/{}?$idType=uuid", uuid);
        resolve.arguments = {{"ALARM", uuid}, {"QUERY", "?$idType=uuid"}};
        resolve.body = R"({"resolved": 1})";
        resolve.audit = BridgeAudit{ah::DatabaseObjectType::Alarm, ah::ActionHistoryOperation::Modified};
        return toGrpcStatus(statusOfReply(m_publicApi.call(resolve, *caller.caller)));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Resolve Detection internal error"));
    }
}

v2::Detection DetectionsV2ServiceImpl::describedDetection(const da::ConnectDetectionV2& record) const
{
    v2::Detection detection = detectionFromRecord(record);
    if (record.circumstances.empty())
        detection.set_circumstances(m_publicApi.ruleExplanation(record.ruleDefinition));
    return detection;
}

}  // namespace vq::server::connect_integration::internal

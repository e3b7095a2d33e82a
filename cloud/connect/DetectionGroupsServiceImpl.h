#pragma once

// Included by the connect server's own sources and tests only: it brings the generated service base.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cloud/connect/CommonServiceImpl.h"
#include "cloud/connect/ConnectStatus.h"
#include "common/json/JsonValue.h"
#include "db/access/DataAreaSupplier.h"
#include "quillet/incident_management/v2/detection_groups.grpc.pb.h"

namespace da
{
class IAlarmLookupsData;
class IAlarmRecordsData;
}  // namespace da

namespace vq::server::connect_integration::internal
{

// The detection groups of the connect API: the public API's detections, each with the detections it
// groups, read, listed by page, device and time span, and resolved through the public REST API's detection
// operations in this process under the caller's token.
class DetectionGroupsServiceImpl : public korvan::quillet::incident_management::v2::DetectionGroups::Service,
                                   private CommonServiceImpl
{
public:
    using DataAreas = da::DataAreasSupplier<da::IAlarmRecordsData, da::IAlarmLookupsData>;

    // The computers come from the alarm records' area, the occurrences' UUIDs from the alarm lookups; one data-access
    // object per call.
    DetectionGroupsServiceImpl(IReporting& reporting, const IGrpcAuthenticator& authenticator, DataAreas data,
                               const IPublicApiBridge& publicApi, const utils::ConfigurationManager& configuration)
        : CommonServiceImpl(reporting, authenticator, publicApi, configuration), m_data(std::move(data))
    {
    }

    grpc::Status
    GetDetectionGroup(grpc::ServerContext* context,
                      const korvan::quillet::incident_management::v2::GetDetectionGroupRequest* request,
                      korvan::quillet::incident_management::v2::GetDetectionGroupResponse* response) override;
    grpc::Status
    ListDetectionGroups(grpc::ServerContext* context,
                        const korvan::quillet::incident_management::v2::ListDetectionGroupsRequest* request,
                        korvan::quillet::incident_management::v2::ListDetectionGroupsResponse* response) override;
    grpc::Status
    ResolveDetectionGroup(grpc::ServerContext* context,
                          const korvan::quillet::incident_management::v2::ResolveDetectionGroupRequest* request,
                          korvan::quillet::incident_management::v2::ResolveDetectionGroupResponse* response) override;
    grpc::Status
    SearchDetectionGroups(grpc::ServerContext* context,
                          const korvan::quillet::incident_management::v2::SearchDetectionGroupsRequest* request,
                          korvan::quillet::incident_management::v2::SearchDetectionGroupsResponse* response) override;

private:
    DataAreas m_data;
};

// A search filter over the connect API's detection group fields as the public API's detection list filter;
// an empty filter gives an empty text. Throws FilterSyntaxError for a text that does not parse or names
// another field, and std::invalid_argument (its text the request field) for a value the field cannot take.
std::string translateDetectionGroupFilter(std::string_view filter);

// The database id a detection group's UUID carries; nothing for a text that is no UUID (or the nil one).
std::optional<std::int64_t> detectionGroupIdOf(const std::string& uuid);

// The detection group of one entity of the public API's detection list; the UUIDs of its occurrences come
// from the database. Throws JsonParserError for a missing required member or a member of the wrong kind.
korvan::quillet::incident_management::v2::DetectionGroup detectionGroupFromJson(const utils::JsonValuePtr& entity,
                                                                                da::IAlarmLookupsData& alarms);

}  // namespace vq::server::connect_integration::internal

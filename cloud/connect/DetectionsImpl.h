#pragma once

// Included by the connect server's own sources and tests only: it brings the generated service base.

#include <utility>

#include "cloud/connect/CommonServiceImpl.h"
#include "db/access/DataAreaSupplier.h"
#include "quillet/incident_management/v1/detections.grpc.pb.h"

namespace da
{
class IAlarmLookupsData;
class IAlarmRecordsData;
class ICloudConnectDetectionsData;
struct ConnectDetection;
}  // namespace da

namespace vq::server::connect_integration::internal
{

// The first-generation detections of the connect API, read from the database: one by UUID for a caller
// with the detection right on its computer group, and pages of the detections of the groups the caller's
// user may read, by device and time span.
class DetectionsImpl : public korvan::quillet::incident_management::v1::Detections::Service, private CommonServiceImpl
{
public:
    using DataAreas =
        da::DataAreasSupplier<da::IAlarmLookupsData, da::IAlarmRecordsData, da::ICloudConnectDetectionsData>;

    // A detection's alarm and group come from the alarm areas, the detections from the connect API's own; one
    // data-access object per call.
    DetectionsImpl(IReporting& reporting, const IGrpcAuthenticator& authenticator, DataAreas data,
                   const IPublicApiBridge& publicApi, const utils::ConfigurationManager& configuration)
        : CommonServiceImpl(reporting, authenticator, publicApi, configuration), m_data(std::move(data))
    {
    }

    grpc::Status GetDetection(grpc::ServerContext* context,
                              const korvan::quillet::incident_management::v1::GetDetectionRequest* request,
                              korvan::quillet::incident_management::v1::GetDetectionResponse* response) override;
    grpc::Status ListDetections(grpc::ServerContext* context,
                                const korvan::quillet::incident_management::v1::ListDetectionsRequest* request,
                                korvan::quillet::incident_management::v1::ListDetectionsResponse* response) override;

private:
    DataAreas m_data;
};

// The first-generation detection as the connect API shows it.
korvan::quillet::incident_management::v1::Detection makeDetection(const da::ConnectDetection& record);

}  // namespace vq::server::connect_integration::internal

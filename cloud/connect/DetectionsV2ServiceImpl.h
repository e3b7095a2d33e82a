#pragma once

// Included by the connect server's own sources and tests only: it brings the generated service base.

#include <exception>
#include <utility>

#include "cloud/connect/CommonServiceImpl.h"
#include "cloud/connect/ConnectStatus.h"
#include "db/access/DataAreaSupplier.h"
#include "quillet/incident_management/v2/detections.grpc.pb.h"

namespace da
{
class ICloudConnectDetectionsData;
struct ConnectDetectionV2;
}  // namespace da

namespace vq::server::connect_integration::internal
{

// The second-generation detections of the connect API: read from the database, limited to the computer
// groups the caller's user may read, by UUID, in batches and as a delta of the detections stored since a
// position the caller holds; resolving goes through the public REST API's detection operation.
class DetectionsV2ServiceImpl : public korvan::quillet::incident_management::v2::Detections::Service,
                                private CommonServiceImpl
{
public:
    using DataAreas = da::DataAreaSupplier<da::ICloudConnectDetectionsData>;

    // One data-access object per call.
    DetectionsV2ServiceImpl(IReporting& reporting, const IGrpcAuthenticator& authenticator, DataAreas data,
                            const IPublicApiBridge& publicApi, const utils::ConfigurationManager& configuration)
        : CommonServiceImpl(reporting, authenticator, publicApi, configuration), m_data(std::move(data))
    {
    }

    grpc::Status
    BatchGetDetections(grpc::ServerContext* context,
                       const korvan::quillet::incident_management::v2::BatchGetDetectionsRequest* request,
                       korvan::quillet::incident_management::v2::BatchGetDetectionsResponse* response) override;
    grpc::Status GetDetection(grpc::ServerContext* context,
                              const korvan::quillet::incident_management::v2::GetDetectionRequest* request,
                              korvan::quillet::incident_management::v2::GetDetectionResponse* response) override;
    grpc::Status
    ListDetectionsDelta(grpc::ServerContext* context,
                        const korvan::quillet::incident_management::v2::ListDetectionsDeltaRequest* request,
                        korvan::quillet::incident_management::v2::ListDetectionsDeltaResponse* response) override;
    grpc::Status
    ResolveDetection(grpc::ServerContext* context,
                     const korvan::quillet::incident_management::v2::ResolveDetectionRequest* request,
                     korvan::quillet::incident_management::v2::ResolveDetectionResponse* response) override;

private:
    // The record's detection, described by its rule's explanation when the record has no description.
    korvan::quillet::incident_management::v2::Detection describedDetection(const da::ConnectDetectionV2& record) const;

    DataAreas m_data;
};

}  // namespace vq::server::connect_integration::internal

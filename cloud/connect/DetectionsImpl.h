#pragma once

// Included by the connect server's own sources and tests only: it brings the generated service base.

#include "cloud/connect/CommonServiceImpl.h"
#include "quillet/incident_management/v1/detections.grpc.pb.h"

namespace da
{
struct ConnectDetection;
}

namespace vq::server::connect_integration::internal
{

// The first-generation detections of the connect API, read from the database: one by UUID for a caller
// with the detection right on its computer group, and pages of the detections of the groups the caller's
// user may read, by device and time span.
class DetectionsImpl : public korvan::quillet::incident_management::v1::Detections::Service, private CommonServiceImpl
{
public:
    using CommonServiceImpl::CommonServiceImpl;

    grpc::Status GetDetection(grpc::ServerContext* context,
                              const korvan::quillet::incident_management::v1::GetDetectionRequest* request,
                              korvan::quillet::incident_management::v1::GetDetectionResponse* response) override;
    grpc::Status ListDetections(grpc::ServerContext* context,
                                const korvan::quillet::incident_management::v1::ListDetectionsRequest* request,
                                korvan::quillet::incident_management::v1::ListDetectionsResponse* response) override;
};

// The first-generation detection as the connect API shows it.
korvan::quillet::incident_management::v1::Detection makeDetection(const da::ConnectDetection& record);

}  // namespace vq::server::connect_integration::internal

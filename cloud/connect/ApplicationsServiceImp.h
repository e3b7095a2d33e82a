#pragma once

// Included by the connect server's own sources and tests only: it brings the generated service base.

#include "quillet/application_management/v1/applications.grpc.pb.h"

namespace vq::server::connect_integration::internal
{

// The applications service of the connect API. The server keeps no application inventory: the service is
// served so that each method gives a defined answer, UNIMPLEMENTED "not implemented yet", to any caller.
class ApplicationsServiceImp : public korvan::quillet::application_management::v1::Applications::Service
{
public:
    grpc::Status GetApplication(grpc::ServerContext* context,
                                const korvan::quillet::application_management::v1::GetApplicationRequest* request,
                                korvan::quillet::application_management::v1::GetApplicationResponse* response) override;
    grpc::Status GetApplicationInfoByPath(
        grpc::ServerContext* context,
        const korvan::quillet::application_management::v1::GetApplicationInfoByPathRequest* request,
        korvan::quillet::application_management::v1::GetApplicationInfoByPathResponse* response) override;
    grpc::Status
    ListApplications(grpc::ServerContext* context,
                     const korvan::quillet::application_management::v1::ListApplicationsRequest* request,
                     korvan::quillet::application_management::v1::ListApplicationsResponse* response) override;
    grpc::Status ListApplicationSignersByPath(
        grpc::ServerContext* context,
        const korvan::quillet::application_management::v1::ListApplicationSignersByPathRequest* request,
        korvan::quillet::application_management::v1::ListApplicationSignersByPathResponse* response) override;
};

}  // namespace vq::server::connect_integration::internal

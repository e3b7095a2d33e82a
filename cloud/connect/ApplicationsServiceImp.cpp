/*
 * Answers each method of the applications gRPC service with one and the same UNIMPLEMENTED status.
 * The overrides leave context, request and response unnamed and untouched, so no input can change
 * the answer.
 */
#include "cloud/connect/ApplicationsServiceImp.h"

namespace vq::server::connect_integration::internal
{

namespace
{

namespace am1 = korvan::quillet::application_management::v1;

// The one place that sets the status, so all the methods answer alike. The generated base class
// would return UNIMPLEMENTED too, but with an empty message.
grpc::Status notImplementedYet()
{
    return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "not implemented yet");
}

}  // namespace

// A real implementation would name the parameters and fill the response before returning OK.
grpc::Status ApplicationsServiceImp::GetApplication(grpc::ServerContext*, const am1::GetApplicationRequest*,
                                                    am1::GetApplicationResponse*)
{
    return notImplementedYet();
}

grpc::Status ApplicationsServiceImp::GetApplicationInfoByPath(grpc::ServerContext*,
                                                              const am1::GetApplicationInfoByPathRequest*,
                                                              am1::GetApplicationInfoByPathResponse*)
{
    return notImplementedYet();
}

grpc::Status ApplicationsServiceImp::ListApplications(grpc::ServerContext*, const am1::ListApplicationsRequest*,
                                                      am1::ListApplicationsResponse*)
{
    return notImplementedYet();
}

grpc::Status ApplicationsServiceImp::ListApplicationSignersByPath(grpc::ServerContext*,
                                                                  const am1::ListApplicationSignersByPathRequest*,
                                                                  am1::ListApplicationSignersByPathResponse*)
{
    return notImplementedYet();
}

}  // namespace vq::server::connect_integration::internal

#pragma once

// Included by the connect server's own sources and tests only: it brings the generated service base.

#include <exception>
#include <utility>

#include "cloud/connect/CommonServiceImpl.h"
#include "cloud/connect/ConnectStatus.h"
#include "db/access/DataAreaSupplier.h"
#include "quillet/application_management/v1/executables.grpc.pb.h"

namespace da
{
class IModuleInformationData;
}  // namespace da

namespace vq::server::connect_integration::internal
{

// The executables (modules) of the connect API, answered by the public REST API's module and executable
// operations in this process under the caller's token, each call checked with its REST route's rights:
// reads by UUID and by page, blocks and unblocks by UUID or by SHA-1.
class ModulesImpl : public korvan::quillet::application_management::v1::Executables::Service, private CommonServiceImpl
{
public:
    using DataAreas = da::DataAreaSupplier<da::IModuleInformationData>;

    // A block or unblock first checks that the module is stored; one data-access object per call.
    ModulesImpl(IReporting& reporting, const IGrpcAuthenticator& authenticator, DataAreas data,
                const IPublicApiBridge& publicApi, const utils::ConfigurationManager& configuration)
        : CommonServiceImpl(reporting, authenticator, publicApi, configuration), m_data(std::move(data))
    {
    }

    grpc::Status
    BlockExecutable(grpc::ServerContext* context,
                    const korvan::quillet::application_management::v1::BlockExecutableRequest* request,
                    korvan::quillet::application_management::v1::BlockExecutableResponse* response) override;
    grpc::Status BlockExecutableByHash(
        grpc::ServerContext* context,
        const korvan::quillet::application_management::v1::BlockExecutableByHashRequest* request,
        korvan::quillet::application_management::v1::BlockExecutableByHashResponse* response) override;
    grpc::Status GetExecutable(grpc::ServerContext* context,
                               const korvan::quillet::application_management::v1::GetExecutableRequest* request,
                               korvan::quillet::application_management::v1::GetExecutableResponse* response) override;
    grpc::Status
    ListExecutables(grpc::ServerContext* context,
                    const korvan::quillet::application_management::v1::ListExecutablesRequest* request,
                    korvan::quillet::application_management::v1::ListExecutablesResponse* response) override;
    grpc::Status
    UnblockExecutable(grpc::ServerContext* context,
                      const korvan::quillet::application_management::v1::UnblockExecutableRequest* request,
                      korvan::quillet::application_management::v1::UnblockExecutableResponse* response) override;
    grpc::Status UnblockExecutableByHash(
        grpc::ServerContext* context,
        const korvan::quillet::application_management::v1::UnblockExecutableByHashRequest* request,
        korvan::quillet::application_management::v1::UnblockExecutableByHashResponse* response) override;

private:
    ConnectStatus changeById(const grpc::ServerContext& context, const std::string& uuid, bool block) const;
    ConnectStatus changeByHash(const grpc::ServerContext& context, const std::string& sha1, const std::string& sha256,
                               bool block) const;

    DataAreas m_data;
};

}  // namespace vq::server::connect_integration::internal

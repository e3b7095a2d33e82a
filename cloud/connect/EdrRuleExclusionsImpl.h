#pragma once

// Included by the connect server's own sources and tests only: it brings the generated service base.

#include <optional>
#include <string>
#include <utility>

#include "cloud/connect/CommonServiceImpl.h"
#include "cloud/connect/ConnectStatus.h"
#include "db/access/DataAreaSupplier.h"
#include "quillet/incident_management/v2/edr_rule_exclusions.grpc.pb.h"

namespace da
{
class IConsoleExclusionsData;
}  // namespace da

namespace vq::server::connect_integration::internal
{

// The rule exclusions of the connect API, answered by the public REST API's exclusion operations in this
// process under the caller's token: lists by page, reads, creates, switches, redefines and deletes.
class EdrRuleExclusionsImpl : public korvan::quillet::incident_management::v2::EdrRuleExclusions::Service,
                              private CommonServiceImpl
{
public:
    using DataAreas = da::DataAreaSupplier<da::IConsoleExclusionsData>;

    // The exclusions' targets are read for each exclusion a call answers with; one data-access object per read.
    EdrRuleExclusionsImpl(IReporting& reporting, const IGrpcAuthenticator& authenticator, DataAreas data,
                          const IPublicApiBridge& publicApi, const utils::ConfigurationManager& configuration)
        : CommonServiceImpl(reporting, authenticator, publicApi, configuration), m_data(std::move(data))
    {
    }

    grpc::Status
    CreateEdrRuleExclusion(grpc::ServerContext* context,
                           const korvan::quillet::incident_management::v2::CreateEdrRuleExclusionRequest* request,
                           korvan::quillet::incident_management::v2::CreateEdrRuleExclusionResponse* response) override;
    grpc::Status
    DeleteEdrRuleExclusion(grpc::ServerContext* context,
                           const korvan::quillet::incident_management::v2::DeleteEdrRuleExclusionRequest* request,
                           korvan::quillet::incident_management::v2::DeleteEdrRuleExclusionResponse* response) override;
    grpc::Status DisableEdrRuleExclusion(
        grpc::ServerContext* context,
        const korvan::quillet::incident_management::v2::DisableEdrRuleExclusionRequest* request,
        korvan::quillet::incident_management::v2::DisableEdrRuleExclusionResponse* response) override;
    grpc::Status
    EnableEdrRuleExclusion(grpc::ServerContext* context,
                           const korvan::quillet::incident_management::v2::EnableEdrRuleExclusionRequest* request,
                           korvan::quillet::incident_management::v2::EnableEdrRuleExclusionResponse* response) override;
    grpc::Status
    GetEdrRuleExclusion(grpc::ServerContext* context,
                        const korvan::quillet::incident_management::v2::GetEdrRuleExclusionRequest* request,
                        korvan::quillet::incident_management::v2::GetEdrRuleExclusionResponse* response) override;
    grpc::Status
    ListEdrRuleExclusions(grpc::ServerContext* context,
                          const korvan::quillet::incident_management::v2::ListEdrRuleExclusionsRequest* request,
                          korvan::quillet::incident_management::v2::ListEdrRuleExclusionsResponse* response) override;
    grpc::Status UpdateEdrRuleExclusionDefinition(
        grpc::ServerContext* context,
        const korvan::quillet::incident_management::v2::UpdateEdrRuleExclusionDefinitionRequest* request,
        korvan::quillet::incident_management::v2::UpdateEdrRuleExclusionDefinitionResponse* response) override;

private:
    // The caller and the canonical exclusion UUID of the request, or the status that ends the call.
    struct CallerAndUuid
    {
        std::optional<ConnectCaller> caller;
        std::string uuid;
        ConnectStatus status;
    };
    CallerAndUuid authenticateWithUuid(const grpc::ServerContext& context, PublicApiOperation operation, bool needsUser,
                                       const std::string& uuid) const;
    // The exclusion as the public API shows it; UNKNOWN "Internal error" when its reply cannot be read.
    ConnectStatus readExclusion(const std::string& uuid, const ConnectCaller& caller,
                                korvan::quillet::incident_management::v2::EdrRuleExclusion& exclusion) const;
    ConnectStatus toggleEdrRuleExclusion(const grpc::ServerContext& context, const std::string& uuid,
                                         bool enabled) const;
    // The end of a call by an exception: logged with its text, answered without it.
    ConnectStatus failed(const std::exception& e, const char* what, int code) const;

    DataAreas m_data;
};

}  // namespace vq::server::connect_integration::internal

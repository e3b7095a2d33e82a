#pragma once

// Included by the connect server's own sources and tests only: it brings the generated service base.

#include <string>

#include "cloud/connect/CommonServiceImpl.h"
#include "cloud/connect/ConnectStatus.h"
#include "quillet/incident_management/v2/edr_rules.grpc.pb.h"

namespace vq::server::connect_integration::internal
{

// The EDR rules of the connect API, answered by the public REST API's rule operations in this process
// under the caller's token: lists by page and severity, reads, creates, redefines, switches and deletes.
class EdrRulesImpl : public korvan::quillet::incident_management::v2::EdrRules::Service, private CommonServiceImpl
{
public:
    using CommonServiceImpl::CommonServiceImpl;

    grpc::Status CreateEdrRule(grpc::ServerContext* context,
                               const korvan::quillet::incident_management::v2::CreateEdrRuleRequest* request,
                               korvan::quillet::incident_management::v2::CreateEdrRuleResponse* response) override;
    grpc::Status DeleteEdrRule(grpc::ServerContext* context,
                               const korvan::quillet::incident_management::v2::DeleteEdrRuleRequest* request,
                               korvan::quillet::incident_management::v2::DeleteEdrRuleResponse* response) override;
    grpc::Status DisableEdrRule(grpc::ServerContext* context,
                                const korvan::quillet::incident_management::v2::DisableEdrRuleRequest* request,
                                korvan::quillet::incident_management::v2::DisableEdrRuleResponse* response) override;
    grpc::Status EnableEdrRule(grpc::ServerContext* context,
                               const korvan::quillet::incident_management::v2::EnableEdrRuleRequest* request,
                               korvan::quillet::incident_management::v2::EnableEdrRuleResponse* response) override;
    grpc::Status GetEdrRule(grpc::ServerContext* context,
                            const korvan::quillet::incident_management::v2::GetEdrRuleRequest* request,
                            korvan::quillet::incident_management::v2::GetEdrRuleResponse* response) override;
    grpc::Status ListEdrRules(grpc::ServerContext* context,
                              const korvan::quillet::incident_management::v2::ListEdrRulesRequest* request,
                              korvan::quillet::incident_management::v2::ListEdrRulesResponse* response) override;
    grpc::Status UpdateEdrRuleDefinition(
        grpc::ServerContext* context,
        const korvan::quillet::incident_management::v2::UpdateEdrRuleDefinitionRequest* request,
        korvan::quillet::incident_management::v2::UpdateEdrRuleDefinitionResponse* response) override;

private:
    // The rule with that UUID as the public API lists it; NOT_FOUND "Item not found" for a text that is no
    // UUID or a rule the caller cannot see.
    ConnectStatus getRule(const std::string& uuid, const ConnectCaller& caller,
                          korvan::quillet::incident_management::v2::EdrRule& rule) const;
    ConnectStatus setRuleEnabled(const std::string& uuid, bool enabled, const ConnectCaller& caller) const;
    // The end of a call by an exception: logged with its text, answered without it.
    ConnectStatus failed(const std::exception& e, const char* what) const;
};

}  // namespace vq::server::connect_integration::internal

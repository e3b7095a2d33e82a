#pragma once

#include <memory>

#include "rules/actions/ICloudRemediation.h"

namespace microservice_api
{
class IOperationContextFactory;
class IRemediationApi;
}  // namespace microservice_api

namespace microservice
{

// The rule actions' hash blocking through the cloud remediation client, each call as the service account.
class CloudRemediation final : public rules::ICloudRemediation
{
public:
    CloudRemediation(std::shared_ptr<microservice_api::IRemediationApi> api,
                     std::shared_ptr<microservice_api::IOperationContextFactory> contexts);

    // The computer's UUID goes as the tenant; any client failure becomes CloudRemediationError.
    void blockHashes(const utils::UniqueModuleIdentifier& hashes, const boost::uuids::uuid& computer,
                     const events::CloudRuleIdentity& rule, bool clean) override;

private:
    std::shared_ptr<microservice_api::IRemediationApi> m_api;
    std::shared_ptr<microservice_api::IOperationContextFactory> m_contexts;
};

}  // namespace microservice

/*
 * Forwards a rule action's hash block or unblock request to the cloud remediation client under a
 * freshly made service account context. Missing collaborators and client errors both surface as
 * CloudRemediationError, so a rule action has one error type to handle for them.
 */
#include "web/microservices/CloudRemediation.h"

#include <fmt/format.h>

#include "blocked_entities/executables/v1/remediation_service.pb.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/IRemediationApi.h"
#include "cloud/microservices/MicroserviceApiError.h"

namespace microservice
{

CloudRemediation::CloudRemediation(std::shared_ptr<microservice_api::IRemediationApi> api,
                                   std::shared_ptr<microservice_api::IOperationContextFactory> contexts)
    : m_api(std::move(api)), m_contexts(std::move(contexts))
{
}

void CloudRemediation::blockHashes(const utils::UniqueModuleIdentifier& hashes, const boost::uuids::uuid& computer,
                                   const events::CloudRuleIdentity& rule, bool clean)
{
    // Either pointer may be null, for example when no context factory was made because the service
    // is disabled.
    if (!m_api || !m_contexts)
        throw rules::CloudRemediationError("the cloud remediation service has no service account; the hash is not "
                                           "blocked");
    try
    {
        // Made inside the try, so a failed service token is translated like a failed remediation
        // call.
        const auto context = m_contexts->createContext();
        m_api->remediate(context, hashes, computer, {rule.ruleDefinitionUuid, rule.ruleUuid}, clean);
    }
    catch (const microservice_api::MicroserviceApiError& e)
    {
        throw rules::CloudRemediationError(fmt::format("{}: {}", e.apiName(), e.what()));
    }
}

}  // namespace microservice

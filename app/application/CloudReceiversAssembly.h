#pragma once

#include <memory>

namespace utils
{
class CredentialsStore;
}
class IReporting;

namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}  // namespace control_channel

namespace da
{
class IDataAccessFactory;
}  // namespace da

namespace impl
{
class AsioServerBase;
}  // namespace impl

namespace microservice
{
class ICloudChangeReceiver;
}  // namespace microservice

namespace microservice_api
{
class IBlockedEntitiesApi;
class IOperationContextFactory;
class IRemediationApi;
class IRuleApi;
struct MicroserviceChannel;
}  // namespace microservice_api

namespace rules
{
class ICloudRemediation;
class IRemediationDispatcher;
class ITargetsForRulesAndExclusionsHandler;
}  // namespace rules

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace web
{
class AsyncRequestsHandler;
class RequestAuthHandler;
class TokenProvider;
}  // namespace web

namespace kelvo_incidents
{
class ICloudIncidentReports;
class IIncidentManagementApi;
}  // namespace kelvo_incidents

namespace application
{

// The shared channel to the cloud ingress, the rule-management, blocked-executable and remediation clients and
// the two change receivers with their notification routes. Made anew at each initialisation, once the token
// provider exists.
class CloudReceiversAssembly
{
public:
    struct Collaborators
    {
        IReporting& reporting;
        utils::ConfigurationManager& configuration;
        utils::CredentialsStore* credentials;
        da::IDataAccessFactory& dataAccess;
        // Kept by the service account's contexts, which the rule actions share.
        std::shared_ptr<web::TokenProvider> tokens;
        control_channel::IRulesEvaluationDataChangeHandler& rulesChange;
        rules::ITargetsForRulesAndExclusionsHandler* targets;
        rules::IRemediationDispatcher* remediations;
        // The server's client of the cloud incident service, which the rule engine's reports use.
        std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> incidentApi;
    };

    // Builds everything and runs one download of each receiver on the calling thread. A client enabled without
    // a channel throws. A download that cannot reach the cloud does not stop the start: the server runs on the
    // copy in its database, says so once, and the receiver downloads in the background until the cloud answers.
    explicit CloudReceiversAssembly(const Collaborators& parts);
    ~CloudReceiversAssembly();
    CloudReceiversAssembly(const CloudReceiversAssembly&) = delete;
    CloudReceiversAssembly& operator=(const CloudReceiversAssembly&) = delete;

    // POST "/NOTIFICATIONS/RULES" and "/NOTIFICATIONS/BLOCKED_HASHES" behind the token and an empty rights list.
    void addRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate, web::AsyncRequestsHandler* pool);

    // The rule actions' hash blocking once the cloud owns the blocked hashes; null before, when the rule actions
    // block hashes themselves.
    std::shared_ptr<rules::ICloudRemediation> cloudRemediation() const { return m_cloudRemediation; }

    // The rule engine's incidents sent to the cloud incident service; null unless KelvoIncidentManagement is
    // enabled with a service account.
    std::shared_ptr<kelvo_incidents::ICloudIncidentReports> cloudIncidentReports() const
    {
        return m_cloudIncidentReports;
    }

private:
    std::shared_ptr<microservice_api::MicroserviceChannel> m_channel;
    // Shared with the rule actions, which upload cycles may keep past a re-initialisation.
    std::shared_ptr<microservice_api::IOperationContextFactory> m_contexts;
    std::unique_ptr<microservice_api::IRuleApi> m_ruleApi;
    std::unique_ptr<microservice_api::IBlockedEntitiesApi> m_blockedEntitiesApi;
    std::shared_ptr<microservice_api::IRemediationApi> m_remediationApi;
    std::shared_ptr<rules::ICloudRemediation> m_cloudRemediation;
    std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> m_incidentApi;
    std::shared_ptr<kelvo_incidents::ICloudIncidentReports> m_cloudIncidentReports;
    std::shared_ptr<microservice::ICloudChangeReceiver> m_rulesReceiver;
    std::shared_ptr<microservice::ICloudChangeReceiver> m_blockedHashesReceiver;
};

}  // namespace application

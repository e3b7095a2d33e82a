/*
 * Connects the server to the cloud's microservices and keeps its rules and blocked hashes in step
 * with them. The constructor opens one channel, builds the clients on it and gives them to two
 * receivers, each of which downloads once before construction goes on. Later changes arrive as
 * notifications through the routes, which lead to the same receivers. The clients and receivers
 * are linked by bare pointers, so the channel and clients must outlive the receivers.
 */
#include "app/application/CloudReceiversAssembly.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/routing/AsyncRequest.h"
#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/incidents/KelvoIncidentReports.h"
#include "cloud/microservices/IBlockedEntitiesApi.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/IRemediationApi.h"
#include "cloud/microservices/IRuleApi.h"
#include "cloud/microservices/KelvoDefaultIngressSettings.h"
#include "cloud/microservices/MicroserviceApiError.h"
#include "cloud/microservices/MicroserviceChannel.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/microservices/CloudRemediation.h"
#include "web/microservices/IBlockedEntitiesHandler.h"
#include "web/microservices/IRuleManagementHandler.h"
#include "web/microservices/MicroserviceOperationContextFactory.h"
#include "web/microservices/ServiceAccount.h"
#include "web/server/AsioServerBase.h"

namespace application
{

namespace
{

// The start's download of one receiver. When the cloud cannot be reached the server runs on what its database
// holds from earlier downloads and the receiver keeps trying in the background; the failure is added to
// unreachable for the start's one warning.
bool downloadAtStart(microservice::ICloudChangeReceiver& receiver, const char* name,
                     std::vector<std::string>& unreachable)
{
    // Just the API error counts as an unreachable cloud; another exception passes through and ends
    // the construction. A false result comes from the receiver itself.
    try
    {
        return receiver.downloadAndStore();
    }
    catch (const microservice_api::MicroserviceApiError& e)
    {
        // The background retry takes over, and true is returned so that the caller does not also
        // log a failed download.
        receiver.retryUntilDownloaded();
        unreachable.push_back(fmt::format("{}: {}", name, exceptionTextForLog(e.what())));
        return true;
    }
}

}  // namespace

CloudReceiversAssembly::CloudReceiversAssembly(const Collaborators& parts)
{
    IReporting& log = parts.reporting;
    utils::ConfigurationManager& configuration = parts.configuration;
    const auto settings =
        microservice_api::KelvoDefaultIngressSettings::readOrDisable(configuration, parts.credentials, log);
    // Held for the whole life of the object, because the three clients made below keep its bare
    // pointer.
    m_channel = std::make_shared<microservice_api::MicroserviceChannel>(
        microservice_api::MicroserviceChannel{settings.serverUuid, settings.createChannel()});

    // May be null, which the code below allows for: the notification caller's name is then left
    // empty.
    m_contexts = web::createMicroserviceOperationContextFactory("NimbraMicroservices", &configuration, parts.tokens,
                                                                &log, "edr_legacy", parts.credentials);
    // The cloud notifies as the service account; nobody else may start a download.
    const std::string notificationCaller =
        m_contexts ? microservice::readServiceAccount(configuration, parts.credentials, log).userName : std::string();

    m_ruleApi = microservice_api::createRuleApi(&configuration, &log, m_channel.get());
    m_rulesReceiver = microservice::createRuleManagementHandler(
        &log, &configuration, &parts.dataAccess, &parts.rulesChange, parts.targets, m_ruleApi.get(), m_contexts.get(),
        notificationCaller, utils::defaultTimeSource());
    std::vector<std::string> unreachable;
    // A reported failure is logged and the start goes on; it does not enter the unreachable list.
    if (!downloadAtStart(*m_rulesReceiver, "rules and exclusions", unreachable))
        log.error("Failed to download and store Nimbra rules!");

    m_blockedEntitiesApi = microservice_api::createBlockedEntitiesApi(&configuration, &log, m_channel.get());
    m_remediationApi = microservice_api::createRemediationApi(&configuration, &log, m_channel.get());
    // Both settings must be on, and both are off by default. Otherwise the pointer stays null and
    // the rule actions block hashes themselves.
    if (configuration.getBool("NimbraMicroservices", "Enabled", false) &&
        configuration.getBoolAtPath("Server.EdrDataMigrated", false))
        m_cloudRemediation = std::make_shared<microservice::CloudRemediation>(m_remediationApi, m_contexts);
    m_incidentApi = parts.incidentApi;
    if (m_incidentApi && m_incidentApi->isEnabled())
    {
        // The rule engine reports as the service account: the microservices' one, else the incident service's.
        std::shared_ptr<microservice_api::IOperationContextFactory> contexts = m_contexts;
        // A missing service account costs just the rule engine's reports: the exception is held
        // here so that the receivers are still set up.
        try
        {
            // The fallback goes into the local copy and leaves m_contexts null, so the rest of the
            // class does not take the incident service's account for the microservices' one.
            if (!contexts)
                contexts = web::createMicroserviceOperationContextFactory(
                    "KelvoIncidentManagement", &configuration, parts.tokens, &log, "edr_legacy", parts.credentials);
        }
        catch (const std::exception& e)
        {
            // The console's incidents still reach the service with the users' tokens.
            log.errorWithException(e, "The rule engine's incidents are kept in this server only: no service account "
                                      "for the cloud incident service");
        }
        // Still null when the fallback threw or gave nothing; no reports object is made then.
        if (contexts)
            m_cloudIncidentReports = std::make_shared<kelvo_incidents::KelvoIncidentReports>(
                log, m_incidentApi, std::move(contexts), kelvo_incidents::readProcessTreeLimits(configuration));
    }
    // Built after the rules receiver's first download has returned, so the two downloads at start
    // run one after the other.
    m_blockedHashesReceiver = microservice::createBlockedEntitiesHandler(
        &log, &configuration, &parts.dataAccess, m_blockedEntitiesApi.get(), m_contexts.get(), parts.remediations,
        notificationCaller, utils::defaultTimeSource());
    if (!downloadAtStart(*m_blockedHashesReceiver, "blocked entities", unreachable))
        log.error("Failed to download and store Nimbra blocked entities!");
    // Both receivers' failures share one message, joined as "rules and exclusions: ...; blocked
    // entities: ...".
    if (!unreachable.empty())
        log.info("Warning: the cloud could not be reached at start ({}); the server runs on the rules, exclusions "
                 "and blocked hashes its database holds and downloads the cloud's in the background",
                 fmt::join(unreachable, "; "));
}

CloudReceiversAssembly::~CloudReceiversAssembly()
{
    // The receivers' workers use the clients: they stop first.
    m_blockedHashesReceiver.reset();
    // This gives up the class's share. The routes hold shares too, so they must be gone by now for
    // the receiver to be destroyed here, ahead of its clients.
    m_rulesReceiver.reset();
}

void CloudReceiversAssembly::addRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                       web::AsyncRequestsHandler* pool)
{
    const std::pair<const char*, std::shared_ptr<microservice::ICloudChangeReceiver>> receivers[] = {
        {"/NOTIFICATIONS/RULES", m_rulesReceiver},
        {"/NOTIFICATIONS/BLOCKED_HASHES", m_blockedHashesReceiver},
    };
    for (const auto& [path, target] : receivers)
    {
        // A named copy gives the closure its own share of the receiver, independent of the local
        // array that ends with this function.
        const std::shared_ptr<microservice::ICloudChangeReceiver> receiver = target;
        // The wrappers run from the outside in: the token is taken from the request, the work goes
        // to the pool, the token is authorized and then the receiver is called. The empty list
        // asks for no particular right; the receiver was given the expected caller's name at
        // construction.
        webConsole.addRoute(
            "POST", path, {},
            gate.getAccessToken(asyncRequest(
                gate.authorize(
                    [receiver](const web::HttpRequest& request, web::HttpRequestBodyView body,
                               const jwt::Token& token) { return receiver->onNotification(request, body, token); },
                    {}),
                false, pool)));
    }
}

}  // namespace application

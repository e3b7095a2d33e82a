#include "app/application/ConsoleAssembly.h"

#include <system_error>
#include <vector>

#include "app/application/AuthorizationProviderChoice.h"
#include "app/application/Configuration.h"
#include "app/application/ConsoleBaseAddress.h"
#include "app/application/ConsoleConnectorFactory.h"
#include "app/application/ConsolePermissions.h"
#include "app/application/IConsoleConnectorFactory.h"
#include "app/application/InitialisationLog.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "console/connector/ConsoleLoginConnector.h"
#include "console/connector/ConsoleRightsConnector.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/policy/GlobalAgentPolicy.h"
#include "db/groups/IGroupsManager.h"
#include "web/auth/AuthorizationProvider.h"
#include "web/auth/IdentityServerTokenGenerator.h"

namespace application
{

ConsoleAssembly::ConsoleAssembly(IReporting& reporting, utils::ConfigurationManager& configuration,
                                 IConsoleConnectorFactory* connectors)
    : m_reporting(reporting), m_configuration(configuration), m_connectors(connectors)
{
    if (!m_connectors)
    {
        m_ownConnectors = std::make_unique<ConsoleConnectorFactory>();
        m_connectors = m_ownConnectors.get();
    }
}

ConsoleAssembly::~ConsoleAssembly() = default;

void ConsoleAssembly::connect(const Configuration& settings, bool talisoUsers, bool talisoGroups, bool talisoLogs)
{
    if (!talisoUsers && !talisoGroups && !talisoLogs)
        return;
    IReporting& log = m_reporting;
    try
    {
        const std::string baseAddress = consoleBaseAddress(m_configuration, settings);
        if (settings.cloud)
        {
            m_connector.reset();
            m_tokenGenerator = std::make_shared<web::IdentityServerTokenGenerator>();
            m_connector = m_connectors->createCloud(log, m_configuration, baseAddress, m_tokenGenerator);
            if (!m_connector)
                logNotBuiltYet(log, "gRPC console connector");
            return;
        }

        m_connector = m_connectors->createOnPremises(log, m_configuration, baseAddress);
        if (!m_connector)
            return;
        m_connector->startPing(m_configuration.getIntAtPath("TalisoServer.UpdateInterval", 60),
                               m_configuration.getIntAtPath("TalisoServer.MaxRetryCount", 5));
        try
        {
            const std::vector<taliso::AccessRight> rights = m_connector->getAccessRights().get();
            const std::optional<bool> extended = m_connector->supportsExtendedUserAccessRights();
            log.debug("Korvan Orvel: supports for extended user access rights is ({})",
                      extended ? (*extended ? "true" : "false") : "unknown");
            validateConsolePermissions(log, rights, talisoUsers, talisoGroups, talisoLogs);
        }
        catch (const console::KorvanOrvelConnectorError& e)
        {
            // The server starts with the connector all the same: it keeps trying the console on its own.
            log.errorWithException(e, "Korvan Orvel: there was a problem while connecting to Korvan Orvel Server - "
                                      "access rights unavailable");
        }
    }
    catch (const std::system_error& e)
    {
        log.errorWithException(e, "Korvan Orvel: server API failed to initialize");
        throw;
    }
}

void ConsoleAssembly::attachTokenProvider(web::TokenProvider& tokens)
{
    if (m_tokenGenerator)
        m_tokenGenerator->attach(tokens);
}

std::unique_ptr<web::AuthorizationProvider>
ConsoleAssembly::createAuthorizationProvider(const Configuration& settings, bool talisoUsers,
                                             groups::IGroupsManager& groupsManager)
{
    if (m_connector && !m_rightsConnector)
        m_rightsConnector = std::make_unique<console::ConsoleRightsConnector>(*m_connector);
    return chooseAuthorizationProvider(m_reporting, m_configuration, settings.cloud, talisoUsers,
                                       m_rightsConnector.get(), groupsManager, utils::defaultTimeSource());
}

web::IConsoleLoginConnector* ConsoleAssembly::loginConnector(bool talisoUsers)
{
    if (!talisoUsers || !m_connector)
        return nullptr;
    if (!m_loginConnector)
        m_loginConnector = std::make_unique<console::ConsoleLoginConnector>(*m_connector);
    return m_loginConnector.get();
}

bool ConsoleAssembly::pushGlobalAgentPolicy(bool cloud, const PolicyBuilder& buildGlobalPolicy)
{
    std::shared_ptr<utils::CredentialsStore> credentials = cloud ? nullptr : utils::getCredentialsStore();
    const std::optional<console::GlobalPolicyConnection> connection =
        console::readGlobalPolicyConnection(m_configuration, credentials.get(), cloud);
    if (!connection)
        return true;
    if (!buildGlobalPolicy)
    {
        logNotBuiltYet(m_reporting, "configuration engine (module 40)");
        return false;
    }
    const std::optional<std::string> document = buildGlobalPolicy(*connection);
    if (!document)
        return false;
    m_connector->setGlobalPolicy(*document).get();
    m_reporting.info("Set global policy \"{}\"", console::policyForLog(*document, *connection));
    return true;
}

}  // namespace application

#include "console/policy/GlobalAgentPolicy.h"

#include "modules/exports/TamselExports.h"

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextEscaping.h"

namespace console
{

namespace
{

void hide(std::string& text, const std::string& secret)
{
    if (secret.empty())
        return;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
}

}  // namespace

std::optional<GlobalPolicyConnection> readGlobalPolicyConnection(const utils::ConfigurationManager& configuration,
                                                                 utils::CredentialsStore* credentials, bool cloud)
{
    GlobalPolicyConnection connection;
    if (cloud)
    {
        connection.certificatePassword = configuration.findStringAtPath("GlobalAgentPolicy.AgentCertPassword");
    }
    else if (credentials)
    {
        std::string user;
        std::string secret;
        if (credentials->read(utils::CredentialKind::AgentCertificate, user, secret, configuration.role()))
            connection.certificatePassword = std::move(secret);
    }

    std::optional<std::string> certificate = configuration.findStringAtPath("GlobalAgentPolicy.AgentCert");
    if (!certificate || certificate->empty())
        return std::nullopt;
    connection.agentCertificate = std::move(*certificate);

    connection.serverAddress = configuration.getStringAtPath("GlobalAgentPolicy.ServerAddress", "");
    connection.serverDataPort = configuration.getInt64AtPath("GlobalAgentPolicy.ServerDataPort", 0);
    if (connection.serverAddress.empty() || connection.serverDataPort == 0)
        return std::nullopt;
    return connection;
}

std::string policyForLog(std::string_view document, const GlobalPolicyConnection& connection)
{
    std::string text(document);
    for (const std::string* secret :
         {&connection.agentCertificate, connection.certificatePassword ? &*connection.certificatePassword : nullptr})
    {
        if (!secret)
            continue;
        hide(text, *secret);
        hide(text, utils::jsonEscape(*secret));
    }
    return text;
}

bool runGlobalPolicyJob(IReporting& reporting, const std::function<bool()>& configure)
{
    // A console that fails the call is one more failed attempt: an exception let out here would end the
    // retries without a word, and the agents would never get their policy until the next start.
    try
    {
        if (configure())
        {
            reporting.info("Global Policy: Successfully configured Global Policy in Korvan Orvel");
            return true;
        }
        reporting.critical("Global Policy: failed configuring Global Policy in Korvan Orvel");
    }
    catch (const std::exception& e)
    {
        reporting.logWithException(Critical, e, "Global Policy: failed configuring Global Policy in Korvan Orvel");
    }
    catch (...)
    {
        reporting.critical("Global Policy: failed configuring Global Policy in Korvan Orvel");
    }
    return false;
}

AgentPolicy agentPolicyFor(const GlobalPolicyConnection& connection)
{
    AgentPolicy policy;
    policy.connection = AgentPolicy::Connection{connection.serverAddress, connection.serverDataPort};
    policy.cloud =
        AgentPolicy::Cloud{AgentPolicy::Certificate{connection.certificatePassword, connection.agentCertificate}};
    return policy;
}

std::optional<std::string> saveAgentPolicy(korvan_modules_framework::TamselRpcHelper& engine,
                                           const std::vector<AgentPolicyValue>& values)
{
    // Closed when it goes out of scope, on every way out of here.
    const korvan_modules_framework::TamselRpcHelper::Transaction edit = engine.startPolicyEdit("");
    if (!edit)
        return std::nullopt;
    for (const AgentPolicyValue& value : values)
        if (!engine.addToPolicy(value.path, value.value, korvan_modules_framework::TamselExports::GlobalPolicy, edit))
            return std::nullopt;
    return engine.savePolicy(edit);
}

}  // namespace console

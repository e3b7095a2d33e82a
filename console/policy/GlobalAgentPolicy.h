#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/policy/AgentPolicy.h"

namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class CredentialsStore;
}
namespace korvan_modules_framework
{
class TamselRpcHelper;
}
class IReporting;

namespace console
{

// The connection part of the agents' global policy: where agents send their data and the certificate they
// present.
struct GlobalPolicyConnection
{
    std::string serverAddress;
    std::int64_t serverDataPort = 0;
    std::string agentCertificate;
    std::optional<std::string> certificatePassword;
};

// The connection part from the GlobalAgentPolicy settings; nothing when no policy is to be pushed (no agent
// certificate, no server address or no data port). The password comes from GlobalAgentPolicy.AgentCertPassword
// in the cloud and from the credential store on the premises.
std::optional<GlobalPolicyConnection> readGlobalPolicyConnection(const utils::ConfigurationManager& configuration,
                                                                 utils::CredentialsStore* credentials, bool cloud);

// The policy document as it may be logged: the agent certificate and its password, in plain or JSON-escaped
// form, are replaced by "***".
std::string policyForLog(std::string_view document, const GlobalPolicyConnection& connection);

// The policy the server publishes: its address and agents' port, and the certificate agents present.
AgentPolicy agentPolicyFor(const GlobalPolicyConnection& connection);

// Writes the pairs into a new edit of the configuration engine and saves it; the edit is closed however this
// ends. The saved policy, or nothing when the engine opened no edit, refused a pair or saved nothing.
std::optional<std::string> saveAgentPolicy(korvan_modules_framework::TamselRpcHelper& engine,
                                           const std::vector<AgentPolicyValue>& values);

// One attempt of the global policy job around `configure`; logs the outcome and answers whether the retries
// may end. An exception of `configure` counts as a failed attempt.
bool runGlobalPolicyJob(IReporting& reporting, const std::function<bool()>& configure);

}  // namespace console

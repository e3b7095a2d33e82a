#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

class IReporting;
namespace utils
{
class CredentialsStore;
}

namespace grpc
{
class Channel;
}  // namespace grpc

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace microservice_api
{

// The settings of the one channel to the cloud ingress (section KelvoDefaultIngress). Every field starts at the
// disabled default.
struct KelvoDefaultIngressSettings
{
    bool enabled = false;
    bool useTls = false;
    std::string host;
    std::string certificateChain;
    std::string privateKey;
    std::string rootCertificates;
    boost::uuids::uuid serverUuid{};
    std::optional<std::int32_t> maxReceiveMessageSize;
    std::optional<std::int32_t> maxSendMessageSize;

    // Throws std::runtime_error on invalid settings. Bearer tokens travel on this channel, so a plain-text
    // channel is refused unless the host is loopback or AllowPlainTextToRemoteHost says so. The private key
    // comes from the credentials store, else from the owner-only file TlsPrivateKeyFile, else from the INI
    // texts (with a warning). reporting may be null.
    static KelvoDefaultIngressSettings read(const utils::ConfigurationManager& configuration,
                                            utils::CredentialsStore* credentials, IReporting* reporting);
    // read, with any std::runtime_error logged at Debug and turned into the disabled default.
    static KelvoDefaultIngressSettings readOrDisable(const utils::ConfigurationManager& configuration,
                                                     utils::CredentialsStore* credentials, IReporting& reporting);

    // Empty when not enabled.
    std::shared_ptr<grpc::Channel> createChannel() const;
};

// The Raw key's text when present (even empty), else the Base64 key decoded ("=" padding optional); throws
// std::runtime_error for Base64 text that does not decode.
std::string readTlsSetting(const utils::ConfigurationManager& configuration, std::string_view section,
                           std::string_view base64Key, std::string_view rawKey);

// Whether a gRPC target ("host:port", "dns:///host:port", "ipv4:...", "[::1]:port") names this machine only.
bool isLoopbackTarget(std::string_view target);

}  // namespace microservice_api

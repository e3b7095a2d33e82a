#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace utils
{
class ConfigurationManager;
}

namespace console
{

// The TLS material of a gRPC channel, each as PEM text.
struct GrpcChannelCredentials
{
    std::string rootCertificates;
    std::string privateKey;  // never shown: its log form is its SHA-1 digest
    std::string certificateChain;

    // Certificates by the subject of their first certificate; the key by the digest of its text.
    std::string toString() const;
};

// Where and how the cloud connector reaches the console.
struct GrpcChannelSettings
{
    std::string targetUri;
    std::optional<GrpcChannelCredentials> credentials;  // absent: a channel without TLS
    std::string serviceConfigJson;
    std::optional<int> maxReceiveMessageSize;
    std::optional<int> maxSendMessageSize;

    std::string toString() const;
};

// Reads the channel from section TalisoServer: "Missing Host for TalisoServer" without a host; with UseTls (the
// default) each of the three TLS items from its "Raw" key (PEM text) or else its Base64 key, "Missing Ssl
// Configuration for TalisoServer" when one is missing, empty or not Base64. A GrpcServiceConfigJson that is
// not Base64 throws base64::decode_error. All std::runtime_error.
GrpcChannelSettings readGrpcChannelSettings(const utils::ConfigurationManager& configuration);

}  // namespace console

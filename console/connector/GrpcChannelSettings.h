#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace console

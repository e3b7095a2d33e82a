#include "cloud/microservices/KelvoDefaultIngressSettings.h"

#include <charconv>
#include <stdexcept>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"
#include "common/utils/Base64.h"
#include "common/utils/UuidText.h"

namespace microservice_api
{

namespace
{

constexpr std::string_view IngressSection = "KelvoDefaultIngress";

std::optional<std::int32_t> readOptionalInt(const utils::ConfigurationManager& configuration, std::string_view key)
{
    const auto text = configuration.findString(IngressSection, key);
    if (!text)
        return std::nullopt;
    std::int32_t value = 0;
    const auto* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end)
        throw std::runtime_error(fmt::format("Invalid {} for Kelvo services", key));
    return value;
}

// The private key, from the places that keep it out of the INI file first.
std::string readPrivateKey(const utils::ConfigurationManager& configuration, utils::CredentialsStore* credentials,
                           IReporting* reporting)
{
    if (credentials)
    {
        std::string user;
        std::string secret;
        if (credentials->read(utils::CredentialKind::KelvoIngressPrivateKey, user, secret, configuration.role()) &&
            !secret.empty())
            return secret;
    }
    if (const auto file = configuration.findString(IngressSection, "TlsPrivateKeyFile"))
    {
        IReporting& sink = reporting ? *reporting : configuration.reporting();
        auto key = utils::readPrivateSecretFile(*file, sink, "KelvoDefaultIngress", "TlsPrivateKeyFile");
        if (!key)
            throw std::runtime_error("The TLS private key file for Kelvo services cannot be used");
        return *key;
    }
    std::string key = readTlsSetting(configuration, IngressSection, "TlsPrivateKeyBase64", "TlsPrivateKeyRaw");
    if (!key.empty() && reporting)
        reporting->error("The TLS private key for Kelvo services is read from the configuration file in clear; "
                         "keep it in the credentials store or in an owner-only TlsPrivateKeyFile instead");
    return key;
}

}  // namespace

std::string readTlsSetting(const utils::ConfigurationManager& configuration, std::string_view section,
                           std::string_view base64Key, std::string_view rawKey)
{
    if (auto raw = configuration.findString(section, rawKey))
        return *raw;
    std::string text = configuration.getSectionString(section, base64Key, "");
    if (text.empty())
        return {};
    while (text.size() % 4 != 0)
        text.push_back('=');
    auto decoded = utils::decodeBase64(text);
    if (!decoded)
        throw std::runtime_error(fmt::format("{}.{} is not Base64", section, base64Key));
    return std::move(*decoded);
}

bool isLoopbackTarget(std::string_view target)
{
    for (std::string_view scheme : {"dns:///", "dns:", "ipv4:", "ipv6:"})
        if (target.substr(0, scheme.size()) == scheme)
        {
            target.remove_prefix(scheme.size());
            break;
        }
    std::string_view host = target;
    if (!host.empty() && host.front() == '[')
    {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        host = host.substr(1, close - 1);
    }
    else if (host.find(':') == host.rfind(':') && host.find(':') != std::string_view::npos)
        host = host.substr(0, host.find(':'));
    if (host == "localhost" || host == "::1")
        return true;
    // 127.0.0.0/8, written as four decimal parts.
    if (host.substr(0, 4) != "127.")
        return false;
    int parts = 0;
    for (std::size_t pos = 0; pos <= host.size();)
    {
        const auto dot = std::min(host.find('.', pos), host.size());
        const auto part = host.substr(pos, dot - pos);
        unsigned value = 0;
        const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || ec != std::errc() || ptr != part.data() + part.size() || value > 255)
            return false;
        ++parts;
        pos = dot + 1;
    }
    return parts == 4;
}

KelvoDefaultIngressSettings KelvoDefaultIngressSettings::read(const utils::ConfigurationManager& configuration,
                                                              utils::CredentialsStore* credentials,
                                                              IReporting* reporting)
{
    KelvoDefaultIngressSettings settings;
    if (!configuration.getBool(IngressSection, "Enabled", false))
        return settings;

    const std::string uuid = configuration.getSectionString("TalisoServer", "Uuid", "");
    if (uuid.empty())
        throw std::runtime_error("Missing Uuid for Tovra");
    settings.serverUuid = utils::parseUuid(uuid);

    settings.host = configuration.getSectionString(IngressSection, "Host", "");
    if (settings.host.empty())
        throw std::runtime_error("Missing Host for Kelvo services");

    settings.useTls = configuration.getBool(IngressSection, "UseTls", false);
    if (settings.useTls)
    {
        settings.certificateChain =
            readTlsSetting(configuration, IngressSection, "TlsCertificateChainBase64", "TlsCertificateChainRaw");
        settings.privateKey = readPrivateKey(configuration, credentials, reporting);
        settings.rootCertificates =
            readTlsSetting(configuration, IngressSection, "TlsRootCertificatesBase64", "TlsRootCertificatesRaw");
        // The client certificate is optional for a server that does not ask for one, but a chain and its key
        // go together.
        if (settings.rootCertificates.empty() || settings.certificateChain.empty() != settings.privateKey.empty())
            throw std::runtime_error("Missing TLS configuration for Kelvo services");
    }
    else if (!isLoopbackTarget(settings.host))
    {
        // The channel carries the service account's bearer tokens.
        if (!configuration.getBool(IngressSection, "AllowPlainTextToRemoteHost", false))
            throw std::runtime_error("Refusing a channel without TLS to Kelvo services on a host that is not "
                                     "loopback; set KelvoDefaultIngress.UseTls");
        if (reporting)
            reporting->error("The channel to Kelvo services at {} has no TLS: bearer tokens travel in clear",
                             settings.host);
    }

    settings.maxReceiveMessageSize = readOptionalInt(configuration, "MaxReceiveMessageSize");
    settings.maxSendMessageSize = readOptionalInt(configuration, "MaxSendMessageSize");
    settings.enabled = true;
    return settings;
}

KelvoDefaultIngressSettings KelvoDefaultIngressSettings::readOrDisable(const utils::ConfigurationManager& configuration,
                                                                       utils::CredentialsStore* credentials,
                                                                       IReporting& reporting)
{
    try
    {
        return read(configuration, credentials, &reporting);
    }
    catch (const std::runtime_error& e)
    {
        reporting.logWithException(Debug, e, "KelvoConfiguration failed");
        return {};
    }
}

std::shared_ptr<grpc::Channel> KelvoDefaultIngressSettings::createChannel() const
{
    if (!enabled)
        return nullptr;
    grpc::ChannelArguments arguments;
    if (maxReceiveMessageSize)
        arguments.SetMaxReceiveMessageSize(*maxReceiveMessageSize);
    if (maxSendMessageSize)
        arguments.SetMaxSendMessageSize(*maxSendMessageSize);
    std::shared_ptr<grpc::ChannelCredentials> channelCredentials;
    if (useTls)
    {
        grpc::SslCredentialsOptions options;
        options.pem_root_certs = rootCertificates;
        options.pem_private_key = privateKey;
        options.pem_cert_chain = certificateChain;
        channelCredentials = grpc::SslCredentials(options);
    }
    else
        channelCredentials = grpc::InsecureChannelCredentials();
    return grpc::CreateCustomChannel(host, channelCredentials, arguments);
}

}  // namespace microservice_api

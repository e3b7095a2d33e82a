/*
 * Reads the connect server's section of the configuration into one settings object. The listening
 * URI is split by hand into scheme, host and port, from which the TLS choice and the loopback flag
 * follow; an unusable URI is reported and replaced by the default. The certificate is chosen in
 * order of preference, and its password is looked up under the credential kind that belongs to the
 * chosen file. Nothing here opens a port or combines the settings into a decision: plain text on a
 * remote address, for instance, is only recorded.
 */
#include "cloud/connect/ConnectServerSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"

namespace vq::server::connect_integration
{

namespace
{

constexpr const char* kSection = "ServerKorvanConnectGrpc";
constexpr const char* kDefaultUri = "https://127.0.0.1:8677";

std::string lowerCaseUriPart(std::string_view text)
{
    std::string result(text);
    // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a
    // byte above 127 can be.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isSchemeCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The unreserved and sub-delimiter characters a registered name may hold (RFC 3986, section 3.2.2).
bool isHostCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// Judges the text alone and resolves no name: a host other than "localhost" that is no IP address
// fails to parse and counts as not loopback. The host must already be in lower case.
bool isLoopbackHost(const std::string& host)
{
    if (host == "localhost")
        return true;
    boost::system::error_code error;
    // An IPv6 host arrives in brackets, which make_address does not take: "[::1]" becomes "::1".
    const std::string bare = host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    const boost::asio::ip::address address = boost::asio::ip::make_address(bare, error);
    return !error && address.is_loopback();
}

std::string passwordOf(const utils::ConfigurationManager& configuration, utils::CredentialsStore* credentials,
                       utils::CredentialKind kind)
{
    std::string user;
    std::string secret;
    // A stored credential with an empty secret counts as none, so the configuration is still
    // asked.
    if (credentials && credentials->read(kind, user, secret, configuration.role()) && !secret.empty())
        return secret;
    // The read may have filled these before it was rejected; the configuration lookup starts from
    // empty strings.
    user.clear();
    secret.clear();
    utils::readCredentialsFromConfiguration(&configuration, kind, user, secret);
    return secret;
}

}  // namespace

std::optional<ListenAddress> parseListenUri(const std::string& text)
{
    const std::size_t colon = text.find("://");
    // The scheme must start with a letter and hold only scheme characters. The test for position 0
    // comes before text[0] is looked at.
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])) ||
        !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeCharacter))
        return std::nullopt;
    const std::string scheme = lowerCaseUriPart(std::string_view(text).substr(0, colon));
    std::string_view rest = std::string_view(text).substr(colon + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    // Path, query and fragment play no part in the address and are dropped, but white space in
    // them still makes the text unusable.
    if (std::any_of(tail.begin(), tail.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;

    std::string host;
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[')
    {
        // The colons inside the brackets belong to the IPv6 address, so the port is looked for
        // only after the closing bracket.
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = lowerCaseUriPart(authority.substr(0, close + 1));
        boost::system::error_code error;
        // Called only for its error; the host keeps its own lower-case spelling, brackets
        // included.
        boost::asio::ip::make_address_v6(host.substr(1, host.size() - 2), error);
        if (error)
            return std::nullopt;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return std::nullopt;
        portText = after.empty() ? after : after.substr(1);
    }
    else
    {
        // The last colon starts the port. A colon is no host character, so an IPv6 address without
        // brackets, such as "::1", is refused, and so is a host with "user@" in front, since '@'
        // is none either.
        const std::size_t portColon = authority.rfind(':');
        const std::string_view name = authority.substr(0, portColon);
        if (name.empty() || !std::all_of(name.begin(), name.end(), isHostCharacter))
            return std::nullopt;
        host = lowerCaseUriPart(name);
        portText = portColon == std::string_view::npos ? std::string_view() : authority.substr(portColon + 1);
    }
    unsigned int port = 8677;
    if (!portText.empty())
    {
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The range needs its own test because 70000 fits the unsigned int; trailing text, as in
        // "80a", is refused too.
        if (error != std::errc() || end != portText.data() + portText.size() || port > 65535)
            return std::nullopt;
    }
    return ListenAddress{host + ":" + std::to_string(port), scheme != "http" && scheme != "ws", isLoopbackHost(host)};
}

ConnectServerSettings readConnectServerSettings(const utils::ConfigurationManager& configuration,
                                                utils::CredentialsStore* credentials, IReporting& reporting)
{
    ConnectServerSettings settings;
    const std::string uri = configuration.getSectionString(kSection, "addrUri", kDefaultUri);
    std::optional<ListenAddress> address = parseListenUri(uri);
    if (!address)
    {
        reporting.error("ServerKorvanConnectGrpc.addrUri \"{}\" is no URI with a host; the connect API listens on {}",
                        uri, kDefaultUri);
        // The default text parses, so address holds a value from here on.
        address = parseListenUri(kDefaultUri);
    }
    settings.listenAddress = address->address;
    settings.useTls = address->useTls;
    settings.loopback = address->loopback;
    settings.allowPlainTextFromRemoteHosts = configuration.getBool(kSection, "AllowPlainTextFromRemoteHosts", false);
    settings.disableJwtAuthentication = configuration.getBool(kSection, "DisableJwtAuthentication", false);

    // The numbers are those of ClientVerification and are cast straight to it below; table and
    // enum must change together.
    static const utils::ConfigurationManager::EnumTable kVerification{
        {"NotRequested", 0}, {"NotRequired", 1}, {"DoNotVerify", 2}, {"Verify", 3}};
    const std::string path = std::string(kSection) + ".clientVerification";
    if (const std::optional<int> verification = configuration.getEnumValue(path, kVerification))
        settings.clientVerification = static_cast<ClientVerification>(*verification);
    else if (configuration.findValue(path))
        reporting.info("Warning: ServerKorvanConnectGrpc.clientVerification is none of NotRequested, NotRequired, "
                       "DoNotVerify and Verify; no client certificate is requested");

    // The server's own file wins over the web console's, and each is paired with the password of
    // its own credential kind. With neither configured the certificate stays empty, and no error
    // is reported here.
    if (std::optional<utils::ConfiguredFile> own = configuration.findConfiguredFile(kSection, "CertificateFile"))
    {
        settings.certificate = std::move(own);
        settings.certificatePassword =
            passwordOf(configuration, credentials, utils::CredentialKind::ConnectApiCertificate);
    }
    else if (const std::optional<std::string> web = configuration.findValue("Server.CertificateFileForWeb");
             web && !web->empty())
    {
        settings.certificate = configuration.resolveConfiguredFile(*web);
        settings.certificatePassword = passwordOf(configuration, credentials, utils::CredentialKind::WebCertificate);
    }
    return settings;
}

}  // namespace vq::server::connect_integration

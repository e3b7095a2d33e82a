#include "web/api/ServerBaseUrl.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/TextConversion.h"
#include "web/api/ServerPublicAddress.h"

namespace api_helper
{
namespace server_base_url_detail
{

bool isHostNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isIpv6LiteralChar(char c)
{
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

bool isPort(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return !text.empty() && text.size() <= 5 && error == std::errc{} && end == text.data() + text.size() &&
           value >= 1 && value <= 65535;
}

std::vector<std::string> acceptedHosts(const utils::ConfigurationManager& configuration, const std::string& hostname)
{
    std::vector<std::string> hosts{hostname, "localhost"};
    const std::string aliasesText = configuration.getStringAtPath("Server.PublicHostAliases", "");
    std::string_view aliases = aliasesText;
    while (!aliases.empty())
    {
        const auto comma = aliases.find(',');
        std::string_view alias = aliases.substr(0, comma);
        while (!alias.empty() && alias.front() == ' ')
            alias.remove_prefix(1);
        while (!alias.empty() && alias.back() == ' ')
            alias.remove_suffix(1);
        if (!alias.empty())
            hosts.emplace_back(alias);
        if (comma == std::string_view::npos)
            break;
        aliases.remove_prefix(comma + 1);
    }
    return hosts;
}

}  // namespace server_base_url_detail

bool isAcceptedHostHeader(std::string_view value, std::span<const std::string> acceptedHosts)
{
    using namespace server_base_url_detail;
    std::string_view host = value;
    std::string_view port;
    if (host.starts_with('['))
    {
        const auto close = host.find(']');
        if (close == std::string_view::npos ||
            !std::all_of(host.begin() + 1, host.begin() + static_cast<std::ptrdiff_t>(close), isIpv6LiteralChar))
            return false;
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && (!rest.starts_with(':') || !isPort(rest.substr(1))))
            return false;
        host = host.substr(0, close + 1);
    }
    else
    {
        const auto colon = host.find(':');
        if (colon != std::string_view::npos)
        {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
            if (!isPort(port))
                return false;
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), isHostNameChar))
            return false;
    }
    // A fully qualified name may end with the root's dot.
    if (host.size() > 1 && host.back() == '.')
        host.remove_suffix(1);
    return std::any_of(acceptedHosts.begin(), acceptedHosts.end(),
                       [host](const std::string& accepted) { return utils::equalsIgnoringAsciiCase(accepted, host); });
}

std::string buildServerBaseUrl(const utils::ConfigurationManager& configuration, std::uint16_t defaultPort,
                               std::span<const std::pair<std::string, std::string>> headers)
{
    const ServerPublicAddress address = readServerPublicAddress(configuration, defaultPort);
    const char* scheme = address.https ? "s" : "";

    const auto hostHeader = std::find_if(headers.begin(), headers.end(), [](const auto& header) {
        return utils::equalsIgnoringAsciiCase(header.first, "host");
    });
    if (hostHeader != headers.end() && isAcceptedHostHeader(hostHeader->second, server_base_url_detail::acceptedHosts(
                                                                                    configuration, address.hostname)))
        return fmt::format("http{}://{}", scheme, hostHeader->second);

    const std::string port = address.port != 0 ? fmt::format(":{}", address.port) : std::string();
    return fmt::format("http{}://{}{}", scheme, address.hostname, port);
}

}  // namespace api_helper

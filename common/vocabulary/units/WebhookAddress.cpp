#include "common/vocabulary/units/WebhookAddress.h"

#include <algorithm>

#include <boost/regex.hpp>

#include "common/utils/TextEscaping.h"

namespace utils
{

namespace
{

// A host name has at most 253 characters; a longer text is not one and is cut.
constexpr std::size_t kHostLogBytes = 256;
constexpr std::size_t kPortLogDigits = 5;

const boost::regex& webhookAddressPattern()
{
    static const boost::regex pattern(R"(([^/?]+)([^:]*)(:\d+))", boost::regex::perl);
    return pattern;
}

std::string rewrite(std::string_view address, const char* format)
{
    try
    {
        return boost::regex_replace(std::string(address), webhookAddressPattern(), format);
    }
    catch (const std::runtime_error&)
    {
        // Boost.Regex gives up on pathological input; the address is then left as written.
        return std::string(address);
    }
}

}  // namespace

std::optional<WebhookAddressParts> matchWebhookAddress(std::string_view address)
{
    try
    {
        boost::match_results<std::string_view::const_iterator> match;
        if (!boost::regex_search(address.begin(), address.end(), match, webhookAddressPattern()))
            return std::nullopt;
        return WebhookAddressParts{match[1].str(), match[2].str(), match[3].str()};
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

std::string webhookHostAndPort(std::string_view address)
{
    return rewrite(address, "$1$3");
}

std::string webhookMiddlePart(std::string_view address)
{
    return rewrite(address, "$2");
}

std::string webhookLogForm(std::string_view address)
{
    // User information before the host is dropped first; its password must not pass for a port either.
    const std::size_t at = address.substr(0, address.find_first_of("/?#")).rfind('@');
    const std::string_view rest = at == std::string_view::npos ? address : address.substr(at + 1);
    // The host: what comes before the path, the query or the port.
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#:"));
    // The port: the digits that follow the last colon, as the sender reads them.
    std::string_view port;
    if (const std::size_t colon = rest.rfind(':'); colon != std::string_view::npos)
    {
        const std::string_view after = rest.substr(colon + 1);
        port = after.substr(0, std::min(after.find_first_not_of("0123456789"), after.size()));
    }
    std::string text = "https://" + utils::escapeForLog(host, kHostLogBytes);
    if (!port.empty())
        text.append(":").append(port.substr(0, kPortLogDigits));
    return text;
}

}  // namespace utils

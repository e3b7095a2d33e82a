#include "common/vocabulary/units/WebhookAddress.h"

#include <boost/regex.hpp>

namespace
{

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
    return rewrite(address, "$1$3$2");
}

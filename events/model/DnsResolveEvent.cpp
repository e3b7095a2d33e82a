#include "events/model/DnsResolveEvent.h"

#include "events/model/EventDefinition.h"

#include "common/utils/IpAddress.h"

namespace events
{

DnsResolveEvent::DnsResolveEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(DnsResolveEvent)

namespace
{

void appendAddress(std::u16string& text, const utils::IpAddressVariant& address)
{
    std::string formatted;
    if (utils::IpAddress{address, 0}.formatAddress(formatted) && !formatted.empty())
    {
        text.push_back(u' ');
        text.append(formatted.begin(), formatted.end());  // address text is ASCII
    }
}

}  // namespace

std::u16string DnsResolveEvent::repliesText(bool quoted) const
{
    if (replies.empty())
    {
        return dnsReplyCodeText(replyCode);
    }
    const std::u16string_view quote = quoted ? u"'" : u"";
    std::u16string text;
    for (const auto& reply : replies)
    {
        text.append(quote);
        text.append(dnsTypeName(reply.type()));
        if (const auto* v4 = std::get_if<DnsIpv4Answer>(&reply))
        {
            appendAddress(text, utils::IpV4Bytes(v4->address));
        }
        else if (const auto* v6 = std::get_if<DnsIpv6Answer>(&reply))
        {
            appendAddress(text, utils::IpV6Bytes(v6->address));
        }
        else if (const auto* named = std::get_if<DnsNameAnswer>(&reply); named && !named->name.empty())
        {
            text.push_back(u' ');
            for (char16_t unit : named->name)
            {
                if (quoted && (unit == u'\'' || unit == u'\\'))
                {
                    text.push_back(u'\\');
                }
                text.push_back(unit);
            }
        }
        text.append(quote);
        text.append(u"; ");
    }
    text.resize(text.size() - 2);
    return text;
}

}  // namespace events

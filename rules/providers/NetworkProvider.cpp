/*
 * Offers the addresses, port, direction, URL, host name and protocol of a network event as rule
 * properties. bind() uses NetworkProviderCapture to copy them from the event into the provider,
 * and the getProperty() overloads then answer from these copies without touching the event. The
 * remote address decides whether there is anything to report: texts, port and direction are
 * refused without it. A visit writes only the members its event class supplies, so reset() has to
 * run between events or older values stay visible. createSqlTranslator() serves rules that are
 * turned into SQL.
 */
#include "rules/providers/NetworkProvider.h"

#include <cstring>
#include <utility>
#include <variant>

#include "common/utils/TextConversion.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/ConstVisitor.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/BindThroughVisitor.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/NetworkProviderSQLTranslator.h"

namespace rules
{
namespace network_provider_detail
{

// The TCP event type of an accepted connection.
constexpr std::int32_t kTcpAcceptType = 15;
// What a firewall reports for ARP traffic in place of an IP protocol number.
constexpr std::uint16_t kArpProtocol = 0x4100;

// Descriptions of the assigned Internet protocol numbers 0 to 142, lower-cased.
constexpr std::array<std::u16string_view, 143> kIpProtocolNames{
    u"ipv6 hop-by-hop option",
    u"internet control message protocol",
    u"internet group management protocol",
    u"gateway-to-gateway protocol",
    u"ip in ip (encapsulation)",
    u"internet stream protocol",
    u"transmission control protocol",
    u"core-based trees",
    u"exterior gateway protocol",
    u"interior gateway protocol",
    u"bbn rcc monitoring",
    u"network voice protocol",
    u"xerox pup",
    u"argus",
    u"emcon",
    u"cross net debugger",
    u"chaos",
    u"user datagram protocol",
    u"multiplexing",
    u"dcn measurement subsystems",
    u"host monitoring protocol",
    u"packet radio measurement",
    u"xerox ns idp",
    u"trunk-1",
    u"trunk-2",
    u"leaf-1",
    u"leaf-2",
    u"reliable data protocol",
    u"internet reliable transaction protocol",
    u"iso transport protocol class 4",
    u"bulk data transfer protocol",
    u"mfe network services protocol",
    u"merit internodal protocol",
    u"datagram congestion control protocol",
    u"third party connect protocol",
    u"inter-domain policy routing protocol",
    u"xpress transport protocol",
    u"datagram delivery protocol",
    u"idpr control message transport protocol",
    u"tp++ transport protocol",
    u"il transport protocol",
    u"ipv6 encapsulation",
    u"source demand routing protocol",
    u"routing header for ipv6",
    u"fragment header for ipv6",
    u"inter-domain routing protocol",
    u"resource reservation protocol",
    u"generic routing encapsulation",
    u"dynamic source routing protocol",
    u"burroughs network architecture",
    u"encapsulating security payload",
    u"authentication header",
    u"integrated net layer security protocol",
    u"swipe",
    u"nbma address resolution protocol",
    u"ip mobility (min encap)",
    u"transport layer security protocol",
    u"simple key-management for internet protocol",
    u"icmp for ipv6",
    u"no next header for ipv6",
    u"destination options for ipv6",
    u"any host internal protocol",
    u"cftp",
    u"any local network",
    u"satnet and backroom expak",
    u"kryptolan",
    u"mit remote virtual disk protocol",
    u"internet pluribus packet core",
    u"any distributed file system",
    u"satnet monitoring",
    u"visa protocol",
    u"internet packet core utility",
    u"computer protocol network executive",
    u"computer protocol heart beat",
    u"wang span network",
    u"packet video protocol",
    u"backroom satnet monitoring",
    u"sun nd protocol-temporary",
    u"wideband monitoring",
    u"wideband expak",
    u"international organization for standardization internet protocol",
    u"versatile message transaction protocol",
    u"secure versatile message transaction protocol",
    u"vines",
    u"internet protocol traffic manager or transaction transport protocol",
    u"nsfnet-igp",
    u"dissimilar gateway protocol",
    u"tcf",
    u"eigrp",
    u"open shortest path first",
    u"sprite rpc protocol",
    u"locus address resolution protocol",
    u"multicast transport protocol",
    u"ax.25",
    u"ka9q nos compatible ip over ip tunneling",
    u"mobile internetworking control protocol",
    u"semaphore communications sec. pro",
    u"ethernet-within-ip encapsulation",
    u"encapsulation header",
    u"any private encryption scheme",
    u"gmtp",
    u"ipsilon flow management protocol",
    u"pnni over ip",
    u"protocol independent multicast",
    u"ibm's aris (aggregate route ip switching) protocol",
    u"scps (space communications protocol standards)",
    u"qnx",
    u"active networks",
    u"ip payload compression protocol",
    u"sitara networks protocol",
    u"compaq peer protocol",
    u"ipx in ip",
    u"virtual router redundancy protocol",
    u"pgm reliable transport protocol",
    u"any 0-hop protocol",
    u"layer two tunneling protocol version 3",
    u"d-ii data exchange (ddx)",
    u"interactive agent transfer protocol",
    u"schedule transfer protocol",
    u"spectralink radio protocol",
    u"universal transport interface protocol",
    u"simple message protocol",
    u"simple multicast protocol",
    u"performance transparency protocol",
    u"intermediate system to intermediate system (is-is) protocol over ipv4",
    u"flexible intra-as routing environment",
    u"combat radio transport protocol",
    u"combat radio user datagram",
    u"service-specific connection-oriented protocol in a multilink and connectionless environment",
    u"iplt",
    u"secure packet shield",
    u"private ip encapsulation within ip",
    u"stream control transmission protocol",
    u"fibre channel",
    u"reservation protocol (rsvp) end-to-end ignore",
    u"mobility extension header for ipv6",
    u"lightweight user datagram protocol",
    u"multiprotocol label switching encapsulated in ip",
    u"manet protocols",
    u"host identity protocol",
    u"site multihoming by ipv6 intermediation",
    u"wrapped encapsulating security payload",
    u"robust header compression",
};

// Works on a copy, so the event stays unchanged. Captured protocol names thereby get the same
// lower-case form as kIpProtocolNames, whichever event they come from.
std::u16string lowered(std::u16string_view text)
{
    std::u16string copy(text);
    utils::toLowerInPlace(copy);
    return copy;
}

}  // namespace network_provider_detail

// Copies what the component reads from the five event classes it serves into the provider.
class NetworkProviderCapture final : public events::ConstVisitor
{
public:
    explicit NetworkProviderCapture(NetworkProvider& provider) : m_provider(provider) {}

    // Sets neither URL nor protocol, so after a reset() both read as empty texts for this event.
    bool visitTcpIpEvent(const events::TcpIpEvent* event) override
    {
        m_provider.m_remote = event->address;
        m_provider.m_hostName = network_provider_detail::lowered(event->hostName);
        // Only type 15 counts as inbound; any other TCP event type is reported as not inbound.
        m_provider.m_inbound = event->type == network_provider_detail::kTcpAcceptType;
        return true;
    }

    bool visitTcpIpProtocolIdentifiedEvent(const events::TcpIpProtocolIdentifiedEvent* event) override
    {
        m_provider.m_remote = event->address;
        m_provider.m_hostName = network_provider_detail::lowered(event->hostName);
        m_provider.m_protocol = network_provider_detail::lowered(event->protocol);
        // An event that does not record its direction is treated as not inbound.
        m_provider.m_inbound = event->inbound.value_or(false);
        return true;
    }

    // The host name is not filled here, so Hostname is empty even though the URL may contain a
    // host.
    bool visitHttpEvent(const events::HttpEvent* event) override
    {
        m_provider.m_remote = event->address;
        m_provider.m_url = network_provider_detail::lowered(event->url);
        // Direction is fixed for this event class, so a rule asking for inbound traffic does not
        // match it.
        m_provider.m_inbound = false;
        return true;
    }

    bool visitFirewallDetectionAlarmEvent(const events::FirewallDetectionAlarmEvent* event) override
    {
        // The destination takes the place of the remote address whatever the direction, so
        // IpAddressV4 and DestinationIpAddressV4 give the same address. This is the one visit that
        // fills m_source; for the other events the source properties have no value after a
        // reset().
        m_provider.m_remote = event->destination;
        m_provider.m_source = event->source;
        // The name needs no lowering, as ipProtocolName() returns lower-case texts. Protocol 6
        // becomes "transmission control protocol"; a number without a name leaves the text empty.
        m_provider.m_protocol = std::u16string(NetworkProvider::ipProtocolName(event->protocol));
        // Only the lowest bit carries the direction: flags of 3 mean inbound, flags of 2 do not.
        m_provider.m_inbound = (event->flags & 1u) != 0;
        return true;
    }

    bool visitBlockedAddressAlarmEvent(const events::BlockedAddressAlarmEvent* event) override
    {
        m_provider.m_remote = event->address;
        m_provider.m_url = network_provider_detail::lowered(event->URL);
        m_provider.m_inbound = false;
        return true;
    }

private:
    // Not owned: the provider has to outlive the capture, which writes straight into its members.
    NetworkProvider& m_provider;
};

// The returned view refers to static text, so it stays valid without a copy. An unknown number
// gives an empty view, not an error.
std::u16string_view NetworkProvider::ipProtocolName(std::uint16_t protocol) noexcept
{
    // The number is the index into the table, so entries must keep their positions: 17 gives "user
    // datagram protocol". 142 is the last valid index, and 143 falls through to the ARP test.
    if (protocol < network_provider_detail::kIpProtocolNames.size())
        return network_provider_detail::kIpProtocolNames[protocol];
    // 0x4100 is 16640, far beyond the table, and therefore needs a test of its own.
    if (protocol == network_provider_detail::kArpProtocol)
        return u"arp";
    return {};
}

// Tests that the address variant holds something, IPv4 or IPv6; the port plays no part.
bool NetworkProvider::hasRemoteAddress() const noexcept
{
    return !std::holds_alternative<std::monostate>(m_remote.address);
}

// A text the event did not supply is still a value: for a TCP connection event Url succeeds with
// an empty text. Only a missing remote address or an index that is not a text makes the call fail.
bool NetworkProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    // This also hides a URL that was captured from an event without an address.
    if (!hasRemoteAddress())
        return false;
    switch (propertyIndex)
    {
    case Url:
        view->value = m_url;
        return true;
    case Hostname:
        view->value = m_hostName;
        return true;
    case Protocol:
        view->value = m_protocol;
        return true;
    default:
        return false;
    }
}

// Serves the port of the remote address only; the port stored with m_source is not offered here.
bool NetworkProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (propertyIndex != Port || !hasRemoteAddress())
        return false;
    view->value = m_remote.port;
    return true;
}

// The result says whether the direction is known, and view->value carries the direction itself. A
// false direction is thus still a successful answer.
bool NetworkProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view)
{
    if (propertyIndex != Inbound || !hasRemoteAddress())
        return false;
    view->value = m_inbound;
    return true;
}

// IpAddressV4 and DestinationIpAddressV4 are two names for the remote address. Unlike the texts,
// the source address does not depend on a remote one being present.
bool NetworkProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpAddressV4>* view)
{
    const utils::IpAddress* record = nullptr;
    if (propertyIndex == IpAddressV4 || propertyIndex == DestinationIpAddressV4)
        record = &m_remote;
    else if (propertyIndex == SourceIpAddressV4)
        record = &m_source;
    else
        return false;
    const auto* bytes = std::get_if<utils::IpV4Bytes>(&record->address);
    if (bytes == nullptr)
        return false;
    // The bytes in network order, as the rule's parsed addresses hold them.
    std::memcpy(&view->value, bytes->data(), bytes->size());
    return true;
}

// Same choice of record as in the IPv4 overload, with the IPv6 property indices.
bool NetworkProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpAddressV6>* view)
{
    const utils::IpAddress* record = nullptr;
    if (propertyIndex == IpAddressV6 || propertyIndex == DestinationIpAddressV6)
        record = &m_remote;
    else if (propertyIndex == SourceIpAddressV6)
        record = &m_source;
    else
        return false;
    // An IPv4 address is not converted to its IPv6-mapped form; the property simply has no value.
    const auto* bytes = std::get_if<utils::IpV6Bytes>(&record->address);
    if (bytes == nullptr)
        return false;
    std::memcpy(view->value.data(), bytes->data(), bytes->size());
    return true;
}

// The null test has to stand before the scope is read. A null context ends in the same exception
// as a process scope, so a caller either gets a translator or a UnsupportedRuleSyntax, never a
// null pointer.
std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
NetworkProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    // The component's tables hang off the event row; a process row has none of them.
    if (context == nullptr || context->conditionScope() == SqlConditionScope_EventProcess)
        throw UnsupportedRuleSyntax("NetworkProviderSQLTranslator can not provide statements for processes!");
    return std::make_unique<NetworkProviderSQLTranslator>(context);
}

bool NetworkProvider::bind(IConditionEvaluationCtx& context)
{
    // The provider itself is the target of the capture, and m_captured goes along as the state
    // that reset() later clears.
    return bindThroughVisitor<NetworkProviderCapture>(context, *this, m_captured);
}

// Clears each member a visit can write. Without it an HttpEvent bound after a TcpIpEvent would
// show the new address and URL beside the old host name, because visitHttpEvent() does not touch
// m_hostName.
void NetworkProvider::reset()
{
    // The flag has to be cleared with the data, or it would still report a capture while the
    // members are empty.
    m_captured = false;
    m_remote = {};
    m_source = {};
    m_url.clear();
    m_hostName.clear();
    m_protocol.clear();
    m_inbound = false;
}

// Needs no cache or clock, unlike createModuleProvider(), because the property values come from
// the bound event alone.
std::unique_ptr<IPropertiesProvider> createNetworkProvider()
{
    return std::make_unique<NetworkProvider>();
}

}  // namespace rules

/*
 * Checks the network records of a bundle and turns them into events of the current process. TCP,
 * protocol and HTTP records come in an IPv4 and an IPv6 form, so each pair shares one template
 * handler, told apart by an AddressForm constant. These three handlers start with
 * processAndEndpointOf, which settles the endpoint, the opcode and the process in that order;
 * outbound traffic and DNS records make their own checks. A handler returns false for a record it
 * refuses and true once its event was handed over, whatever consume answered.
 */
#include "events/parser/NetworkRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/utils/IpAddress.h"
#include "events/model/DnsReply.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/schema/BundleEndpoint.h"
#include "events/schema/FixedBytes.h"
#include "events/schema/RecordOpcodes.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// File-local names sit in a namespace of their own: unity builds put several handler files into one
// translation unit, where their anonymous namespaces merge.
namespace
{
namespace network
{

// The placeholder is filled by the reportRecordError overload that takes a number. Passed to the
// overload without one, the braces would be logged as they stand.
constexpr std::string_view kInvalidOpcode = "an invalid opcode ({}) was found";

// The IPv4 and IPv6 forms of a record differ only in their address width.
struct AddressForm
{
    // Tells BundleEndpoint::fromBytes how many address bytes to read, 4 for IPv4 and 16 for IPv6.
    std::uint8_t family;
    // Reported both for a missing required field and for an address that is too short.
    std::string_view invalidText;
    // The record's number in the eventType oneof, by which RecordOpcodes finds the opcodes this
    // kind may carry.
    int caseNumber;
};

// Each constant must go with the record kind it names when registerNetworkRecords pairs them. The
// handlers are templates over the record type, so the compiler would accept the IPv6 record with
// the IPv4 form, and the address would then be read at the wrong width.
constexpr AddressForm kTcpV4{bundle::BundleEndpoint::kFamilyV4, "invalid TcpV4Record", pbEvents::Event::kTcpV4};
constexpr AddressForm kTcpV6{bundle::BundleEndpoint::kFamilyV6, "invalid TcpV6Record", pbEvents::Event::kTcpV6};
constexpr AddressForm kProtocolV4{bundle::BundleEndpoint::kFamilyV4, "invalid TcpIpProtocolIdentifiedV4Record",
                                  pbEvents::Event::kTcpIpProtocolIdentifiedV4};
constexpr AddressForm kProtocolV6{bundle::BundleEndpoint::kFamilyV6, "invalid TcpIpProtocolIdentifiedV6Record",
                                  pbEvents::Event::kTcpIpProtocolIdentifiedV6};
constexpr AddressForm kHttpV4{bundle::BundleEndpoint::kFamilyV4, "invalid HttpV4Record", pbEvents::Event::kHttpV4};
constexpr AddressForm kHttpV6{bundle::BundleEndpoint::kFamilyV6, "invalid HttpV6Record", pbEvents::Event::kHttpV6};

// An address shorter than its family's width is refused like a missing one: reading the width would
// run past the field.
std::optional<utils::IpAddress> endpointOf(const AddressForm& form, const std::string& address, std::uint32_t port)
{
    // A 4-byte address in an IPv6 record, for instance, gives nullopt, and the caller reports the
    // whole record as invalid.
    return bundle::BundleEndpoint::fromBytes(form.family, address, port);
}

// What an address record tells of its event once it is found sound: the current process and the endpoint.
struct ProcessAndEndpoint
{
    // Not null once processAndEndpointOf has returned a value, so handlers may dereference it
    // unchecked until they move it into their event.
    ProcessInfoPtr process;
    utils::IpAddress endpoint;
};

// The process and endpoint of an address record whose required fields are present, or nullopt (reported
// when the record is at fault) when a field is missing, the address is short, the opcode is not one of
// the record's or there is no current process.
template <typename AddressRecord>
std::optional<ProcessAndEndpoint> processAndEndpointOf(IRecordContext& context, const AddressRecord& record,
                                                       const AddressForm& form, bool fieldsPresent)
{
    // Stays empty for a missing field as well as for a short address, so both end in the same
    // report below. Since that check returns at once, a record that also has a wrong opcode is
    // reported a single time.
    std::optional<utils::IpAddress> endpoint;
    if (fieldsPresent)
        endpoint = endpointOf(form, record.address(), record.port());
    if (!endpoint)
    {
        context.reportRecordError(form.invalidText);
        return std::nullopt;
    }
    if (!bundle::RecordOpcodes::accepts(form.caseNumber, record.opcode()))
    {
        context.reportRecordError(kInvalidOpcode, record.opcode());
        return std::nullopt;
    }
    // Looked up last because the lookup has effects: it may report an unknown pid and may fill in
    // a process's missing start time. A record refused above causes neither.
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return std::nullopt;
    return ProcessAndEndpoint{std::move(process), *endpoint};
}

// Sends two events for one record: a reference to the process's executable, then the connection
// itself. TCP records run in both passes, so both events are sent in each.
template <typename TcpRecord>
bool handleTcp(IRecordContext& context, const TcpRecord& record, const AddressForm& form)
{
    std::optional<ProcessAndEndpoint> found =
        processAndEndpointOf(context, record, form, record.has_opcode() && record.has_address() && record.has_port());
    if (!found)
        return false;
    // A reference into found, not a copy. Moving it into the event below empties found->process,
    // while the endpoint stays readable for the assignment after that.
    ProcessInfoPtr& process = found->process;
    const utils::IpAddress& endpoint = found->endpoint;

    // The connection ties the process's executable to the module tables, in the module pass as well.
    ReferencedModuleEvent referenced(process, context.currentTimestamp());
    // Reads through process, so this must stay ahead of the move into TcpIpEvent.
    referenced.moduleIdentifier = process->imageIdentity;
    context.consume(referenced);

    // The host name is optional: its presence is not among the required fields, and an unset id
    // reaches stringById as the field's protobuf default.
    TcpIpEvent event(std::move(process), context.currentTimestamp(), static_cast<std::int32_t>(record.opcode()),
                     context.stringById(record.hostnameid()));
    event.address = endpoint;
    context.consume(event);
    return true;
}

// The opcode is required and checked by processAndEndpointOf, but the event does not carry it;
// here it serves just to accept or refuse the record.
template <typename ProtocolRecord>
bool handleProtocolIdentified(IRecordContext& context, const ProtocolRecord& record, const AddressForm& form)
{
    std::optional<ProcessAndEndpoint> found = processAndEndpointOf(context, record, form,
                                                                   record.has_opcode() && record.has_protocolid() &&
                                                                       record.has_address() && record.has_port());
    if (!found)
        return false;
    ProcessInfoPtr& process = found->process;
    const utils::IpAddress& endpoint = found->endpoint;

    // Has three states: true, false, and empty when the agent did not tell the direction. Passing
    // record.isinbound() directly would turn "not told" into false.
    std::optional<bool> inbound;
    if (record.has_isinbound())
        inbound = record.isinbound();
    TcpIpProtocolIdentifiedEvent event(std::move(process), context.currentTimestamp(),
                                       context.stringById(record.hostnameid()), context.stringById(record.protocolid()),
                                       inbound);
    event.address = endpoint;
    context.consume(event);
    return true;
}

// Asks for URL, protocol and status besides the address fields, so a request that never got a
// status is refused as invalid. As with identified protocols, the opcode is checked but not passed
// on.
template <typename HttpRecord>
bool handleHttp(IRecordContext& context, const HttpRecord& record, const AddressForm& form)
{
    std::optional<ProcessAndEndpoint> found =
        processAndEndpointOf(context, record, form,
                             record.has_opcode() && record.has_address() && record.has_port() && record.has_urlid() &&
                                 record.has_protocol() && record.has_status());
    if (!found)
        return false;
    ProcessInfoPtr& process = found->process;
    const utils::IpAddress& endpoint = found->endpoint;

    HttpEvent event(std::move(process), context.currentTimestamp());
    event.address = endpoint;
    event.protocol = static_cast<std::int32_t>(record.protocol());
    event.url = context.stringById(record.urlid());
    event.status = record.status();
    context.consume(event);
    return true;
}

bool handleOutboundTraffic(IRecordContext& context, const pbEvents::OutboundTrafficRecord& record)
{
    if (!record.has_timeinterval() || !record.has_datasize())
        return context.reportRecordError("invalid OutboundTrafficRecord");
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    OutboundTrafficEvent event(std::move(process), context.currentTimestamp());
    event.duration = record.timeinterval();
    event.dataSize = record.datasize();
    // Not among the required fields: a record without it is still accepted, and the getter then
    // yields the protobuf default.
    event.sentBytes = record.sentbytessumtotal();
    context.consume(event);
    return true;
}

// One answer of a DnsRecord. An address of the wrong family, or too short to hold its family's
// width, leaves the all-zero address rather than reading past the field.
DnsReply dnsReplyOf(IRecordContext& context, const pbEvents::DnsRecord::DnsReply& reply)
{
    // The reply type alone picks the alternative of the variant. The branches below merely fill
    // the one that was picked, and never switch to another because of the payload that was sent.
    DnsReply answer = DnsReply::ofType(reply.replytype());
    // Fine to read even when the reply has no IP part: protobuf then returns a default instance
    // whose address_case matches neither address kind.
    const pbEvents::DnsRecord::IpDnsReply& ip = reply.ipreply();
    if (auto* v4 = std::get_if<DnsIpv4Answer>(&answer))
    {
        if (ip.address_case() == pbEvents::DnsRecord::IpDnsReply::kAddressV4)
            if (auto bytes = bundle::takeFixed<4>(ip.addressv4()))
                v4->address = *bytes;
    }
    else if (auto* v6 = std::get_if<DnsIpv6Answer>(&answer))
    {
        if (ip.address_case() == pbEvents::DnsRecord::IpDnsReply::kAddressV6)
            if (auto bytes = bundle::takeFixed<16>(ip.addressv6()))
                v6->address = *bytes;
    }
    else if (auto* name = std::get_if<DnsNameAnswer>(&answer))
    {
        // Without a string reply or its id, the name stays as ofType left it, and the reply still
        // counts.
        if (reply.has_stringreply() && reply.stringreply().has_replyid())
            name->name = context.stringById(reply.stringreply().replyid());
    }
    // Reply types that have none of the three alternatives above come back just as ofType made
    // them.
    return answer;
}

bool handleDns(IRecordContext& context, const pbEvents::DnsRecord& record)
{
    if (!record.has_requestid() || !record.has_replycode())
        return context.reportRecordError("invalid DnsRecord");
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;

    DnsResolveEvent event(std::move(process), context.currentTimestamp());
    event.query = context.stringById(record.requestid());
    event.replyCode = static_cast<std::uint16_t>(record.replycode());
    // One allocation for all replies, as their number is known beforehand.
    event.replies.reserve(static_cast<std::size_t>(record.reply_size()));
    for (const pbEvents::DnsRecord::DnsReply& reply : record.reply())
    {
        // One reply without a type discards the whole lookup: with three replies of which the last
        // is untyped, the two already converted are lost with the local event, and the consumer
        // sees nothing.
        if (!reply.has_replytype())
            return context.reportRecordError("invalid DnsReply");
        event.replies.push_back(dnsReplyOf(context, reply));
    }
    context.consume(event);
    return true;
}

}  // namespace network
}  // namespace

// PBEParser::dispatchRecord does not look at the bool these handlers return, so a refused record
// does not end the walk over the bundle. A std::runtime_error thrown from a handler does.
void registerNetworkRecords(RecordHandlerTable& table)
{
    table.add(pbEvents::Event::kTcpV4, [](IRecordContext& context, const pbEvents::Event& record) {
        return network::handleTcp(context, record.tcpv4(), network::kTcpV4);
    });
    table.add(pbEvents::Event::kTcpV6, [](IRecordContext& context, const pbEvents::Event& record) {
        return network::handleTcp(context, record.tcpv6(), network::kTcpV6);
    });
    table.add(pbEvents::Event::kTcpIpProtocolIdentifiedV4, [](IRecordContext& context, const pbEvents::Event& record) {
        return network::handleProtocolIdentified(context, record.tcpipprotocolidentifiedv4(), network::kProtocolV4);
    });
    table.add(pbEvents::Event::kTcpIpProtocolIdentifiedV6, [](IRecordContext& context, const pbEvents::Event& record) {
        return network::handleProtocolIdentified(context, record.tcpipprotocolidentifiedv6(), network::kProtocolV6);
    });
    table.add(pbEvents::Event::kHttpV4, [](IRecordContext& context, const pbEvents::Event& record) {
        return network::handleHttp(context, record.httpv4(), network::kHttpV4);
    });
    table.add(pbEvents::Event::kHttpV6, [](IRecordContext& context, const pbEvents::Event& record) {
        return network::handleHttp(context, record.httpv6(), network::kHttpV6);
    });
    table.add(pbEvents::Event::kOutboundTraffic, [](IRecordContext& context, const pbEvents::Event& record) {
        return network::handleOutboundTraffic(context, record.outboundtraffic());
    });
    table.add(pbEvents::Event::kDnsRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return network::handleDns(context, record.dnsrecord());
    });
}

}  // namespace events

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "resmod/renderers/ExportRow.h"
#include "resmod/renderers/RecordValueTexts.h"
#include "resmod/renderers/RecordView.h"

// The layout of network event records (type 4) and the value rules both of their renderers follow.
namespace resmod
{
struct NetworkEventFields
{
    std::uint32_t headerSize = 0;
    std::uint8_t protocol = 0;
    std::uint8_t protocolMarker = 0;
    std::uint32_t eventCode = 0;
    std::uint32_t flags = 0;
    std::int32_t threatCode = 0;
    std::uint32_t sourceOffset = 0;
    std::uint32_t sourceLength = 0;
    std::uint32_t targetOffset = 0;
    std::uint32_t targetLength = 0;
    std::uint32_t name = 0;
    std::uint32_t process = 0;
    std::uint32_t user = 0;
    std::uint32_t olderAction = 0;
    std::uint32_t explicitSeverity = 0;
    std::uint32_t eventIdOffset = 0;
    std::uint32_t actionCode = 0;
    std::uint32_t hardwareOffset = 0;
    std::uint32_t exclusionAlertId = 0;
    std::uint32_t signer = 0;
    std::uint32_t package = 0;
    std::uint32_t application = 0;
    std::uint32_t service = 0;
    std::uint32_t digestKind = 0;
    std::uint32_t digestLength = 0;
    std::uint32_t digestOffset = 0;
    std::uint32_t userSid = 0;
    std::uint32_t userUpn = 0;
};

namespace network
{
constexpr std::uint32_t kInbound = 0x100;
constexpr std::uint32_t kOlderBlockedAction = 0x400;
constexpr std::uint32_t kExplicitSeverity = 0x10000;
constexpr std::uint32_t kThreatName = 0x4000000;
constexpr std::uint32_t kCodedThreatText = 0x8000000;
constexpr std::uint32_t kRaisedSeverity = 0x10000000;
constexpr std::uint32_t kFormattedEventText = 0x07020000;
constexpr std::uint32_t kTitleText = 0x07020049;
constexpr std::uint64_t kFixedPart = 48;
constexpr std::uint64_t kLongestHeader = 156;
}  // namespace network

// The fields the header size announces; those it does not announce stay 0.
NetworkEventFields networkEventFieldsOf(const RecordView& record);
// The checks both renderers share: the fixed part and every announced field inside the record, and the texts and
// the detection event id where they are stored.
bool hasValidNetworkLayout(const RecordView& record, const NetworkEventFields& fields);

std::uint32_t networkEventTextId(std::uint32_t eventCode) noexcept;
std::uint32_t networkThreatTextId(const NetworkEventFields& fields) noexcept;
std::uint32_t networkActionTextId(const NetworkEventFields& fields) noexcept;
std::uint32_t networkHandled(const NetworkEventFields& fields) noexcept;
std::array<std::uint8_t, 16> networkDetectionEventId(const RecordView& record, const NetworkEventFields& fields);
// Upper-case hexadecimal of the application digest; empty for none.
std::string networkDigestText(const RecordView& record, const NetworkEventFields& fields);
// The protocol's registry keyword (or its description where it has none), at most 15 characters.
std::u16string protocolName(std::uint8_t protocol, std::uint8_t marker);
SocketAddressTextMode endpointTextMode(std::uint8_t protocol) noexcept;
// The rule name a series-4 event carries after "@NAME=", if it does.
std::optional<std::u16string> extractedRuleName(const NetworkEventFields& fields, const std::u16string& name);
// An endpoint in full form, read within its stored length; none when it does not read.
std::optional<SocketAddressRecord> fullEndpoint(const RecordView& record, std::uint32_t offset, std::uint32_t length);
// An endpoint in short form: its address data must lie inside the record whatever length the record states.
std::optional<SocketAddressRecord> blockEndpoint(const RecordView& record, std::uint32_t offset);
// The endpoint's text for a detail cell (address, and port for TCP and UDP); empty for none.
std::u16string endpointCellText(const std::optional<SocketAddressRecord>& endpoint, std::uint8_t protocol);
// The IPv4, IPv6 and port cells of an endpoint in an export row.
bool writeEndpointCells(ExportRow& row, const std::optional<SocketAddressRecord>& endpoint, std::uint8_t protocol);
// The event's text for the detail table in the module's current language: the text of `textId`, or the
// formatted text of the event code when it has none. Fails with the reply of the formatted text's lookup.
std::uint32_t networkEventCellText(std::uint32_t textId, std::uint32_t eventCode, std::u16string& text);
// Cell text of the rule or threat: a threat's own text, then the rule name a series-4 event carries, then the name.
std::u16string networkNameCellText(const RecordView& record, const NetworkEventFields& fields, std::uint32_t lcid);

// The localised text of an id cut to the 511 units a fixed buffer holds; none when it cannot be fetched.
std::optional<std::u16string> boundedLocalizedText(std::uint32_t textId, std::uint32_t lcid);
}  // namespace resmod

/*
 * Decodes network event records and turns their codes, flags and offsets into text ids, cell texts
 * and export cells. networkEventFieldsOf copies the fixed fields into a struct,
 * hasValidNetworkLayout checks the ranges they name, and the remaining rules work from that struct
 * or from single values out of it. Because the struct keeps offsets and not the data behind them,
 * a function that follows one also needs the record it came from. Endpoints are first read into a
 * SocketAddressRecord and then formatted. No state is shared between calls.
 */
#include "resmod/renderers/NetworkEventRules.h"

#include <algorithm>
#include <cstring>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
// The rows are not fully sorted by code: the last ones belong to earlier groups, so a search must
// not rely on order. Codes 0x40003 and 0x40004 share a text.
constexpr CodeText kEventTexts[] = {
    {0x0, 0x07020003},        {0x1, 0x07020004},     {0x3, 0x07020005},     {0x4, 0x0702003B},
    {0x10001, 0x07020006},    {0x10002, 0x07020007}, {0x10003, 0x07020008}, {0x10004, 0x07020009},
    {0x10005, 0x0702000A},    {0x10006, 0x0702000B}, {0x10007, 0x0702000C}, {0x10008, 0x0702000D},
    {0x10009, 0x0702000E},    {0x1000A, 0x0702000F}, {0x20001, 0x07020010}, {0x20002, 0x07020011},
    {0x30001, 0x07020012},    {0x30002, 0x07020013}, {0x30003, 0x07020014}, {0x30004, 0x0702003F},
    {0x40001, 0x07020015},    {0x40002, 0x07020016}, {0x40003, 0x07020017}, {0x40004, 0x07020017},
    {0x50001, 0x07020019},    {0x50002, 0x0702001A}, {0x50003, 0x0702001B}, {0x50004, 0x0702001C},
    {0x50005, 0x0702001D},    {0x50006, 0x0702001E}, {0x50007, 0x0702001F}, {0x50008, 0x07020020},
    {0x50009, 0x07020021},    {0x5000A, 0x07020022}, {0x5000B, 0x07020023}, {0x5000D, 0x07020029},
    {0x5000E, 0x0702002A},    {0x5000F, 0x0702002B}, {0x50010, 0x0702002C}, {0x50011, 0x0702002D},
    {0x50012, 0x0702003C},    {0x50013, 0x07020045}, {0x50080, 0x07020024}, {0x58000, 0x07020025},
    {0x58800, 0x07020026},    {0x60001, 0x07020027}, {0x60002, 0x07020028}, {0x70101, 0x0702002E},
    {0x70102, 0x0702002F},    {0x70103, 0x07020030}, {0x70104, 0x07020031}, {0x70105, 0x07020032},
    {0x70106, 0x07020033},    {0x70107, 0x07020034}, {0x70201, 0x07020035}, {0x70202, 0x07020036},
    {0x70203, 0x07020037},    {0x70204, 0x07020038}, {0x70205, 0x07020039}, {0x70206, 0x0702003A},
    {0x80001, 0x0702003D},    {0x80002, 0x0702003E}, {0x80003, 0x07020040}, {0x80004, 0x07020041},
    {0xFFFF0001, 0x07020000}, {0x30007, 0x07020046}, {0x40005, 0x07020047}, {0x50014, 0x071000F5},
};

// The keys are the unsigned form of the signed threat code. Each has its top bit set, so a code
// that is zero or positive finds no row. Several codes share a text, for instance 0xE0000010 to
// 0xE0000013.
constexpr CodeText kThreatTexts[] = {
    {0x80000008, 0x0716000C}, {0x80000010, 0x0716000D}, {0x80000011, 0x0716000F}, {0x80000012, 0x07160010},
    {0x80000013, 0x07160011}, {0x80000100, 0x07160012}, {0x80000120, 0x07160003}, {0x80100080, 0x07160015},
    {0x80100081, 0x07160016}, {0x80100088, 0x07160017}, {0x80100101, 0x07160019}, {0x80100102, 0x0716001A},
    {0x80100111, 0x0716001B}, {0x80100112, 0x0716001C}, {0x80100180, 0x07160018}, {0x80100280, 0x0716001D},
    {0x80100380, 0x0716001F}, {0x801003D0, 0x07160021}, {0x801003D1, 0x07160066}, {0x80200080, 0x07160022},
    {0x802000A0, 0x07160023}, {0x80200180, 0x07160024}, {0x80200182, 0x07160025}, {0x80200280, 0x07160026},
    {0x80200281, 0x07160026}, {0x80200300, 0x07160028}, {0x80200301, 0x07160029}, {0x80300000, 0x0716002A},
    {0x80300001, 0x0716002B}, {0x80300080, 0x0716002C}, {0x80300081, 0x0716002D}, {0x80300082, 0x0716002E},
    {0x80300084, 0x0716002D}, {0x80300086, 0x07160031}, {0x80300100, 0x07160033}, {0x80300101, 0x07160034},
    {0x80300102, 0x07160035}, {0x80300103, 0x07160036}, {0x80300104, 0x07160037}, {0x80300105, 0x07160038},
    {0x80300180, 0x07160039}, {0x80300181, 0x0716003A}, {0x80300182, 0x0716003B}, {0x80300183, 0x0716003C},
    {0x80300184, 0x0716003D}, {0x80300185, 0x0716003E}, {0x80300200, 0x0716003F}, {0x80300280, 0x07160040},
    {0x80300401, 0x07160043}, {0x80300402, 0x07160044}, {0x80300403, 0x07160045}, {0x80300410, 0x07160046},
    {0x80300501, 0x07160047}, {0x80300502, 0x07160048}, {0x80300505, 0x07160049}, {0x80300506, 0x0716004A},
    {0x80300507, 0x0716004B}, {0x80300508, 0x0716004C}, {0x80300511, 0x0716004D}, {0x80300512, 0x0716004E},
    {0x80300515, 0x0716004F}, {0x80300516, 0x07160050}, {0x80300517, 0x07160051}, {0x80300518, 0x07160052},
    {0x80300521, 0x07160053}, {0x80300522, 0x07160054}, {0x80300523, 0x07160055}, {0x80300524, 0x07160056},
    {0x80300525, 0x131D003D}, {0x81000100, 0x07160008}, {0x81000110, 0x07160009}, {0x81000120, 0x07160007},
    {0xA0000000, 0x07160000}, {0xA0000100, 0x07160001}, {0xA0000110, 0x07160002}, {0xA0000200, 0x07160004},
    {0xA0000220, 0x07160005}, {0xA0000300, 0x07160006}, {0xA0000400, 0x0716000A}, {0xB0000001, 0x0716000E},
    {0xB0100381, 0x07160020}, {0xB0300083, 0x07160032}, {0xB0300301, 0x07160041}, {0xB0300302, 0x07160042},
    {0xB0400001, 0x07160057}, {0xB0400002, 0x07160059}, {0xB0400005, 0x0716005A}, {0xB0400011, 0x07160057},
    {0xD0000000, 0x0716005B}, {0xD0000001, 0x0716005C}, {0xD0000010, 0x0716005D}, {0xD0000011, 0x0716005E},
    {0xD0000020, 0x0716005F}, {0xD0000021, 0x07160060}, {0xD0000030, 0x07160061}, {0xD0000031, 0x07160062},
    {0xD0000040, 0x07160063}, {0xD0000041, 0x07160064}, {0xD1000001, 0x07160030}, {0xE0000000, 0x0716001E},
    {0xE0000001, 0x0716001E}, {0xE0000010, 0x07160065}, {0xE0000011, 0x07160065}, {0xE0000012, 0x07160065},
    {0xE0000013, 0x07160065}, {0xE8000000, 0x0716000B}, {0xE8000001, 0x07160013}, {0xE8000002, 0x07160014},
};

// Keywords of the assigned internet protocol numbers 0 to 147; numbers without a keyword carry the registry's
// description. 58 is "IPv6-ICMP", the registry's keyword, not the common name.
constexpr const char* kProtocolKeywords[148] = {
    "HOPOPT",
    "ICMP",
    "IGMP",
    "GGP",
    "IPv4",
    "ST",
    "TCP",
    "CBT",
    "EGP",
    "IGP",
    "BBN-RCC-MON",
    "NVP-II",
    "PUP",
    "ARGUS",
    "EMCON",
    "XNET",
    "CHAOS",
    "UDP",
    "MUX",
    "DCN-MEAS",
    "HMP",
    "PRM",
    "XNS-IDP",
    "TRUNK-1",
    "TRUNK-2",
    "LEAF-1",
    "LEAF-2",
    "RDP",
    "IRTP",
    "ISO-TP4",
    "NETBLT",
    "MFE-NSP",
    "MERIT-INP",
    "DCCP",
    "3PC",
    "IDPR",
    "XTP",
    "DDP",
    "IDPR-CMTP",
    "TP++",
    "IL",
    "IPv6",
    "SDRP",
    "IPv6-Route",
    "IPv6-Frag",
    "IDRP",
    "RSVP",
    "GRE",
    "DSR",
    "BNA",
    "ESP",
    "AH",
    "I-NLSP",
    "SWIPE",
    "NARP",
    "Min-IPv4",
    "TLSP",
    "SKIP",
    "IPv6-ICMP",
    "IPv6-NoNxt",
    "IPv6-Opts",
    "any host internal protocol",
    "CFTP",
    "any local network",
    "SAT-EXPAK",
    "KRYPTOLAN",
    "RVD",
    "IPPC",
    "any distributed file system",
    "SAT-MON",
    "VISA",
    "IPCV",
    "CPNX",
    "CPHB",
    "WSN",
    "PVP",
    "BR-SAT-MON",
    "SUN-ND",
    "WB-MON",
    "WB-EXPAK",
    "ISO-IP",
    "VMTP",
    "SECURE-VMTP",
    "VINES",
    "TTP",
    "NSFNET-IGP",
    "DGP",
    "TCF",
    "EIGRP",
    "OSPFIGP",
    "Sprite-RPC",
    "LARP",
    "MTP",
    "AX.25",
    "IPIP",
    "MICP",
    "SCC-SP",
    "ETHERIP",
    "ENCAP",
    "any private encryption scheme",
    "GMTP",
    "IFMP",
    "PNNI",
    "PIM",
    "ARIS",
    "SCPS",
    "QNX",
    "A/N",
    "IPComp",
    "SNP",
    "Compaq-Peer",
    "IPX-in-IP",
    "VRRP",
    "PGM",
    "any 0-hop protocol",
    "L2TP",
    "DDX",
    "IATP",
    "STP",
    "SRP",
    "UTI",
    "SMP",
    "SM",
    "PTP",
    "ISIS over IPv4",
    "FIRE",
    "CRTP",
    "CRUDP",
    "SSCOPMCE",
    "IPLT",
    "SPS",
    "PIPE",
    "SCTP",
    "FC",
    "RSVP-E2E-IGNORE",
    "Mobility Header",
    "UDPLite",
    "MPLS-in-IP",
    "manet",
    "HIP",
    "Shim6",
    "WESP",
    "ROHC",
    "Ethernet",
    "AGGFRAG",
    "NSH",
    "Homa",
    "BIT-EMU",
};
// Longer names are cut: "any host internal protocol" is shown as "any host intern", while
// "RSVP-E2E-IGNORE" just fits.
constexpr std::size_t kLongestProtocolName = 15;
constexpr std::size_t kLongestRuleName = 256;
// Includes a terminator, so boundedLocalizedText keeps at most 511 units.
constexpr std::size_t kTextBufferUnits = 512;

// Returns 0 for a word that cannot be read; for the offsets of endpoints, event id and hardware
// addresses, 0 also means that there is none.
std::uint32_t wordAt(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

// Widens each character by itself, which is correct for ASCII only; the protocol names and decimal
// digits passed here are ASCII.
std::u16string asciiText(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}
}  // namespace

// Checks nothing but the announced header size and may run before validation: a field that cannot
// be read becomes 0. isValidRecord depends on this, since it decodes the fields first and then has
// hasValidNetworkLayout judge them.
NetworkEventFields networkEventFieldsOf(const RecordView& record)
{
    NetworkEventFields f;
    f.headerSize = wordAt(record, 0);
    f.protocol = record.read<std::uint8_t>(6).value_or(0);
    f.protocolMarker = record.read<std::uint8_t>(7).value_or(0);
    f.eventCode = wordAt(record, 8);
    f.flags = wordAt(record, 12);
    // Kept signed because later rules test for a threat by its sign: 0x80000008 is negative here.
    f.threatCode = static_cast<std::int32_t>(wordAt(record, 16));
    f.sourceOffset = wordAt(record, 20);
    f.sourceLength = wordAt(record, 24);
    f.targetOffset = wordAt(record, 28);
    f.targetLength = wordAt(record, 32);
    f.name = wordAt(record, 36);
    f.process = wordAt(record, 40);
    f.user = wordAt(record, 44);
    // Each later field only when the header size announces it.
    const auto gated = [&](std::uint32_t from, std::uint64_t at) {
        return f.headerSize >= from ? wordAt(record, at) : 0;
    };
    // The first number is the end of the field, the second its start: the 4 bytes at 56 need a
    // header of at least 60. A shorter header leaves the field 0, even if the record has other
    // data at that place.
    f.olderAction = gated(60, 56);
    // The explicit severity has no gate of its own: flag 0x10000 says when it is meant.
    f.explicitSeverity = wordAt(record, 60);
    f.eventIdOffset = gated(68, 64);
    f.actionCode = gated(76, 72);
    f.hardwareOffset = gated(84, 80);
    f.exclusionAlertId = gated(108, 104);
    f.signer = gated(112, 108);
    f.package = gated(116, 112);
    f.application = gated(120, 116);
    f.service = gated(124, 120);
    // Kind, length and offset share the gate of the last of them, so a header that ends between
    // them yields none of the three.
    f.digestKind = gated(136, 124);
    f.digestLength = gated(136, 128);
    f.digestOffset = gated(136, 132);
    f.userSid = gated(152, 148);
    f.userUpn = gated(156, 152);
    return f;
}

// The header size is clamped for the size check: at least the fixed part is required, and a header
// that claims more than kLongestHeader asks for no more than that. Digest and hardware addresses
// are not checked here. Their readers test the range themselves and show nothing if it does not
// fit, so a bad range there does not make the record invalid.
bool hasValidNetworkLayout(const RecordView& record, const NetworkEventFields& fields)
{
    if (record.data == nullptr || record.size == 0)
        return false;
    // The fixed part and what the header size announces are read, so they must be there.
    if (!record.hasFixedPart(std::max<std::uint64_t>(
            network::kFixedPart, std::min<std::uint64_t>(fields.headerSize, network::kLongestHeader))))
        return false;
    if (!record.isByteRange(fields.sourceOffset, fields.sourceLength) ||
        !record.isByteRange(fields.targetOffset, fields.targetLength))
        return false;
    for (const std::uint32_t text : {fields.name, fields.process, fields.user, fields.signer, fields.package,
                                     fields.application, fields.service, fields.userSid, fields.userUpn})
    {
        if (!record.isOptionalString(text))
            return false;
    }
    // The event id is optional, but once an offset is given all 16 bytes must lie in the record.
    return fields.eventIdOffset == 0 || record.contains(fields.eventIdOffset, 16);
}

std::uint32_t networkEventTextId(std::uint32_t eventCode) noexcept
{
    const std::uint32_t textId = codeText(kEventTexts, eventCode);
    // The fallback id also tells networkEventCellText to put the code itself into the text.
    return textId == kNoText ? network::kFormattedEventText : textId;
}

std::uint32_t networkThreatTextId(const NetworkEventFields& fields) noexcept
{
    const auto code = static_cast<std::uint32_t>(fields.threatCode);
    // The text id is built from the code: the top bit is cleared and the rest combined with
    // 0x131D0000, so 0x80000005 gives 0x131D0005. The flag alone is not enough; without a negative
    // code the table is asked.
    if (fields.threatCode < 0 && (fields.flags & network::kCodedThreatText) != 0)
        return (code & 0x7FFFFFFF) | 0x131D0000;
    // The result is kNoText for a code without a row; writeRow exports that value as it is.
    return codeText(kThreatTexts, code);
}

std::uint32_t networkActionTextId(const NetworkEventFields& fields) noexcept
{
    // A header of 76 or more contains the newer action code, which then decides alone. If it is
    // unknown or 0, the older action is not consulted.
    if (fields.headerSize >= 76)
    {
        switch (fields.actionCode)
        {
        case 1:
            return 0x33000000;
        case 2:
            return 0x33000001;
        case 3:
            return 0x0700005C;
        default:
            return kNoText;
        }
    }
    // The known older codes are compared in the low 16 bits, while the last test below uses the
    // whole word. 0x000100D1 therefore counts as 0xD1, and 0x00010000 still counts as an action
    // and gives 0x33000000.
    const std::uint32_t older = fields.olderAction & 0xFFFF;
    // The flag is enough by itself, even when the older action is 0.
    if ((fields.flags & network::kOlderBlockedAction) != 0 || older == 0xE9 || older == 0xEA)
        return 0x33000001;
    if (older == 0xD1)
        return 0x0700005C;
    return fields.olderAction != 0 ? 0x33000000 : kNoText;
}

std::uint32_t networkHandled(const NetworkEventFields& fields) noexcept
{
    // Direction is tested first, so an inbound event counts as handled even with one of the two
    // codes below.
    if ((fields.flags & network::kInbound) != 0)
        return 1;
    return fields.eventCode == 0x80001 || fields.eventCode == 0x40001 ? 0 : 1;
}

std::array<std::uint8_t, 16> networkDetectionEventId(const RecordView& record, const NetworkEventFields& fields)
{
    // Stays all zero when there is no event id, so the export cell is built from 16 bytes in
    // either case.
    std::array<std::uint8_t, 16> id{};
    if (fields.eventIdOffset != 0 && record.contains(fields.eventIdOffset, id.size()))
        std::memcpy(id.data(), record.data + fields.eventIdOffset, id.size());
    return id;
}

// Two layouts exist, chosen by header size. Below 104 there is no digest, from 104 to 135 it is 20
// bytes stored in the header itself, and from 136 on it is described by kind, length and offset.
// An empty result means no digest.
std::string networkDigestText(const RecordView& record, const NetworkEventFields& fields)
{
    // Room for a 4-byte kind followed by the longest digest, 32 bytes. hexOfDigest is given this
    // combined form.
    std::array<std::uint8_t, 36> digest{};
    if (fields.headerSize < 104)
        return {};
    if (fields.headerSize < 136)
    {
        const auto* bytes = record.data + 84;
        // The range test has to stay in front, because it guards the reads of all_of. Twenty zero
        // bytes mean that no digest was stored.
        if (!record.contains(84, 20) || std::all_of(bytes, bytes + 20, [](std::uint8_t b) { return b == 0; }))
            return {};
        // The kind in the first four bytes stays 0, which is also the kind of a 20-byte digest in
        // the newer layout.
        std::memcpy(digest.data() + 4, bytes, 20);
        return hexOfDigest(digest.data());
    }
    // Kind 0 is 20 bytes long and kind 1 is 32; another kind gives size 0 and thus no digest. The
    // stored length may be larger than this size, in which case just the first bytes are used.
    const std::uint32_t size = fields.digestKind == 0 ? 20 : fields.digestKind == 1 ? 32 : 0;
    // A digest whose bytes do not lie inside the record is shown as none.
    if (size == 0 || fields.digestLength < size || !record.contains(fields.digestOffset, size))
        return {};
    std::memcpy(digest.data(), &fields.digestKind, 4);
    std::memcpy(digest.data() + 4, record.data + fields.digestOffset, size);
    return hexOfDigest(digest.data());
}

// Protocol 0 normally reads "HOPOPT", so the marker for ARP has to be tested before the table.
// Numbers from 148 to 252 have no keyword and appear as digits, such as "200".
std::u16string protocolName(std::uint8_t protocol, std::uint8_t marker)
{
    std::string_view name;
    // Owns the digits that `name` merely views. It is declared outside the branches so that the
    // view is still valid when the text is copied at the end.
    std::string number;
    if (protocol == 0 && marker == 'A')
        name = "ARP";
    else if (protocol == 253 || protocol == 254)
        name = "Use for experimentation and testing";
    else if (protocol == 255)
        name = "Reserved";
    else if (protocol < std::size(kProtocolKeywords))
        name = kProtocolKeywords[protocol];
    else
        name = number = std::to_string(protocol);
    return asciiText(name.substr(0, kLongestProtocolName));
}

SocketAddressTextMode endpointTextMode(std::uint8_t protocol) noexcept
{
    // 6 is TCP and 17 is UDP, the two protocols whose ports are shown.
    return protocol == 6 || protocol == 17 ? SocketAddressTextMode::AddressAndPort : SocketAddressTextMode::AddressOnly;
}

// Takes the part between the marker and the next @ sign, for events of class 4 only. In
// "a@NAME=Web@b" the marker is found at 1, the name starts at 7 and ends at 10, which gives "Web".
// Without a closing sign the rest of the text is taken.
std::optional<std::u16string> extractedRuleName(const NetworkEventFields& fields, const std::u16string& name)
{
    constexpr std::u16string_view kMarker = u"@NAME=";
    if ((fields.eventCode >> 16) != 4 || name.size() < kMarker.size())
        return std::nullopt;
    const auto at = name.find(kMarker);
    if (at == std::u16string::npos)
        return std::nullopt;
    const std::size_t start = at + kMarker.size();
    const auto end = name.find(u'@', start);
    std::u16string extracted = name.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    // Nothing between the marker and the closing sign gives an empty name, which is still a result
    // and differs from nullopt.
    extracted.resize(std::min(extracted.size(), kLongestRuleName));
    return extracted;
}

std::optional<SocketAddressRecord> fullEndpoint(const RecordView& record, std::uint32_t offset, std::uint32_t length)
{
    SocketAddressRecord address;
    // The range must be confirmed before the pointer is formed and read. Offset 0 stands for no
    // endpoint, whatever the length says.
    if (offset == 0 || !record.contains(offset, length) ||
        !readSocketAddressRecord(address, record.data + offset, length))
        return std::nullopt;
    return address;
}

// Reads an endpoint stored as a block without a separate length, so the size has to be worked out
// from the address family at its third byte.
std::optional<SocketAddressRecord> blockEndpoint(const RecordView& record, std::uint32_t offset)
{
    constexpr std::uint16_t kIpv4Family = 2;
    constexpr std::uint16_t kIpv6Family = 23;
    // Widened before adding, so an offset near the 32-bit limit cannot wrap to the start of the
    // record.
    const auto family = record.read<std::uint16_t>(static_cast<std::uint64_t>(offset) + 2);
    if (offset == 0 || !family)
        return std::nullopt;
    // Together with the 4 bytes in front this requires 18 bytes for IPv4 and 30 for IPv6. Another
    // family gives 0 and is refused.
    const std::uint64_t data = *family == kIpv4Family ? 14 : *family == kIpv6Family ? 26 : 0;
    SocketAddressRecord address;
    if (data == 0 || !record.contains(offset, 4 + data) || !socketAddressFromBlock(address, record.data + offset))
        return std::nullopt;
    return address;
}

std::u16string endpointCellText(const std::optional<SocketAddressRecord>& endpoint, std::uint8_t protocol)
{
    constexpr std::size_t kEndpointUnits = 128;
    if (!endpoint)
        return {};
    std::array<char16_t, kEndpointUnits> buffer{};
    // An address that cannot be formatted is treated like a missing one and leaves the cell empty.
    if (formatSocketAddress(*endpoint, buffer.data(), buffer.size(), endpointTextMode(protocol)) == 0)
        return {};
    return std::u16string(buffer.data());
}

// Writes three cells whatever happens to the endpoint, as the export has three columns for each. A
// missing endpoint or another address family leaves the address cells empty, and at most one of
// the two is filled.
bool writeEndpointCells(ExportRow& row, const std::optional<SocketAddressRecord>& endpoint, std::uint8_t protocol)
{
    constexpr std::uint16_t kIpv4Family = 2;
    constexpr std::uint16_t kIpv6Family = 23;
    std::u16string ipv4;
    std::u16string ipv6;
    std::u16string port;
    if (endpoint)
    {
        const std::u16string text = socketAddressText(*endpoint, SocketAddressTextMode::AddressOnly);
        if (endpoint->family() == kIpv4Family)
            ipv4 = text;
        else if (endpoint->family() == kIpv6Family)
            ipv6 = text;
        // Port 0 is left empty and not written as "0".
        if ((protocol == 6 || protocol == 17) && endpoint->port() != 0)
            port = formatWide(u"%u", std::array{FormatArgument::of(std::uint32_t{endpoint->port()})}).value_or(u"");
    }
    return row.writeWideString(ipv4.c_str()) && row.writeWideString(ipv6.c_str()) && row.writeWideString(port.c_str());
}

// Tries the event's own text first and falls back to the general wording with the code filled in.
// The call fails only if that general wording cannot be loaded either.
std::uint32_t networkEventCellText(std::uint32_t textId, std::uint32_t eventCode, std::u16string& text)
{
    constexpr std::size_t kFormattedUnits = 128;
    // The fallback id must skip this step, or its wording would be returned with the placeholder
    // for the code unfilled.
    if (textId != network::kFormattedEventText)
    {
        if (auto own = boundedLocalizedText(textId, 0))
        {
            text = std::move(*own);
            return reply::kSuccess;
        }
    }
    std::u16string format;
    if (const std::uint32_t answer = loadLocalizedText(network::kFormattedEventText, 0, format);
        answer != reply::kSuccess)
        return answer;
    text = formatWide(format, std::array{FormatArgument::of(eventCode)}).value_or(u"");
    // Leaves room for a terminator, so at most 127 units are kept.
    text.resize(std::min(text.size(), kFormattedUnits - 1));
    return reply::kSuccess;
}

// The order of preference is the threat's text, the rule name inside the markers, and the stored
// name as it is.
std::u16string networkNameCellText(const RecordView& record, const NetworkEventFields& fields, std::uint32_t lcid)
{
    const std::u16string name = record.string(fields.name);
    const std::uint32_t threatText = networkThreatTextId(fields);
    // A threat text that cannot be loaded yields nullopt, so the cell falls through to the name
    // instead of staying empty.
    if (auto text =
            fields.threatCode < 0 && threatText != kNoText ? boundedLocalizedText(threatText, lcid) : std::nullopt)
        return *text;
    if (auto extracted = extractedRuleName(fields, name))
        return *extracted;
    return name;
}

// Returns nullopt for a failed load and not an empty text, so that callers can choose another
// wording.
std::optional<std::u16string> boundedLocalizedText(std::uint32_t textId, std::uint32_t lcid)
{
    std::u16string text;
    if (loadLocalizedText(textId, lcid, text) != reply::kSuccess)
        return std::nullopt;
    text.resize(std::min(text.size(), kTextBufferUnits - 1));
    return text;
}
}  // namespace resmod

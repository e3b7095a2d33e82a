#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace events
{

// One DNS answer. A (1) and AAAA (28) carry an address; NS, CNAME, PTR and TXT (2, 5, 12, 16) a
// name; every other type only its type code.
struct DnsIpv4Answer
{
    std::array<std::uint8_t, 4> address{};
};

struct DnsIpv6Answer
{
    std::array<std::uint8_t, 16> address{};
};

struct DnsNameAnswer
{
    std::uint32_t type = 0;
    std::u16string name;
};

struct DnsOtherAnswer
{
    std::uint32_t type = 0;
};

struct DnsReply : std::variant<DnsIpv4Answer, DnsIpv6Answer, DnsNameAnswer, DnsOtherAnswer>
{
    using std::variant<DnsIpv4Answer, DnsIpv6Answer, DnsNameAnswer, DnsOtherAnswer>::variant;

    // The alternative of the type, with a zero address or an empty name for the builder to fill.
    static DnsReply ofType(std::uint32_t type);

    std::uint32_t type() const;
};

// The mnemonic of a DNS resource record type by the IANA registry, or "54(0x36)" for a code the
// table lacks.
std::u16string dnsTypeName(std::uint32_t type);
// The code of a mnemonic, compared ignoring case; 0 when none matches.
std::uint32_t dnsTypeFromName(std::u16string_view name);
// "error: Non-Existent Domain (0x3)" for a named RCODE; empty for any other code.
std::u16string dnsReplyCodeText(std::uint16_t replyCode);

}  // namespace events

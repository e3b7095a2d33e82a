#include "events/model/DnsReply.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace events
{

namespace
{

struct DnsTypeRow
{
    std::uint32_t type;
    std::string_view name;
};

// IANA DNS resource record types.
constexpr std::array<DnsTypeRow, 89> kTypes{{
    {1, "A"},      {2, "NS"},      {3, "MD"},          {4, "MF"},     {5, "CNAME"},     {6, "SOA"},
    {7, "MB"},     {8, "MG"},      {9, "MR"},          {10, "NULL"},  {11, "WKS"},      {12, "PTR"},
    {13, "HINFO"}, {14, "MINFO"},  {15, "MX"},         {16, "TXT"},   {17, "RP"},       {18, "AFSDB"},
    {19, "X25"},   {20, "ISDN"},   {21, "RT"},         {22, "NSAP"},  {23, "NSAP-PTR"}, {24, "SIG"},
    {25, "KEY"},   {26, "PX"},     {27, "GPOS"},       {28, "AAAA"},  {29, "LOC"},      {30, "NXT"},
    {31, "EID"},   {32, "NIMLOC"}, {33, "SRV"},        {34, "ATMA"},  {35, "NAPTR"},    {36, "KX"},
    {37, "CERT"},  {38, "A6"},     {39, "DNAME"},      {40, "SINK"},  {41, "OPT"},      {42, "APL"},
    {43, "DS"},    {44, "SSHFP"},  {45, "IPSECKEY"},   {46, "RRSIG"}, {47, "NSEC"},     {48, "DNSKEY"},
    {49, "DHCID"}, {50, "NSEC3"},  {51, "NSEC3PARAM"}, {52, "TLSA"},  {53, "SMIMEA"},   {55, "HIP"},
    {56, "NINFO"}, {57, "RKEY"},   {58, "TALINK"},     {59, "CDS"},   {60, "CDNSKEY"},  {61, "OPENPGPKEY"},
    {62, "CSYNC"}, {63, "ZONEMD"}, {64, "SVCB"},       {65, "HTTPS"}, {99, "SPF"},      {100, "UINFO"},
    {101, "UID"},  {102, "GID"},   {103, "UNSPEC"},    {104, "NID"},  {105, "L32"},     {106, "L64"},
    {107, "LP"},   {108, "EUI48"}, {109, "EUI64"},     {249, "TKEY"}, {250, "TSIG"},    {251, "IXFR"},
    {252, "AXFR"}, {253, "MAILB"}, {254, "MAILA"},     {255, "*"},    {256, "URI"},     {257, "CAA"},
    {258, "AVC"},  {259, "DOA"},   {260, "AMTRELAY"},  {32768, "TA"}, {32769, "DLV"},
}};

// IANA DNS RCODEs 0 to 11 and 16 to 23.
constexpr std::array<std::pair<std::int16_t, std::string_view>, 20> kReplyCodes{{
    {0, "No Error"},
    {1, "Format Error"},
    {2, "Server Failure"},
    {3, "Non-Existent Domain"},
    {4, "Not Implemented"},
    {5, "Query Refused"},
    {6, "Name Exists when it should not"},
    {7, "RR Set Exists when it should not"},
    {8, "RR Set that should exist does not"},
    {9, "Not Authoritative/Not Authorized"},
    {10, "Name not contained in zone"},
    {11, "DSO-TYPE Not Implemented"},
    {16, "Bad OPT Version"},
    {17, "Key not recognized"},
    {18, "Signature out of time window"},
    {19, "Bad TKEY Mode"},
    {20, "Duplicate key name"},
    {21, "Algorithm not supported"},
    {22, "Bad Truncation"},
    {23, "Bad/missing Server Cookie"},
}};

std::u16string ascii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

}  // namespace

DnsReply DnsReply::ofType(std::uint32_t type)
{
    switch (type)
    {
    case 1:
        return DnsIpv4Answer{};
    case 28:
        return DnsIpv6Answer{};
    case 2:
    case 5:
    case 12:
    case 16:
        return DnsNameAnswer{type, {}};
    default:
        return DnsOtherAnswer{type};
    }
}

std::uint32_t DnsReply::type() const
{
    switch (index())
    {
    case 0:
        return 1;
    case 1:
        return 28;
    case 2:
        return std::get<DnsNameAnswer>(*this).type;
    default:
        return std::get<DnsOtherAnswer>(*this).type;
    }
}

std::u16string dnsTypeName(std::uint32_t type)
{
    for (const auto& row : kTypes)
    {
        if (row.type == type)
        {
            return ascii(row.name);
        }
    }
    return ascii(fmt::format("{0:d}({0:#x})", type));
}

std::uint32_t dnsTypeFromName(std::u16string_view name)
{
    for (const auto& row : kTypes)
    {
        const bool equal =
            std::equal(name.begin(), name.end(), row.name.begin(), row.name.end(), [](char16_t unit, char c) {
                return unit < 0x80 &&
                       std::toupper(static_cast<unsigned char>(unit)) == std::toupper(static_cast<unsigned char>(c));
            });
        if (equal)
        {
            return row.type;
        }
    }
    return 0;
}

std::u16string dnsReplyCodeText(std::uint16_t replyCode)
{
    const auto code = static_cast<std::int16_t>(replyCode);
    for (const auto& [value, name] : kReplyCodes)
    {
        if (value == code)
        {
            return ascii(fmt::format("error: {} (0x{:X})", name, code));
        }
    }
    return {};
}

}  // namespace events

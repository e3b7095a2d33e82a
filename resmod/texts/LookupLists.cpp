#include "resmod/texts/LookupLists.h"

// kNamedTexts, generated from resmod/tables/text-names.tsv.
#include "resmod_text_names.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace resmod
{
namespace
{
constexpr std::array<const char*, 249> kCountryCodes = {
    "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AO", "AQ", "AR", "AS", "AT", "AU", "AW", "AX", "AZ", "BA", "BB",
    "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BQ", "BR", "BS", "BT", "BV", "BW", "BY",
    "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL", "CM", "CN", "CO", "CR", "CU", "CV", "CW", "CX",
    "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC", "EE", "EG", "EH", "ER", "ES", "ET", "FI", "FJ", "FK",
    "FM", "FO", "FR", "GA", "GB", "GD", "GE", "GF", "GG", "GH", "GI", "GL", "GM", "GN", "GP", "GQ", "GR", "GS",
    "GT", "GU", "GW", "GY", "HK", "HM", "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IM", "IN", "IO", "IQ", "IR",
    "IS", "IT", "JE", "JM", "JO", "JP", "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW", "KY", "KZ", "LA",
    "LB", "LC", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "ME", "MF", "MG", "MH", "MK",
    "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY", "MZ", "NA", "NC", "NE",
    "NF", "NG", "NI", "NL", "NO", "NP", "NR", "NU", "NZ", "OM", "PA", "PE", "PF", "PG", "PH", "PK", "PL", "PM",
    "PN", "PR", "PS", "PT", "PW", "PY", "QA", "RE", "RO", "RS", "RU", "RW", "SA", "SB", "SC", "SD", "SE", "SG",
    "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO", "SR", "SS", "ST", "SV", "SX", "SY", "SZ", "TC", "TD", "TF",
    "TG", "TH", "TJ", "TK", "TL", "TM", "TN", "TO", "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UM", "US", "UY",
    "UZ", "VA", "VC", "VE", "VG", "VI", "VN", "VU", "WF", "WS", "YE", "YT", "ZA", "ZM", "ZW"};
constexpr std::uint32_t kCountryFamily = 0x25000000;

std::uint32_t crc32(const unsigned char* data, std::size_t length) noexcept
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
}  // namespace

std::uint64_t nameChecksum(std::string_view name) noexcept
{
    if (name.empty())
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t half = name.size() / 2;
    return std::uint64_t{crc32(bytes, half)} << 32 | crc32(bytes + half, name.size() - half);
}

std::uint32_t textIdForName(std::string_view name) noexcept
{
    const std::uint64_t key = nameChecksum(name);
    const auto found =
        std::lower_bound(std::begin(kNamedTexts), std::end(kNamedTexts), key,
                         [](const NamedText& entry, std::uint64_t wanted) { return entry.key < wanted; });
    return found != std::end(kNamedTexts) && found->key == key ? found->textId : 0xFFFFFFFFu;
}

bool listNamedTextIds(BoundaryVector<std::uint32_t>& out) noexcept
{
    out.count = 0;
    std::vector<std::uint32_t> ids;
    try
    {
        for (const NamedText& entry : kNamedTexts)
        {
            const std::uint32_t third = (entry.textId >> 16) & 0xFF;
            if (third != 1 && (third < 8 || third > 15))
                ids.push_back(entry.textId);
        }
    }
    catch (...)
    {
        return false;
    }
    std::sort(ids.begin(), ids.end());
    return appendToVector(out, ids.data(), ids.size());
}

bool listCountryCodes(korvan_modules_framework::NarrowModuleString& out) noexcept
{
    std::string list;
    try
    {
        for (const char* code : kCountryCodes)
        {
            list.append(code, 2);
            list.push_back('\0');
        }
        list.push_back('\0');
    }
    catch (...)
    {
        return false;
    }
    return assignBoundaryString(out, list);
}

std::uint32_t countryTextId(std::string_view code) noexcept
{
    if (code.size() != 2)
        return 0;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::uint32_t i = 0; i < kCountryCodes.size(); ++i)
    {
        if (kCountryCodes[i][0] == upper(code[0]) && kCountryCodes[i][1] == upper(code[1]))
            return kCountryFamily + i;
    }
    return 0;
}
}  // namespace resmod

// The generic conversions of rule value texts, one per property type: what a provider's typed base
// does unless the component prepares a property itself.

#include <arpa/inet.h>

#include <boost/uuid/string_generator.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "events/model/DnsReply.h"
#include "rules/conditions/PropertyType.h"

using events::dnsTypeFromName;
using events::PrefixedPath;

namespace rules
{

namespace
{

// Rule numbers are ASCII; any other unit makes the text no number.
bool propertyTypeParseAscii(std::u16string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (const char16_t unit : text)
    {
        // A zero unit is refused because strtol and inet_pton stop at the first one: "1", zero,
        // "x" would otherwise pass as "1".
        if (unit >= 0x80 || unit == 0)
            return false;
        out.push_back(static_cast<char>(unit));
    }
    return true;
}

// One stream extraction with the default flags (decimal, leading blanks skipped, optional sign);
// it must succeed and use the whole text.
template <class Number>
bool propertyTypeParseStreamNumber(std::u16string_view text, Number& value)
{
    std::string ascii;
    if (!propertyTypeParseAscii(text, ascii))
        return false;
    std::istringstream stream(ascii);
    Number number{};
    stream >> number;
    // Reaching the end proves the whole text was used: "12" passes, while "12x" and "12 " stop
    // early and are refused. Empty text and numbers out of the type's range set fail. The caller's
    // value is written only after this check.
    if (stream.fail() || stream.bad() || !stream.eof())
        return false;
    value = number;
    return true;
}

// Folds only the ASCII letters of the text, so the word passed in must already be lower case.
bool propertyTypeParseSameWord(std::u16string_view text, std::u16string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char16_t unit = text[i];
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
        if (unit != word[i])
            return false;
    }
    return true;
}

// Splits "address[/prefix]"; the prefix defaults to (and is capped at) `fullLength`.
bool propertyTypeParseNetworkText(std::u16string_view text, unsigned fullLength, std::string& address,
                                  unsigned& prefixLength)
{
    const std::size_t slash = text.find(u'/');
    prefixLength = fullLength;
    if (slash != std::u16string_view::npos)
    {
        const std::u16string_view prefixText = text.substr(slash + 1);
        if (!prefixText.empty())
        {
            unsigned long prefix = 0;
            if (!propertyTypeParseStreamNumber(prefixText, prefix))
                return false;
            // The cap is applied before narrowing, so a huge prefix cannot wrap into a small one.
            prefixLength = prefix > fullLength ? fullLength : static_cast<unsigned>(prefix);
        }
        text = text.substr(0, slash);
    }
    return propertyTypeParseAscii(text, address);
}

bool propertyTypeParseIpV4(std::u16string_view text, IpV4Network& value)
{
    std::string addressText;
    unsigned prefixLength = 0;
    if (!propertyTypeParseNetworkText(text, 32, addressText, prefixLength))
        return false;
    in_addr address{};
    // inet_pton returns 1 only for a well-formed address, so host names and empty text are refused
    // here.
    if (inet_pton(AF_INET, addressText.c_str(), &address) != 1)
        return false;
    // s_addr is passed on in network byte order, as inet_pton stored it.
    value = IpV4Network::fromAddress(address.s_addr, prefixLength);
    return true;
}

bool propertyTypeParseIpV6(std::u16string_view text, IpV6Network& value)
{
    std::string addressText;
    unsigned prefixLength = 0;
    if (!propertyTypeParseNetworkText(text, 128, addressText, prefixLength))
        return false;
    in6_addr address{};
    if (inet_pton(AF_INET6, addressText.c_str(), &address) != 1)
        return false;
    IpV6AddressBytes bytes{};
    // The address is copied as raw bytes in network order, so no byte swapping is involved.
    std::memcpy(bytes.data(), &address, bytes.size());
    value = IpV6Network::fromAddress(bytes, prefixLength);
    return true;
}

}  // namespace

// Accepts any text, including an empty one. Folding the case here gives the comparator a value
// that is already lower case.
bool PropertyType<PT_String>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    value.assign(text);
    utils::toLowerInPlace(value);
    return true;
}

// Keeps the text exactly as written, unlike PT_String, because case matters for this type.
bool PropertyType<PT_CaseSensitiveString>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    value.assign(text);
    return true;
}

bool PropertyType<PT_DualString>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    value = splitDualString(text);
    return true;
}

// The sign is optional, so "-5" is accepted; a number beyond 64 bits is refused instead of
// clamped.
bool PropertyType<PT_Integer>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    long long number = 0;
    if (!propertyTypeParseStreamNumber(text, number))
        return false;
    value = number;
    return true;
}

bool PropertyType<PT_UnsignedInteger>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    unsigned long long number = 0;
    if (!propertyTypeParseStreamNumber(text, number))
        return false;
    value = number;
    return true;
}

bool PropertyType<PT_Bool>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    // The words are tried before the number and in any ASCII case, so "TRUE" and "False" both
    // work.
    if (propertyTypeParseSameWord(text, u"true"))
    {
        value = true;
        return true;
    }
    if (propertyTypeParseSameWord(text, u"false"))
    {
        value = false;
        return true;
    }
    // Any other text is a base-10 integer in the manner of wcstol; non-zero is true.
    std::string ascii;
    if (text.empty() || !propertyTypeParseAscii(text, ascii))
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // "0" read as true.
    errno = 0;
    const long number = std::strtol(ascii.c_str(), &end, 10);
    // The first test catches text without digits, the second anything left after them: "-3" is
    // true, "0" is false, and "1x" is refused.
    if (end == ascii.c_str() || *end != '\0')
        return false;
    // A value beyond the range of long is clamped by strtol and still not zero.
    value = number != 0 || errno == ERANGE;
    return true;
}

bool PropertyType<PT_Path>::parseValue(std::u16string_view text, Value& value, std::uint32_t platform)
{
    // The only conversion here that uses the platform, which fromFullPath needs to interpret the
    // text.
    value = PrefixedPath::fromFullPath(text, platform);
    return true;
}

bool PropertyType<PT_Hash>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    try
    {
        // Conversion errors arrive as exceptions and become false; the assignment comes after the
        // conversion, so value is then unchanged.
        value = utils::fromHexWString(text);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool PropertyType<PT_IpAddressV4>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    return propertyTypeParseIpV4(text, value);
}

bool PropertyType<PT_IpAddressV6>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    return propertyTypeParseIpV6(text, value);
}

bool PropertyType<PT_DateTime>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    const std::string utf8 = utils::toUtf8(text);
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int consumed = 0;
    // All six fields are required: "2024-01-15 10:20:30" passes, while "2024-01-15" alone converts
    // three and is refused.
    if (std::sscanf(utf8.c_str(), "%d-%d-%d %d:%d:%d%n", &year, &month, &day, &hour, &minute, &second, &consumed) != 6)
        return false;
    // Compared as unsigned numbers, so a negative field is out of range too.
    if (static_cast<unsigned>(month) - 1 > 11 || static_cast<unsigned>(day) - 1 > 30 ||
        static_cast<unsigned>(hour) > 23 || static_cast<unsigned>(minute) > 59 || static_cast<unsigned>(second) > 59)
        return false;
    // A coarse check ahead of the calendar conversion; the exact limits are tested on the
    // resulting seconds, so most years before 1970 pass here and fail there.
    if (year < 1900 || year > 3001)
        return false;
    // Zeroed so that the fields not set below are defined. The structure counts years from 1900
    // and months from 0: March 2024 is stored as 124 and 2. timegm then reads the fields as UTC,
    // independent of the local time zone.
    std::tm calendar{};
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    // A day beyond the month's end carries into the next month.
    const std::int64_t seconds = timegm(&calendar);
    if (seconds < kRuleTimeFirstSecond || seconds > kRuleTimeLastSecond)
        return false;
    // One second is 10,000,000 ticks of 100 ns, so 1970-01-01 00:00:01 gives 10,000,000. The range
    // check above keeps the product well inside 64 bits.
    value = seconds * utils::kTicksPerSecond;
    return true;
}

// The text is one element to look for, not a list; it is folded to lower case just as for
// PT_String.
bool PropertyType<PT_StringsSet>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    value.assign(text);
    utils::toLowerInPlace(value);
    return true;
}

// A rule names a single network even though the property is a set, so the parser for one address
// serves here too; the same holds for IPv6 below.
bool PropertyType<PT_IpV4AddressesSet>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    return propertyTypeParseIpV4(text, value);
}

bool PropertyType<PT_IpV6AddressesSet>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    return propertyTypeParseIpV6(text, value);
}

bool PropertyType<PT_DnsResponseTypeSet>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    const std::uint32_t code = dnsTypeFromName(text);
    // Code 0 marks a name that was not recognized, so this type can never hold 0 as a parsed
    // value.
    if (code == 0)
        return false;
    value = code;
    return true;
}

bool PropertyType<PT_Uuid>::parseValue(std::u16string_view text, Value& value, std::uint32_t)
{
    std::string ascii;
    // Checked first because the generator works on narrow characters; a wide unit is refused
    // instead of being cut down to one byte.
    if (!propertyTypeParseAscii(text, ascii))
        return false;
    try
    {
        const boost::uuids::uuid parsed = boost::uuids::string_generator()(ascii);
        // The nil UUID is well formed but refused, so a rule cannot compare with it. Malformed
        // text makes the generator throw, which ends in false as well.
        if (parsed.is_nil())
            return false;
        value = parsed;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

}  // namespace rules

/*
 * Gives every property type listed here two texts: one for the value written in a condition and
 * one for the view of the property it is compared with. Small helpers format numbers, hashes,
 * times and sets, and a macro turns each line of the table into a pair of template
 * specializations. The two texts of a type can differ in form, because a condition may hold a
 * network or a single element while the property holds an address or a whole set.
 */
#include "rules/conditions/ComparatorText.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "events/model/DnsReply.h"
#include "rules/conditions/AddressText.h"

using events::dnsTypeName;
using events::PrefixedPath;

namespace rules
{

namespace
{

std::u16string comparatorTextNumber(std::int64_t value)
{
    return utils::toWide(std::to_string(value));
}

// A separate overload, since values above the signed 64-bit maximum would turn negative in the
// other one.
std::u16string comparatorTextNumber(std::uint64_t value)
{
    return utils::toWide(std::to_string(value));
}

std::u16string comparatorTextHash(const std::string& bytes)
{
    // all_of is true for an empty range, so an empty hash prints as <null> just like one made of
    // zero bytes.
    const bool null = std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte == 0; });
    return null ? std::u16string(u"<null>") : utils::toHexWString(bytes.data(), bytes.size());
}

std::u16string comparatorTextTime(std::int64_t ticks)
{
    std::int64_t seconds = ticks / utils::kTicksPerSecond;
    std::int64_t fraction = ticks % utils::kTicksPerSecond;
    // Division rounds toward zero, so times before 1970 leave a negative remainder. Borrowing one
    // second fixes this: -1 tick gives second 0 and fraction -1, which become second -1 and the
    // last tick of 23:59:59 on 1969-12-31.
    if (fraction < 0)
    {
        fraction += utils::kTicksPerSecond;
        --seconds;
    }
    // Checked after the borrowing, so that the second actually printed is the one tested. Callers
    // must expect fmt::format_error from time texts.
    if (seconds < kRuleTimeFirstSecond || seconds > kRuleTimeLastSecond)
        throw fmt::format_error("time_t value out of range");
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm calendar{};
    // gmtime_r yields UTC and writes to the local buffer, so concurrent calls do not disturb each
    // other.
    if (gmtime_r(&time, &calendar) == nullptr)
        throw fmt::format_error("time_t value out of range");
    // The zero padding keeps the fraction's place value: 5 ticks print as .0000005, not as .5.
    return utils::toWide(fmt::format("{:%F %T}.{:07}", calendar, fraction));
}

std::u16string comparatorTextDnsType(std::uint32_t code)
{
    return dnsTypeName(code);
}

// Elements appear in the set's own iteration order, and an empty set gives an empty text.
template <class Set, class Writer>
std::u16string comparatorTextJoin(const Set& elements, Writer writer)
{
    std::u16string out;
    bool first = true;
    for (const auto& element : elements)
    {
        if (!first)
            out.append(u", ");
        first = false;
        out.append(writer(element));
    }
    return out;
}

std::u16string comparatorTextSame(std::u16string_view text)
{
    return std::u16string(text);
}

}  // namespace

// The expressions are pasted into the function bodies, so they must use the parameter names value
// and view. A new property type needs its own line in the table below.
#define VQ_RULES_DEFINE_TEXT(N, VALUE_EXPRESSION, VIEW_EXPRESSION)                                                     \
    template <>                                                                                                        \
    std::u16string conditionValueText<N>(const typename PropertyType<N>::Value& value)                                 \
    {                                                                                                                  \
        return VALUE_EXPRESSION;                                                                                       \
    }                                                                                                                  \
    template <>                                                                                                        \
    std::u16string propertyViewText<N>(const typename PropertyTypeView<N>::Type& view)                                 \
    {                                                                                                                  \
        return VIEW_EXPRESSION;                                                                                        \
    }

VQ_RULES_DEFINE_TEXT(PT_String, value, comparatorTextSame(view))
VQ_RULES_DEFINE_TEXT(PT_CaseSensitiveString, value, comparatorTextSame(view))
VQ_RULES_DEFINE_TEXT(PT_DualString, value.effective(), comparatorTextSame(view.text()))
VQ_RULES_DEFINE_TEXT(PT_Integer, comparatorTextNumber(value), comparatorTextNumber(view))
VQ_RULES_DEFINE_TEXT(PT_UnsignedInteger, comparatorTextNumber(value), comparatorTextNumber(view))
VQ_RULES_DEFINE_TEXT(PT_Bool, std::u16string(value ? u"true" : u"false"), std::u16string(view ? u"true" : u"false"))
VQ_RULES_DEFINE_TEXT(PT_Path, value.toString(false), PrefixedPath(view.kind, std::u16string(view.path)).toString(false))
VQ_RULES_DEFINE_TEXT(PT_Hash, comparatorTextHash(value), comparatorTextHash(view))
VQ_RULES_DEFINE_TEXT(PT_IpAddressV4, networkText(value, true, false), ipV4AddressText(view))
VQ_RULES_DEFINE_TEXT(PT_IpAddressV6, networkText(value, true, false), ipV6AddressText(view))
VQ_RULES_DEFINE_TEXT(PT_DateTime, comparatorTextTime(value), comparatorTextTime(view))
VQ_RULES_DEFINE_TEXT(PT_StringsSet, value,
                     comparatorTextJoin(view, [](const std::u16string& element) { return element; }))
VQ_RULES_DEFINE_TEXT(PT_IpV4AddressesSet, networkText(value, true, false),
                     comparatorTextJoin(view, [](std::uint32_t address) { return ipV4AddressText(address); }))
VQ_RULES_DEFINE_TEXT(PT_IpV6AddressesSet, networkText(value, true, false),
                     comparatorTextJoin(view, [](const IpV6AddressBytes& address) { return ipV6AddressText(address); }))
VQ_RULES_DEFINE_TEXT(PT_DnsResponseTypeSet, comparatorTextDnsType(value),
                     comparatorTextJoin(view, [](std::uint32_t code) { return comparatorTextDnsType(code); }))
VQ_RULES_DEFINE_TEXT(PT_Uuid, utils::toUuidWString(value), utils::toUuidWString(view))

#undef VQ_RULES_DEFINE_TEXT

}  // namespace rules

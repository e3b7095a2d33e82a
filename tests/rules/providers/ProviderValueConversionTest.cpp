/*
 * Checks how rule value text turns into typed values: integers, booleans, dual strings, dates and
 * UUIDs. The tests pass text to convertThroughProvider, which runs the conversions of a provider's
 * typed base, reports success as its result and leaves the value in the output parameter. Refused
 * texts stand beside accepted ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "rules/providers/SentivarProvider.h"

namespace
{

// Rule value texts go through a provider's typed base, whose default is the type's generic
// conversion; the component here has no conversions of its own.
template <rules::EPropertyType N>
bool convertThroughProvider(std::u16string_view text, rules::PropertyTypeValue<N>& value)
{
    rules::SentivarProvider provider;
    rules::IPropertiesProviderBase<N>& base = provider;
    // The named form is tried only after the plain parse fails, so a text counts as refused only
    // when both return false.
    return base.parseValue(0, text, value, 0) || base.parseNamedValue(0, text, value);
}

TEST(ProviderValueConversionTest, IntegersAllowLeadingBlanksOnlyAndBoolsTakeWordsOrNumbers)
{
    const std::vector<std::pair<std::u16string, std::optional<std::int64_t>>> integers = {
        {u"42", 42}, {u"   42", 42}, {u"-7", -7}, {u"42 ", std::nullopt}, {u"42a", std::nullopt}, {u"", std::nullopt},
    };
    for (const auto& [text, expected] : integers)
    {
        rules::PropertyTypeValue<rules::PT_Integer> value;
        const bool ok = convertThroughProvider<rules::PT_Integer>(text, value);
        EXPECT_EQ(ok, expected.has_value()) << std::string(text.begin(), text.end());
        // EXPECT_EQ does not stop the test, so this guard keeps a wrongly accepted text from
        // dereferencing an empty optional.
        if (ok && expected)
        {
            EXPECT_EQ(value.value, *expected);
        }
    }

    // The text "2" reads as true, so numbers are not limited to 0 and 1.
    const std::vector<std::pair<std::u16string, std::optional<bool>>> bools = {
        {u"TRUE", true}, {u"false", false}, {u"2", true}, {u"0", false}, {u"yes", std::nullopt},
    };
    for (const auto& [text, expected] : bools)
    {
        rules::PropertyTypeValue<rules::PT_Bool> value;
        const bool ok = convertThroughProvider<rules::PT_Bool>(text, value);
        EXPECT_EQ(ok, expected.has_value()) << std::string(text.begin(), text.end());
        if (ok && expected)
        {
            EXPECT_EQ(value.value, *expected);
        }
    }
}

TEST(ProviderValueConversionTest, DualStringsDatesAndUuids)
{
    rules::PropertyTypeValue<rules::PT_DualString> plain;
    ASSERT_TRUE(convertThroughProvider<rules::PT_DualString>(u"abc", plain));
    // The written form stays empty when lowering changes nothing; "aBc" below keeps both forms.
    EXPECT_EQ(plain.value.written, u"");
    EXPECT_EQ(plain.value.lowered, u"abc");
    rules::PropertyTypeValue<rules::PT_DualString> mixed;
    ASSERT_TRUE(convertThroughProvider<rules::PT_DualString>(u"aBc", mixed));
    EXPECT_EQ(mixed.value.written, u"aBc");
    EXPECT_EQ(mixed.value.lowered, u"abc");

    // The local-time conversion normalises the 30th of February into March.
    setenv("TZ", "UTC", 1);
    tzset();
    rules::PropertyTypeValue<rules::PT_DateTime> date;
    ASSERT_TRUE(convertThroughProvider<rules::PT_DateTime>(u"2021-02-30 10:00:00", date));
    // The value counts 100-nanosecond units since 1970: 1614679200 seconds times 10,000,000.
    EXPECT_EQ(date.value, 16146792000000000LL);  // 2021-03-02 10:00:00 UTC, from Python's time.mktime
    // Month 13, hour 24 and missing seconds are refused, although a day beyond the month's end
    // rolls over.
    for (const std::u16string refused : {u"2021-13-01 10:00:00", u"2021-01-01 24:00:00", u"2021-01-01 10:00"})
    {
        rules::PropertyTypeValue<rules::PT_DateTime> value;
        EXPECT_FALSE(convertThroughProvider<rules::PT_DateTime>(refused, value))
            << std::string(refused.begin(), refused.end());
    }

    rules::PropertyTypeValue<rules::PT_Uuid> uuid;
    EXPECT_FALSE(convertThroughProvider<rules::PT_Uuid>(u"00000000-0000-0000-0000-000000000000", uuid));
    EXPECT_TRUE(convertThroughProvider<rules::PT_Uuid>(u"6f9619ff-8b86-d011-b42d-00c04fc964ff", uuid));
}

}  // namespace

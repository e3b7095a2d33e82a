/*
 * Checks the parser that turns the text of a UUID setting into sixteen bytes. Accepted spellings
 * go through the UTF-16 overload, are compared as hex digits by way of hexOf, and are then parsed
 * again through the narrow overload, which has to agree. Malformed spellings go through the UTF-16
 * overload alone and must give an empty optional.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloud/modinfo/UuidSetting.h"
#include "common/utils/HexText.h"

namespace
{

std::string hexOf(const boost::uuids::uuid& uuid)
{
    return utils::toHexString(uuid.data, uuid.size(), true);
}

// Expected digits from Python's uuid module (uuid.UUID(text).hex).
TEST(UuidSettingTest, AcceptedFormsGiveTheDigitsInOrder)
{
    struct Case
    {
        std::u16string text;
        std::string hex;
    };
    const Case cases[] = {
        {u"00000000-0000-0000-0000-000000000000", "00000000000000000000000000000000"},
        {u"d110642b-0f19-4167-8b96-e5fd291e6fb2", "d110642b0f1941678b96e5fd291e6fb2"},
        {u"D110642B0F1941678B96E5FD291E6FB2", "d110642b0f1941678b96e5fd291e6fb2"},
        {u"{d110642b-0f19-4167-8b96-e5fd291e6fb2}", "d110642b0f1941678b96e5fd291e6fb2"},
        {u"{D110642B0F1941678B96E5FD291E6FB2}", "d110642b0f1941678b96e5fd291e6fb2"},
        {u"0123456789abcdefFEDCBA9876543210", "0123456789abcdeffedcba9876543210"},
    };
    for (const auto& c : cases)
    {
        const auto parsed = cloudutils::parseUuidSetting(c.text);
        ASSERT_TRUE(parsed.has_value()) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(hexOf(*parsed), c.hex);
        // Cutting each UTF-16 unit to a char loses nothing here, since the accepted texts are
        // plain ASCII.
        const std::string narrow(c.text.begin(), c.text.end());
        EXPECT_EQ(cloudutils::parseUuidSetting(std::string_view(narrow)), parsed);
    }
}

TEST(UuidSettingTest, MalformedTextsGiveNoValue)
{
    // The last text ends in U+0662, whose low byte 0x62 is the letter b. A parser that cut units
    // to bytes would read a valid 36-character UUID there, so digits have to be tested at full
    // width.
    const std::u16string cases[] = {
        u"",
        u"d110642b-0f1941678b96e5fd291e6fb2",          // only one of the hyphens
        u"d110642b-0f19-4167-8b96e5fd291e6fb2",        // three of four hyphens
        u"{d110642b-0f19-4167-8b96-e5fd291e6fb2",      // no closing brace
        u" d110642b-0f19-4167-8b96-e5fd291e6fb2",      // leading blank
        u"d110642b-0f19-4167-8b96-e5fd291e6fb2 ",      // trailing blank
        u"g110642b-0f19-4167-8b96-e5fd291e6fb2",       // not a hexadecimal digit
        u"d110642b-0f19-4167-8b96-e5fd291e6fb",        // a digit short
        u"d110642b-0f19-4167-8b96-e5fd291e6fb2a",      // a digit too many
        u"d110642b-0f19-4167-8b96-e5fd291e6fb\u0662",  // a digit of another script
    };
    for (const auto& text : cases)
        EXPECT_FALSE(cloudutils::parseUuidSetting(text).has_value()) << std::string(text.begin(), text.end());
}

}  // namespace

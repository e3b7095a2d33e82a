#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include "resmod/texts/CommonText.h"

namespace
{
TEST(Base64, EncodingReportsTheCapacityItNeeds)
{
    std::array<char, 8> out{};
    std::size_t written = 0;
    EXPECT_TRUE(resmod::encodeBase64(reinterpret_cast<const std::uint8_t*>("abc"), 3, out.data(), 6, written));
    EXPECT_EQ(std::string(out.data()), "YWJj");
    EXPECT_EQ(written, 5u);
    EXPECT_FALSE(resmod::encodeBase64(reinterpret_cast<const std::uint8_t*>("abc"), 3, out.data(), 5, written));
    EXPECT_EQ(written, 6u);
    EXPECT_TRUE(resmod::encodeBase64(reinterpret_cast<const std::uint8_t*>("ab"), 2, out.data(), out.size(), written));
    EXPECT_EQ(std::string(out.data()), "YWI=");
}

TEST(Base64, DecodingSkipsBlanksAndFlagsForeignCharacters)
{
    struct Case
    {
        const char* text;
        bool valid;
        std::string bytes;
    };
    const Case cases[] = {
        {"YW Jj", true, "abc"}, {"YW*Jj", false, "abc"},    {"YWI", true, ""},           {"YWI=", true, "ab"},
        {"YQ==", true, "a"},    {"YWJjZA==", true, "abcd"}, {"YW\r\nJj\t", true, "abc"},
    };
    for (const Case& test : cases)
    {
        std::array<std::uint8_t, 16> out{};
        std::size_t written = 0;
        EXPECT_EQ(resmod::decodeBase64(test.text, resmod::kUpToNul, out.data(), out.size(), written), test.valid)
            << test.text;
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), test.bytes)
            << test.text;
    }
    std::size_t needed = 0;
    EXPECT_FALSE(resmod::decodeBase64("YWJj", resmod::kUpToNul, nullptr, 0, needed));
    EXPECT_EQ(needed, 3u);
}

TEST(Base64, ValueAttributesHoldUtf16Text)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<r><a VALUE="SABpAA=="/><b VALUE="SABp*AA=="/><c/><d VALUE=""/></r>)"));
    const pugi::xml_node root = document.child("r");
    EXPECT_EQ(resmod::base64AttributeText(root.child("a")), u"Hi");
    EXPECT_EQ(resmod::base64AttributeText(root.child("b")), u"");
    EXPECT_EQ(resmod::base64AttributeText(root.child("c")), u"");
    EXPECT_EQ(resmod::base64AttributeText(root.child("d")), u"");
}

TEST(PercentDecode, OnlyCompleteHexSequencesAreDecoded)
{
    struct Case
    {
        std::string input;
        std::string output;
    };
    const Case cases[] = {{"a%41%4", "aA%4"}, {"%zz", "%zz"}, {"%00x", std::string("\0x", 2)}, {"%4a", "J"}};
    for (const Case& test : cases)
    {
        std::array<char, 16> out{};
        const std::size_t length = resmod::percentDecode(test.input.data(), test.input.size(), out.data(), out.size());
        EXPECT_EQ(std::string(out.data(), length), test.output) << test.input;
    }
    std::array<char, 3> small{};
    EXPECT_EQ(resmod::percentDecode("abcdef", 6, small.data(), small.size()), 2u);
    EXPECT_EQ(std::string(small.data()), "ab");
}

TEST(HexDigitValue, DigitsOfEitherCaseAndNothingElse)
{
    const std::pair<char32_t, int> cases[] = {{U'0', 0},  {U'9', 9},  {U'a', 10}, {U'f', 15},     {U'A', 10},
                                              {U'F', 15}, {U'g', -1}, {U'G', -1}, {U'/', -1},     {U':', -1},
                                              {U'@', -1}, {U'`', -1}, {0, -1},    {U'\uFF10', -1}};
    for (const auto& [c, value] : cases)
        EXPECT_EQ(resmod::hexDigitValue(c), value) << static_cast<std::uint32_t>(c);
}

TEST(FixedWideBuffers, CopiesAndAppendsStayInsideTheCapacity)
{
    std::array<char16_t, 6> buffer{};
    resmod::copyWideTruncated(buffer.data(), buffer.size(), u"abcdefgh");
    EXPECT_EQ(std::u16string(buffer.data()), u"abcde");
    resmod::copyWideTruncated(buffer.data(), buffer.size(), u"ab");
    resmod::appendWideTruncated(buffer.data(), buffer.size(), u"cdefg");
    EXPECT_EQ(std::u16string(buffer.data()), u"abcde");
    resmod::appendWideTruncated(buffer.data(), buffer.size(), u"x");
    EXPECT_EQ(std::u16string(buffer.data()), u"abcde");
    resmod::copyWidePrefix(buffer.data(), buffer.size(), u"wxyz", 2);
    EXPECT_EQ(std::u16string(buffer.data()), u"wx");
    buffer[0] = u'q';
    resmod::copyWideTruncated(buffer.data(), 0, u"never");
    EXPECT_EQ(buffer[0], u'q');
}
}  // namespace

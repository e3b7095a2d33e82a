#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/utils/HexText.h"

TEST(HexText, WritesTwoDigitsPerByte)
{
    const unsigned char bytes[] = {0x0A, 0xFF, 0x00, 0x9c};
    EXPECT_EQ(utils::toHexString(bytes, 2, true), "0aff");
    EXPECT_EQ(utils::toHexString(bytes, 2, false), "0AFF");
    EXPECT_EQ(utils::toHexString(bytes, 4, true), "0aff009c");
    EXPECT_EQ(utils::toHexString(bytes, 0, true), "");
    EXPECT_EQ(utils::toHexWString(bytes, 4), u"0AFF009C");
}

TEST(HexText, ReadsPairsAndDropsALastUnpairedDigit)
{
    struct Case
    {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"0AfF", "\x0a\xff"}, {"0AF", "\x0a"}, {"", ""}, {"0", ""}, {"00ff80", std::string("\x00\xff\x80", 3)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(utils::fromHexString(c.text), c.bytes) << c.text;
        const std::string text = c.text;
        EXPECT_EQ(utils::fromHexWString(std::u16string(text.begin(), text.end())), c.bytes) << c.text;
    }
}

TEST(HexText, RejectsNonDigitsWithTheirCode)
{
    struct Case
    {
        std::u16string text;
        const char* error;
    };
    const Case cases[] = {
        {u"0g", "Hash byte incorrect. Its value: '103'"},
        {u" 0", "Hash byte incorrect. Its value: '32'"},
        // A unit above 0xFF is refused, not cut to the byte '0' (0x0130 & 0xFF).
        {u"\u01300", "Hash byte incorrect. Its value: '304'"},
    };
    for (const Case& c : cases)
    {
        try
        {
            utils::fromHexWString(c.text);
            ADD_FAILURE() << "no exception for " << c.error;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    EXPECT_THROW(utils::fromHexString("zz"), std::runtime_error);
    for (int c = 0; c < 256; ++c)
    {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (digit)
            EXPECT_EQ(utils::hexDigitValue(static_cast<unsigned char>(c)),
                      std::stoi(std::string(1, char(c)), nullptr, 16));
        else
            EXPECT_THROW(utils::hexDigitValue(static_cast<unsigned char>(c)), std::runtime_error) << c;
    }
}

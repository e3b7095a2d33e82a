#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "events/schema/AmsiContentDecoder.h"

namespace
{

using bundle::AmsiContentDecoder;

// A key of our own for the tests; the real one is configuration shared with the agents.
const std::string kTestKey = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO";

// Encoded with Python: units of the text as UTF-16-BE, unit i XOR ord(key[i % 51]), big-endian
// bytes, base64.b64encode. The text is 73 units long, so the key wraps.
const std::u16string kPlain = u"Write-Host 'h\u00e9llo' \u20ac; Get-Process | Where-Object { $_.CPU -gt 100 } # 60+";
const std::u16string kEncoded =
    u"AGcAQwBbAEcAUQAYAH4AWABLAE0AQQBFAAsAjQAJAAoACABPAEkgxgBQAEwAKgALABsAXQAhAAAAHAAXABAABQAEAFgABQBaABYAKgAm"
    u"ADYAIABrAAgAKgAjAC8AKAA4AG0ANQBvABQAbgAcAHAAZABgABYAGgBfAE0AQQBTAFMAVABFABsARwBLAEkAXABbAEc=";

TEST(AmsiContentDecoderTest, DecodesContentEncodedByAPeer)
{
    const AmsiContentDecoder decoder(kTestKey);
    EXPECT_EQ(decoder.decode(kEncoded), kPlain);
    // Wrapped base64, as some encoders write it, decodes the same.
    std::u16string wrapped = kEncoded;
    wrapped.insert(64, u"\r\n");
    EXPECT_EQ(decoder.decode(wrapped), kPlain);
}

TEST(AmsiContentDecoderTest, ByteLevelRules)
{
    const AmsiContentDecoder decoder(kTestKey);
    struct Case
    {
        const char* name;
        std::u16string encoded;
        std::optional<std::u16string> content;
    };
    const Case cases[] = {
        // "QUJD" is the 3 bytes 41 42 43: units 4142 and 4300 (odd byte high), XOR '0' and '1'.
        {"odd byte count pads the last unit", u"QUJD", std::u16string{0x4172, 0x4331}},
        // An inner "=" counts as the digit 0: Q U 0 D gives bytes 41 40 03.
        {"inner padding is a zero digit", u"QU=D", std::u16string{0x4140 ^ 0x30, 0x0300 ^ 0x31}},
        {"trailing padding is dropped", u"QUI==", std::u16string{0x4142 ^ 0x30}},
        {"empty text", u"", std::u16string{}},
        {"character outside the alphabet", u"QU*D", std::nullopt},
        {"non-ASCII character", u"QU\u00e9D", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoder.decode(c.encoded), c.content) << c.name;
}

TEST(AmsiContentDecoderTest, KeyMustBe51PrintableCharacters)
{
    EXPECT_THROW(AmsiContentDecoder(kTestKey.substr(0, 50)), std::invalid_argument);
    EXPECT_THROW(AmsiContentDecoder(kTestKey + "x"), std::invalid_argument);
    EXPECT_THROW(AmsiContentDecoder(""), std::invalid_argument);
    std::string withControl = kTestKey;
    withControl[10] = '\n';
    EXPECT_THROW(AmsiContentDecoder{withControl}, std::invalid_argument);
}

}  // namespace

/*
 * Checks that decoding accepts properly padded Base64 and gives no value for anything else, and
 * that encoding reverses it.
 */
#include "common/utils/Base64.h"

#include <gtest/gtest.h>

namespace
{

TEST(Base64Test, StrictFormRefusesWhatTheLenientDecoderWouldSkip)
{
    struct Case
    {
        std::string text;
        std::optional<std::string> bytes;
    };
    // Refused are spaces, foreign characters, a length not divisible by 4, and padding that is
    // misplaced or stands alone. Empty text is valid and gives empty bytes.
    const Case cases[] = {
        {"", std::string()},
        {"YWJj", "abc"},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"AA==", std::string(1, '\0')},
        {"YW Jj", std::nullopt},
        {"YWJ", std::nullopt},
        {"YQ==YWJj", std::nullopt},
        {"Y=Q=", std::nullopt},
        {"====", std::nullopt},
        {"YW*j", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::decodeBase64(c.text), c.bytes) << c.text;
    EXPECT_EQ(utils::encodeBase64(""), "");
    EXPECT_EQ(utils::encodeBase64("abcd"), "YWJjZA==");
    // The length is given because the data holds a zero byte, at which a plain literal would be
    // cut.
    const std::string binary("\xff\x00\x10xyz", 6);
    EXPECT_EQ(utils::decodeBase64(utils::encodeBase64(binary)), binary);
}

}  // namespace

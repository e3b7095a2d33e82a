#include <string>

#include <gtest/gtest.h>

#include "common/utils/Base64.h"
#include "common/utils/XorBase64.h"

TEST(XorBase64Test, ScrambledTextsHaveNoPaddingAndReadBack)
{
    // Lengths around the key's 51 bytes and the three-byte groups of Base64.
    for (const std::size_t length : {0u, 1u, 2u, 3u, 50u, 51u, 52u, 200u})
    {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        const std::string scrambled = utils::xorBase64Encode(text);
        EXPECT_EQ(scrambled.find('='), std::string::npos) << length;
        EXPECT_EQ(utils::xorBase64Decode(scrambled), text) << length;
        // The key is applied: plain Base64 of the text is not what goes out.
        if (length > 0)
        {
            EXPECT_NE(scrambled, utils::encodeBase64(text).substr(0, scrambled.size())) << length;
        }
    }
    EXPECT_EQ(utils::xorBase64Encode(""), "");
}

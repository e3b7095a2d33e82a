#include <gtest/gtest.h>

#include "common/utils/Base64Url.h"

TEST(Base64UrlTest, RoundTripsAndRefusesForeignCharacters)
{
    // Expected texts from Python's base64.urlsafe_b64encode.
    EXPECT_EQ(base64::encodeUrl("\xfb\xff\xfe"), "-__-");
    EXPECT_EQ(base64::encodeUrl("ab"), "YWI");
    EXPECT_EQ(base64::decodeUrl("-__-"), "\xfb\xff\xfe");
    EXPECT_EQ(base64::decodeUrl("YWI="), "ab");
    EXPECT_EQ(base64::decodeUrl("eyJzdWIiOiJ4In0"), R"({"sub":"x"})");
    EXPECT_THROW(base64::decodeUrl("ab*d"), base64::decode_error);
    EXPECT_THROW(base64::decodeUrl("abcde"), base64::decode_error);
}

/*
 * Checks a module identifier made of an optional SHA-1 and an optional SHA-256: how it is read
 * from hex text and JSON, compared, hashed, moved into and written. Small helpers build digests
 * from one repeated byte and collect the serializer's output as compact text. Strict equality and
 * the looser matching are tested side by side because they differ when one identifier has fewer
 * digests. Written JSON is fed back to the reader to show that both sides agree.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unordered_set>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"

namespace
{

// 40 and 64 hex digits, for digests of 20 and 32 bytes.
const std::string kSha1Hex = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string kSha256Hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

utils::UniqueModuleIdentifier::Sha1Digest sha1(std::uint8_t fill)
{
    utils::UniqueModuleIdentifier::Sha1Digest d;
    d.fill(fill);
    return d;
}

utils::UniqueModuleIdentifier::Sha256Digest sha256(std::uint8_t fill)
{
    utils::UniqueModuleIdentifier::Sha256Digest d;
    d.fill(fill);
    return d;
}

// The cast to unsigned char is needed because toupper is undefined for negative char values.
std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The serializer's text without its layout blanks (no value here holds a blank).
template <typename Write>
std::string json(Write write)
{
    utils::JsonSerializer serializer(true);
    write(serializer);
    std::string text = serializer.takeText();
    std::erase(text, ' ');
    return text;
}

}  // namespace

// 40 digits give a SHA-1 and 64 a SHA-256, in either letter case. The first and last bytes are
// checked to show that the digits keep their order.
TEST(UniqueModuleIdentifier, FromHexStringChoosesTheDigestByLength)
{
    const utils::UniqueModuleIdentifier lower = utils::UniqueModuleIdentifier::fromHexString(kSha1Hex);
    ASSERT_TRUE(lower.sha1.has_value());
    EXPECT_FALSE(lower.sha256.has_value());
    EXPECT_EQ((*lower.sha1)[0], 0xa9);
    EXPECT_EQ((*lower.sha1)[19], 0x9d);
    EXPECT_EQ(utils::UniqueModuleIdentifier::fromHexString(upper(kSha1Hex)), lower);

    const utils::UniqueModuleIdentifier long256 = utils::UniqueModuleIdentifier::fromHexString(kSha256Hex);
    EXPECT_FALSE(long256.sha1.has_value());
    ASSERT_TRUE(long256.sha256.has_value());
    EXPECT_EQ((*long256.sha256)[31], 0xad);

    // Lengths 39, 41, 0 and 66 fit neither digest and give an empty identifier instead of an
    // exception.
    for (const std::string& text : {kSha1Hex.substr(1), kSha1Hex + "0", std::string(), kSha256Hex + "00"})
        EXPECT_TRUE(utils::UniqueModuleIdentifier::fromHexString(text).empty()) << text;
    // 39 zeros and a "g" make 40 characters, so the length is accepted and the bad digit is what
    // throws.
    EXPECT_THROW(utils::UniqueModuleIdentifier::fromHexString(std::string(39, '0') + "g"), std::runtime_error);
}

TEST(UniqueModuleIdentifier, EqualityIsExactButMatchingNeedsOneSharedDigest)
{
    const utils::UniqueModuleIdentifier both(sha1(1), sha256(2));
    const utils::UniqueModuleIdentifier only256(std::nullopt, sha256(2));
    const utils::UniqueModuleIdentifier zeroSha1(sha1(0), std::nullopt);
    const utils::UniqueModuleIdentifier none;

    EXPECT_TRUE(both.matches(only256));
    EXPECT_TRUE(only256.matches(both));
    EXPECT_FALSE(both == only256);
    EXPECT_FALSE(none.matches(none));
    EXPECT_TRUE(none == utils::UniqueModuleIdentifier());
    EXPECT_FALSE(zeroSha1 == none);  // an all-zero digest is still a digest
    // Both kinds of digest are present on both sides and both differ, so nothing is shared.
    EXPECT_FALSE(
        utils::UniqueModuleIdentifier(sha1(1), sha256(3)).matches(utils::UniqueModuleIdentifier(sha1(4), sha256(2))));
    // One equal digest is enough, even though the SHA-256 values contradict each other.
    EXPECT_TRUE(
        utils::UniqueModuleIdentifier(sha1(1), sha256(3)).matches(utils::UniqueModuleIdentifier(sha1(1), sha256(2))));
    // The fill byte is the same, but a SHA-1 is never held against a SHA-256.
    EXPECT_FALSE(utils::UniqueModuleIdentifier(sha1(1), std::nullopt)
                     .matches(utils::UniqueModuleIdentifier(std::nullopt, sha256(1))));

    std::unordered_set<utils::UniqueModuleIdentifier> set{both, only256, zeroSha1, none,
                                                          utils::UniqueModuleIdentifier(sha1(1), sha256(2))};
    // The fifth element equals the first, so four remain. only256 matches the first too, yet stays
    // a separate element because the set uses equality.
    EXPECT_EQ(set.size(), 4u);
}

// Moving from a std::optional leaves the source engaged, so the constructor has to do more than
// move its arguments for these checks to hold.
TEST(UniqueModuleIdentifier, MovingConstructionEmptiesTheSources)
{
    std::optional<utils::UniqueModuleIdentifier::Sha1Digest> a = sha1(7);
    std::optional<utils::UniqueModuleIdentifier::Sha256Digest> b = sha256(8);
    const utils::UniqueModuleIdentifier id(std::move(a), std::move(b));
    EXPECT_FALSE(a.has_value());
    EXPECT_FALSE(b.has_value());
    EXPECT_EQ(id.sha1, sha1(7));
    EXPECT_EQ(id.sha256, sha256(8));
}

// Digests are written as upper-case hex. An all-zero SHA-1 is written as null, just like an absent
// one, so it does not survive a round trip although equality tells the two apart.
TEST(UniqueModuleIdentifier, SerializesDigestsOrNull)
{
    std::string ab;  // 0xab written 32 times
    for (int i = 0; i < 32; ++i)
        ab += "AB";
    struct Case
    {
        utils::UniqueModuleIdentifier id;
        std::string members;
    };
    const Case cases[] = {
        {utils::UniqueModuleIdentifier::fromHexString(kSha1Hex),
         "\"sha1\":\"" + upper(kSha1Hex) + "\",\"sha256\":null"},
        {utils::UniqueModuleIdentifier(std::nullopt, sha256(0xab)), "\"sha1\":null,\"sha256\":\"" + ab + "\""},
        {utils::UniqueModuleIdentifier(sha1(0), std::nullopt), "\"sha1\":null,\"sha256\":null"},
        {utils::UniqueModuleIdentifier(), "\"sha1\":null,\"sha256\":null"},
    };
    for (const Case& c : cases)
    {
        // serialize writes the two members alone, so the caller has to open and close the object;
        // writeHashes below brings its own braces.
        EXPECT_EQ(json([&](utils::ISerializer& s) {
                      s.beginObject();
                      c.id.serialize(s);
                      s.endObject();
                  }),
                  "{" + c.members + "}");
        EXPECT_EQ(json([&](utils::ISerializer& s) { utils::writeHashes(s, c.id); }), "{" + c.members + "}");
    }
}

// null and an empty string both mean that there is no digest, but leaving a member out is an
// error.
TEST(UniqueModuleIdentifier, FromJsonNeedsBothMembers)
{
    const auto parse = [](const std::string& text) {
        const utils::JsonValuePtr value = utils::JsonValue::parseTextDefault(text);
        return utils::UniqueModuleIdentifier::fromJson(value->asObject());
    };
    EXPECT_EQ(parse("{\"sha1\": \"" + kSha1Hex + "\", \"sha256\": null}"),
              utils::UniqueModuleIdentifier::fromHexString(kSha1Hex));
    EXPECT_EQ(parse("{\"sha1\": \"\", \"sha256\": \"" + kSha256Hex + "\"}"),
              utils::UniqueModuleIdentifier::fromHexString(kSha256Hex));
    EXPECT_TRUE(parse("{\"sha1\": null, \"sha256\": \"\"}").empty());

    // A written identifier reads back.
    const utils::UniqueModuleIdentifier written(utils::UniqueModuleIdentifier::fromHexString(kSha1Hex).sha1,
                                                utils::UniqueModuleIdentifier::fromHexString(kSha256Hex).sha256);
    // Both digests are set here, and the upper-case text that was written has to read back to the
    // same bytes.
    EXPECT_EQ(parse(json([&](utils::ISerializer& s) { utils::writeHashes(s, written); })), written);

    // Caught by hand because the message has to name the missing field. FAIL returns from the test
    // rather than throwing, so the handler cannot swallow it.
    try
    {
        parse("{\"sha256\": null}");
        FAIL() << "no exception";
    }
    catch (const utils::JsonParserError& e)
    {
        EXPECT_NE(std::string(e.what()).find("The requested field can not be found: sha1"), std::string::npos)
            << e.what();
    }
    try
    {
        parse("{\"sha1\": null}");
        FAIL() << "no exception";
    }
    catch (const utils::JsonParserError& e)
    {
        EXPECT_NE(std::string(e.what()).find("The requested field can not be found: sha256"), std::string::npos)
            << e.what();
    }
    // A value that is neither text nor null is refused with the parser's own exception type.
    EXPECT_THROW(parse("{\"sha1\": 5, \"sha256\": null}"), utils::JsonParserError);
}

/*
 * Checks parsing and printing of UUIDs. The strict parser throws with a position and a reason,
 * while the optional one reports failure as an empty value and can also refuse the nil UUID. Lists
 * and JSON strings build on the same text form, and the tests show which exception each kind of
 * bad input causes. The typed wrapper is tested for comparison, hashing and the separation of its
 * tags.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>
#include <unordered_set>

#include "common/utils/TypedUuid.h"
#include "common/utils/UuidText.h"

namespace
{

// The same value as text and as bytes; the text is lower case and grouped, the form in which UUIDs
// are printed. Change both together.
const char* const kText = "0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b";
const boost::uuids::uuid kUuid = {
    {0x01, 0x23, 0xab, 0xcd, 0x45, 0x67, 0x89, 0xef, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x6a, 0x7b}};

// Returns the parser's message, or "no error" if the text was accepted. Exceptions of another type
// are not caught and fail the test.
std::string errorOf(std::string_view text)
{
    try
    {
        utils::parseUuid(text);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(UuidText, AcceptsGroupedPlainAndBracedForms)
{
    // Braces and dashes are independent choices, and upper-case digits are read as well.
    const char* forms[] = {
        "0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b", "0123ABCD-4567-89EF-0A1B-2C3D4E5F6A7B",
        "0123abcd456789ef0a1b2c3d4e5f6a7b",     "{0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b}",
        "{0123abcd456789ef0a1b2c3d4e5f6a7b}",
    };
    for (const char* text : forms)
    {
        EXPECT_EQ(utils::parseUuid(text), kUuid) << text;
        EXPECT_EQ(utils::tryParseUuid(text, false), kUuid) << text;
    }
    EXPECT_EQ(utils::parseUuid(std::u16string_view(u"0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b")), kUuid);
    EXPECT_EQ(utils::toUuidString(kUuid), kText);
    EXPECT_EQ(utils::toUuidWString(kUuid), u"0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b");
}

TEST(UuidText, ReportsWhereAndWhyATextIsNoUuid)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Positions count from 0 and include an opening brace. The character at position 8 decides the
    // form: a dash there makes the other dashes mandatory, so the third row fails at 13. Without
    // it plain digits are expected, so the fourth row fails at the dash at 12.
    const Case cases[] = {
        {"", "Invalid UUID string at position 0: unexpected end of input"},
        {"0123abcd-4567", "Invalid UUID string at position 13: unexpected end of input"},
        {"0123abcd-456789ef-0a1b-2c3d4e5f6a7b", "Invalid UUID string at position 13: dash expected"},
        {"0123abcd4567-89ef-0a1b-2c3d4e5f6a7b", "Invalid UUID string at position 12: hex digit expected"},
        {"0123abcg-4567-89ef-0a1b-2c3d4e5f6a7b", "Invalid UUID string at position 7: hex digit expected"},
        {" 0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b", "Invalid UUID string at position 0: hex digit expected"},
        {"{0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b", "Invalid UUID string at position 37: unexpected end of input"},
        {"{0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b)", "Invalid UUID string at position 37: closing brace expected"},
        {"0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b ", "Invalid UUID string at position 36: unexpected extra input"},
        {"0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b}", "Invalid UUID string at position 36: unexpected extra input"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(errorOf(c.text), c.error) << c.text;
        // Nil is allowed here, so an empty result can come from the text alone.
        EXPECT_FALSE(utils::tryParseUuid(c.text, true).has_value()) << c.text;
    }
}

TEST(UuidText, NilIsAbsentUnlessAllowed)
{
    const char* nil = "00000000-0000-0000-0000-000000000000";
    EXPECT_FALSE(utils::tryParseUuid(nil, false).has_value());
    ASSERT_TRUE(utils::tryParseUuid(nil, true).has_value());
    EXPECT_TRUE(utils::tryParseUuid(nil, true)->is_nil());
    EXPECT_FALSE(utils::toOptionalUuidString(boost::uuids::uuid{}).has_value());
    EXPECT_EQ(utils::toOptionalUuidString(kUuid), kText);
}

TEST(UuidText, ListsSplitAtEveryCommaWithoutTrimming)
{
    const std::string two = std::string(kText) + "," + "ffffffff-ffff-ffff-ffff-ffffffffffff";
    const auto list = utils::parseUuidList(two);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], kUuid);
    EXPECT_EQ(utils::toUuidString(list[1]), "ffffffff-ffff-ffff-ffff-ffffffffffff");
    // Empty text is a list without entries, but a comma always separates two entries. A trailing
    // or lone comma therefore leaves an empty entry, which is no UUID, and the space after a comma
    // belongs to the next entry.
    EXPECT_TRUE(utils::parseUuidList("").empty());
    EXPECT_THROW(utils::parseUuidList(std::string(kText) + ", " + kText), std::runtime_error);
    EXPECT_THROW(utils::parseUuidList(std::string(kText) + ","), std::runtime_error);
    EXPECT_THROW(utils::parseUuidList(","), std::runtime_error);
}

TEST(UuidText, JsonStringsMustBeQuoted)
{
    EXPECT_EQ(utils::uuidFromJsonString(std::string("\"") + kText + "\""), kUuid);
    // Missing quotes are a type error (bad_cast), while quoted text that is no UUID is a parse
    // error (runtime_error).
    EXPECT_THROW(utils::uuidFromJsonString("12"), std::bad_cast);
    EXPECT_THROW(utils::uuidFromJsonString(""), std::bad_cast);
    EXPECT_THROW(utils::uuidFromJsonString(std::string("\"") + kText), std::bad_cast);
    // A single quote character is both the first and the last one, so it passes the quote check
    // and then fails as empty text.
    EXPECT_THROW(utils::uuidFromJsonString("\""), std::runtime_error);
    EXPECT_THROW(utils::uuidFromJsonString("\"\""), std::runtime_error);
    // No escape processing: an escaped digit is no digit.
    EXPECT_THROW(utils::uuidFromJsonString("\"\\u0030123abcd-4567-89ef-0a1b-2c3d4e5f6a7b\""), std::runtime_error);
}

TEST(UuidText, TypedUuidsCompareAndHashByTheirBytes)
{
    using utils::uuidtags::NodeTag;
    using utils::uuidtags::TypedUuid;
    using utils::uuidtags::UserTag;
    // The tag exists in the type alone and adds no bytes to the UUID.
    static_assert(sizeof(TypedUuid<UserTag>) == 16);

    const TypedUuid<UserTag> a(kUuid);
    const TypedUuid<UserTag> b(kUuid);
    const TypedUuid<UserTag> nil;
    EXPECT_EQ(a, b);
    EXPECT_NE(a, nil);
    EXPECT_TRUE(nil.is_nil());
    EXPECT_EQ(utils::toUuidString(a), kText);
    // Equal values have to give equal hashes, or a and b would both be kept; the set holds kUuid
    // and nil.
    std::unordered_set<TypedUuid<UserTag>> set{a, b, nil};
    EXPECT_EQ(set.size(), 2u);
    // A user's UUID and a node's UUID do not compare, even with the same bytes.
    static_assert(!std::is_invocable_v<std::equal_to<>, TypedUuid<UserTag>, TypedUuid<NodeTag>>);
}

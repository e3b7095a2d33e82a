/*
 * Checks the texts with which a paged listing lets a client ask for its next page. In these tests
 * one token object issues a text with toString, and a second object, preset with what the new
 * request asks for, takes that text through parse and receives the position from it. Parse refuses
 * a text whose page size or filters differ from the preset ones, so a token serves only the
 * listing it came from. The expected texts are literals, so a change of format shows up even if
 * both directions change together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "web/api/FilteredIdPageToken.h"
#include "web/api/IdPageToken.h"
#include "web/api/OffsetPageToken.h"

namespace api_page_token_test
{

using api_helper::FilteredIdPageToken;
using api_helper::IdPageToken;
using api_helper::OffsetPageToken;

utils::TimePoint atSeconds(std::int64_t seconds)
{
    // Ticks count from the same zero as the seconds in a token: atSeconds(1700000000) is written
    // as 1700000000.
    return utils::TimePoint(utils::Ticks(seconds * utils::kTicksPerSecond));
}

// Tokens below are the base64 texts that Python's base64.b64encode gives, '=' padding stripped.
TEST(ApiPageTokenTest, OffsetTokensRoundTripOnlyForTheSamePageSize)
{
    OffsetPageToken issued{100, 200};
    EXPECT_EQ(issued.toString(), "MjAwOzEwMA");  // "200;100"

    // The offset starts at 0, so the 200 below can only come from the token.
    OffsetPageToken next{100, 0};
    EXPECT_TRUE(next.parse("MjAwOzEwMA"));
    EXPECT_EQ(next.offset, 200);

    struct Case
    {
        std::string token;
        std::uint64_t pageSize;
        bool accepted;
        const char* why;
    };
    // Being decodable is not enough: the text must be exactly what toString would write for those
    // values. Padding, leading zeros and plus signs are therefore refused although the numbers
    // still read as 200 and 100.
    const std::vector<Case> cases{
        {"MjAwOzEwMA", 100, true, "as issued"},
        {"MjAwOzEwMA", 50, false, "another page size"},
        {"MjAwOzEwMA==", 100, false, "padded: decodes, but is not the token that was made"},
        {"MDIwMDsxMDA", 100, false, "0200;100: a leading zero makes another token"},
        {"KzIwMDsxMDA", 100, false, "+200;100"},
        {"MjAwOzEwMDs", 100, false, "200;100; with extra characters"},
        {"MjAxOzEwMA", 100, true, "201;100: the offset is not signed, so any offset is taken"},
        {"OTk5OTk5OTk5OTk7MTAw", 100, true, "99999999999;100: wider than 32 bits is fine for offsets"},
        {"bm90IGEgbnVtYmVy", 100, false, "'not a number'"},
        {"MjAw*zEwMA", 100, false, "not base64"},
        {"M", 100, false, "a length no encoder writes"},
        {"", 100, false, "empty"},
    };
    for (const auto& c : cases)
    {
        OffsetPageToken token{c.pageSize, 0};
        EXPECT_EQ(token.parse(c.token), c.accepted) << c.why;
    }
}

TEST(ApiPageTokenTest, IdTokensKeepToThirtyTwoBits)
{
    IdPageToken issued{25, 57};
    const std::string text = issued.toString();
    IdPageToken next{25, -1};
    ASSERT_TRUE(next.parse(text));
    EXPECT_EQ(next.lastId, 57);

    IdPageToken first{100, -1};
    EXPECT_EQ(first.toString(), "LTE7MTAw");  // "-1;100"

    IdPageToken big{100, -1};
    // One above the largest signed 32-bit number. It must be refused, since wrapping would turn
    // the position into a negative id.
    EXPECT_FALSE(big.parse("MjE0NzQ4MzY0ODsxMDA"));  // "2147483648;100"
    EXPECT_TRUE(big.parse("MjE0NzQ4MzY0NzsxMDA"));   // "2147483647;100"
    EXPECT_EQ(big.lastId, 2147483647);
    IdPageToken otherSize{99, -1};
    EXPECT_FALSE(otherSize.parse(text));
}

TEST(ApiPageTokenTest, DeltaTokensNeedOnlyALeadingNumber)
{
    struct Case
    {
        std::string token;
        bool accepted;
        std::int32_t lastId;
    };
    // Reading stops behind the first number, so "5;100" and a bare "5" both give 5. Unlike parse,
    // parseDelta skips a leading blank and takes padding; the 32-bit limit still holds.
    const std::vector<Case> cases{
        {"NQ", true, 5},               // "5"
        {"NQ==", true, 5},             // padded
        {"NTsxMDA", true, 5},          // "5;100"
        {"IC0xMg", true, -12},         // " -12"
        {"YWJj", false, 0},            // "abc"
        {"MjE0NzQ4MzY0OA", false, 0},  // "2147483648"
        {"N@", false, 0},              // not base64
    };
    for (const auto& c : cases)
    {
        IdPageToken token{100, -1};
        EXPECT_EQ(token.parseDelta(c.token), c.accepted) << c.token;
        // What a refused token leaves in lastId is not laid down here.
        if (c.accepted)
        {
            EXPECT_EQ(token.lastId, c.lastId) << c.token;
        }
    }
}

TEST(ApiPageTokenTest, FilteredTokensAreBoundToTheirFilters)
{
    FilteredIdPageToken plain;
    plain.pageSize = 100;
    plain.lastId = -1;
    // The order is last id, device, page size, start, end. An absent filter leaves its place empty
    // but keeps its semicolon, so each value has a fixed position.
    EXPECT_EQ(plain.toString(), "LTE7OzEwMDs7");  // "-1;;100;;"

    FilteredIdPageToken issued;
    issued.pageSize = 100;
    issued.lastId = 57;
    issued.startTime = atSeconds(1700000000) + utils::Ticks(9'999'999);  // part of a second is cut off
    EXPECT_EQ(issued.toString(), "NTc7OzEwMDsxNzAwMDAwMDAwOw");          // "57;;100;1700000000;"

    // Given in capitals, but written in small letters in the token.
    const auto device = utils::parseUuid("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    FilteredIdPageToken withDevice;
    withDevice.device = device;
    withDevice.pageSize = 10;
    withDevice.lastId = 3;
    withDevice.endTime = atSeconds(1700003600);
    // "3;0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9;10;;1700003600"
    EXPECT_EQ(withDevice.toString(), "MzswYTFiMmMzZC00ZTVmLTYwNzEtODI5My1hNGI1YzZkN2U4Zjk7MTA7OzE3MDAwMDM2MDA");

    // The request's filters must be those the token was made with.
    const std::string token = withDevice.toString();
    FilteredIdPageToken same = withDevice;
    // lastId is the token's result and not one of the filters, so a differing value must not lead
    // to refusal.
    same.lastId = -1;
    EXPECT_TRUE(same.parse(token));
    EXPECT_EQ(same.lastId, 3);

    FilteredIdPageToken noDevice = withDevice;
    noDevice.device.reset();
    EXPECT_FALSE(noDevice.parse(token));
    FilteredIdPageToken otherEnd = withDevice;
    otherEnd.endTime = atSeconds(1700003601);
    EXPECT_FALSE(otherEnd.parse(token));
    FilteredIdPageToken addedStart = withDevice;
    // A start of 0 is still a start: it is compared as present, against the empty place in the
    // token.
    addedStart.startTime = atSeconds(0);
    EXPECT_FALSE(addedStart.parse(token));
    FilteredIdPageToken otherSize = withDevice;
    otherSize.pageSize = 11;
    EXPECT_FALSE(otherSize.parse(token));
    EXPECT_FALSE(same.parse("not base64!"));
}

}  // namespace api_page_token_test

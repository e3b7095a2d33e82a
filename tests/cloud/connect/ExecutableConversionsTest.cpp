// Modules of the public API's replies as the connect API's executables, and the times they carry read as the
// instants they name whatever the server's time zone.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cloud/connect/ExecutableConversions.h"
#include "common/json/JsonParserError.h"
#include "tests/cloud/connect/ScopedTimeZone.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace am1 = korvan::quillet::application_management::v1;

// Parses and converts in one step, so an EXPECT_THROW around it covers both.
am1::Executable executableOf(const char* json)
{
    return connect::makeExecutable(utils::JsonValue::parseTextDefault(json));
}

TEST(ParseIsoTimestamp, OffsetsAreHonouredAndTheLocalZoneIsNot)
{
    struct Case
    {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // The first text read as UTC is 1704164645. A clock at +01:30 runs 5400 seconds ahead of UTC,
    // so the instant is that much earlier; at -05:00 it is 18000 seconds later. The July row falls
    // in summer time in New York and Berlin, where a conversion through local time would also be
    // off by a different amount than in January.
    const Case cases[] = {
        {"2024-01-02T03:04:05", 1704164645},
        {"2024-01-02T03:04:05+01:30", 1704164645 - 5400},
        {"2024-01-02T03:04:05-05:00", 1704164645 + 18000},
        {"2024-07-01T12:00:00", 1719835200},
        {"2024-01-02 03:04:05", std::nullopt},
        {"yesterday", std::nullopt},
        {"2024-13-02T03:04:05", std::nullopt},
    };
    // A parser that went through the local zone would still pass under UTC, so the other zones are
    // what reveal it.
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Europe/Berlin"})
    {
        // Lives for one pass of the loop, so the previous zone is back before the next one is set.
        const connecttest::ScopedTimeZone inZone(zone);
        for (const Case& c : cases)
        {
            const std::optional<google::protobuf::Timestamp> parsed = connect::parseIsoTimestamp(c.text);
            // Must stop the test on a mismatch: a text parsed against expectation would otherwise
            // lead to reading the empty c.seconds below.
            ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.text << " in " << zone;
            if (parsed)
                EXPECT_EQ(parsed->seconds(), *c.seconds) << c.text << " in " << zone;
        }
    }
}

TEST(MakeExecutable, AnIdAloneGivesTheUuidAndEmptyFindings)
{
    const am1::Executable executable = executableOf(R"({"id": 5})");
    // The id's lowest byte comes first, so 5 shows up as the leading 05.
    EXPECT_EQ(executable.uuid(), "05000000-0000-4000-8000-000000000000");
    EXPECT_EQ(executable.file_format(), am1::EXECUTABLE_FILE_FORMAT_UNSPECIFIED);
    // The findings are present even when the reply holds none, whereas a time that the reply lacks
    // stays unset.
    EXPECT_TRUE(executable.has_repunet_findings());
    EXPECT_FALSE(executable.has_first_occur_time());
    // The id is the one field that must be there: a missing one and a null one are both errors.
    EXPECT_THROW(executableOf(R"({"name": "x"})"), utils::JsonParserError);
    EXPECT_THROW(executableOf(R"({"id": null})"), utils::JsonParserError);
}

TEST(MakeExecutable, FormatsSignaturesTagsAndFindings)
{
    // Tags are split at the text "&#1;". The empty pieces between the doubled separators and after
    // the last one are dropped, which leaves alpha and beta.
    const am1::Executable pe = executableOf(
        R"({"id": 7, "isPe": 1, "signer": "Vendor CA", "originalFileName": "tool.exe", "fileVersion": "1.2",
            "tags": "alpha&#1;&#1;beta&#1;", "RpPopularity": 57, "blocked": 2, "fileSize": 4294967297,
            "firstSeen": "2024-01-02T03:04:05+01:00", "lastExecuted": "not a time", "sha1": "AB"})");
    EXPECT_EQ(pe.file_format(), am1::EXECUTABLE_FILE_FORMAT_PE);
    ASSERT_EQ(pe.signatures_size(), 1);
    ASSERT_EQ(pe.signatures(0).certificate_chain_size(), 1);
    EXPECT_EQ(pe.signatures(0).certificate_chain(0).issuer_common_name(), "Vendor CA");
    EXPECT_EQ(pe.library_id(), "tool.exe");
    EXPECT_EQ(pe.pe_version_info().file_version(), "1.2");
    EXPECT_EQ(pe.version_name(), "1.2");
    ASSERT_EQ(pe.tags_size(), 2);
    EXPECT_EQ(pe.tags(0), "alpha");
    EXPECT_EQ(pe.tags(1), "beta");
    // The reply counts popularity in tenths, so 57 becomes 5.7.
    EXPECT_DOUBLE_EQ(pe.repunet_findings().popularity(), 5.7);
    EXPECT_TRUE(pe.is_blocked());
    // The size is 2^32 + 1, which would shrink to 1 if it passed through 32 bits.
    EXPECT_EQ(pe.file_size(), 4294967297u);
    // The +01:00 offset puts the instant one hour before the same clock time in UTC. The
    // unreadable lastExecuted leaves its field unset and does not fail the conversion.
    EXPECT_EQ(pe.first_occur_time().seconds(), 1704164645 - 3600);
    EXPECT_FALSE(pe.has_last_execute_time());
    EXPECT_EQ(pe.hash_sha1(), "AB");

    // Only the second and fifth signer names are given: each becomes a signature of its own, in
    // that order, and the gaps leave no empty entries. The tag holds single characters of the
    // separator, which must not split it.
    const am1::Executable macho = executableOf(R"({"id": 8, "isMacho": 1, "signatureCn2": "two", "signatureCn5": "five",
                                                   "tags": "1 # & ;"})");
    EXPECT_EQ(macho.file_format(), am1::EXECUTABLE_FILE_FORMAT_MACHO);
    EXPECT_TRUE(macho.has_macho_signature());
    ASSERT_EQ(macho.signatures_size(), 2);
    EXPECT_EQ(macho.signatures(0).certificate_chain(0).issuer_common_name(), "two");
    EXPECT_EQ(macho.signatures(1).certificate_chain(0).issuer_common_name(), "five");
    ASSERT_EQ(macho.tags_size(), 1);
    EXPECT_EQ(macho.tags(0), "1 # & ;");

    // Flags are read as numbers, so a JSON boolean or a string is refused and not converted.
    EXPECT_THROW(executableOf(R"({"id": 9, "isPe": true})"), utils::JsonParserError);
    EXPECT_THROW(executableOf(R"({"id": 9, "blocked": "yes"})"), utils::JsonParserError);
}

TEST(FillExecutablesFromJson, EveryModuleOfTheListInOrder)
{
    am1::ListExecutablesResponse response;
    connect::fillExecutablesFromJson(response,
                                     utils::JsonValue::parseTextDefault(R"({"value": [{"id": 2}, {"id": 1}]})"));
    // Ids 2 and 1 are given in falling order to show that the reply's order is kept and not
    // sorted.
    ASSERT_EQ(response.executables_size(), 2);
    EXPECT_EQ(response.executables(0).uuid(), "02000000-0000-4000-8000-000000000000");
    EXPECT_EQ(response.executables(1).uuid(), "01000000-0000-4000-8000-000000000000");
    // A reply without the "value" list is an error, not an empty list.
    EXPECT_THROW(connect::fillExecutablesFromJson(response, utils::JsonValue::parseTextDefault(R"({"count": 0})")),
                 utils::JsonParserError);
}

}  // namespace

/*
 * Checks that a serialized EventLog becomes a readable message or leaves none behind, and that
 * size and memory limits hold. A test builds bytes with the generated classes or by hand, passes
 * them to decode and looks at the result, the bundle pointer and the lines in the
 * RecordingReporter. The message belongs to the decoder's arena, so the pointer from bundle() is
 * good only until release or the next decode.
 */
#include <string>

#include <gtest/gtest.h>

#include "events/schema/BundleDecoder.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/RecordingReporter.h"

namespace
{

using bundle::BundleDecodeLimits;
using bundle::BundleDecoder;
using Result = BundleDecoder::Result;

// Holds a string, a path entry, a build number and one event, so a decode can be checked by values
// that differ from the defaults.
std::string smallBundle()
{
    pbEvents::EventLog bundle;
    bundle.add_strings("\\Windows");
    pbEvents::PathEntry* entry = bundle.add_pathentries();
    entry->set_parentid(5);
    entry->set_stringid(1);
    bundle.set_buildnumber(4711);
    bundle.add_events()->mutable_processid()->set_pid(42);
    return bundle.SerializeAsString();
}

// One empty record: field 3 (events), length 0. Two bytes on the wire, a whole message in memory.
std::string emptyRecords(std::size_t count)
{
    std::string body;
    // The length 2 is passed because the second byte is zero, where appending a plain C string
    // would stop. The tag 0x1A is 3 * 8 + 2: field 3, length-delimited.
    for (std::size_t i = 0; i < count; ++i)
        body.append("\x1A\x00", 2);
    return body;
}

TEST(BundleDecoderTest, DecodesIntoItsArenaAndReleases)
{
    vqtest::RecordingReporter reporter;
    BundleDecoder decoder(reporter, {});
    ASSERT_EQ(decoder.decode(smallBundle()), Result::Decoded);
    ASSERT_NE(decoder.bundle(), nullptr);
    EXPECT_EQ(decoder.bundle()->buildnumber(), 4711);
    EXPECT_EQ(decoder.bundle()->events(0).processid().pid(), 42u);
    EXPECT_NE(decoder.bundle()->GetArena(), nullptr);
    EXPECT_GT(decoder.decodedMemory(), 0u);
    EXPECT_TRUE(reporter.lines().empty());

    // Release takes the message away and brings the memory count back to 0.
    decoder.release();
    EXPECT_EQ(decoder.bundle(), nullptr);
    EXPECT_EQ(decoder.decodedMemory(), 0u);
}

TEST(BundleDecoderTest, UndecodableBodiesLeaveNoMessageAndAreReportedAsFailedDecodes)
{
    // Only the rule's definition UUID is set, so a required field stays unset. The partial
    // serializer is used below because the normal one expects complete messages.
    pbEvents::EventLog withoutRuleUuid;
    withoutRuleUuid.add_events()->mutable_scriptexecutedrecord()->mutable_cloudrule()->set_ruledefinitionuuid(
        std::string(16, 'r'));
    const std::string valid = smallBundle();
    struct Case
    {
        const char* what;
        std::string body;
    };
    // 0x0F is 1 * 8 + 7: field 1 with wire type 7, which the protobuf wire format does not define.
    const Case cases[] = {
        {"cut in the middle of a record", valid.substr(0, valid.size() - 1)},
        {"a field of wire type 7", std::string("\x0F", 1)},
        {"a required field missing", withoutRuleUuid.SerializePartialAsString()},
    };
    for (const auto& c : cases)
    {
        vqtest::RecordingReporter reporter;
        BundleDecoder decoder(reporter, {});
        // A good decode comes first, so the null pointer after the bad one shows that the earlier
        // message does not survive a failure.
        ASSERT_EQ(decoder.decode(valid), Result::Decoded);
        EXPECT_EQ(decoder.decode(c.body), Result::Malformed) << c.what;
        EXPECT_EQ(decoder.bundle(), nullptr) << c.what;
        // One line in total means that the good decode reported nothing. The build number in it is
        // 0, not the 4711 of the bundle decoded before.
        ASSERT_EQ(reporter.lines().size(), 1u) << c.what;
        EXPECT_EQ(reporter.lines()[0].first, Error);
        EXPECT_EQ(reporter.lines()[0].second, "Failed to parse pb messages, event type Unknown(0), build number (0).");
    }
}

TEST(BundleDecoderTest, ABodyLargerThanTheLimitIsRefusedUnread)
{
    const std::string body = smallBundle();
    vqtest::RecordingReporter reporter;
    BundleDecodeLimits limits;
    // The limit is inclusive: a body of exactly this size is decoded, and one byte less of limit
    // refuses it.
    limits.maxBundleSize = body.size();
    BundleDecoder decoder(reporter, limits);
    EXPECT_EQ(decoder.decode(body), Result::Decoded);

    limits.maxBundleSize = body.size() - 1;
    BundleDecoder smaller(reporter, limits);
    EXPECT_EQ(smaller.decode(body), Result::TooLarge);
    EXPECT_EQ(smaller.bundle(), nullptr);
    EXPECT_TRUE(reporter.contains("MaxBundleSizeBytes"));
    EXPECT_TRUE(reporter.contains(BundleDecoder::kFailedDecodeLine));
}

TEST(BundleDecoderTest, DecodedMemoryIsBoundedWhateverTheBody)
{
    // 512 KiB of empty records decodes to many times its size: past the bound the decode stops
    // and everything it had built is freed; a bundle within the bound decodes with the same decoder.
    const std::string body = emptyRecords(256 * 1024);
    vqtest::RecordingReporter reporter;
    {
        // The inner scope frees this large message before the bounded decoder runs. More than 16
        // times the body means over 32 bytes in memory for each 2-byte record.
        BundleDecoder unbounded(reporter, {});
        ASSERT_EQ(unbounded.decode(body), Result::Decoded);
        EXPECT_EQ(unbounded.bundle()->events_size(), 256 * 1024);
        EXPECT_GT(unbounded.decodedMemory(), 16 * body.size());
    }

    BundleDecodeLimits limits;
    // 4 times the body is 2 MiB, or 8 bytes per record, while the decode above needed more than 8
    // MiB, so the bound must be hit.
    limits.maxDecodedMemory = 4 * body.size();
    BundleDecoder decoder(reporter, limits);
    EXPECT_EQ(decoder.decode(body), Result::TooMuchMemory);
    EXPECT_EQ(decoder.bundle(), nullptr);
    EXPECT_TRUE(reporter.contains("MaxBundleDecodedMemoryBytes"));
    EXPECT_TRUE(reporter.contains(BundleDecoder::kFailedDecodeLine));

    ASSERT_EQ(decoder.decode(smallBundle()), Result::Decoded);
    EXPECT_LE(decoder.decodedMemory(), limits.maxDecodedMemory);
    // A budget too small for the arena's first block refuses at once.
    limits.maxDecodedMemory = 1;
    BundleDecoder tiny(reporter, limits);
    EXPECT_EQ(tiny.decode(smallBundle()), Result::TooMuchMemory);
}

}  // namespace

namespace
{

TEST(BundleDecoderTest, StringsThatAreNotUtf8WriteNothingToTheServiceOutput)
{
    pbEvents::EventLog withBadText;
    // C3 opens a two-byte sequence that 28 cannot continue, and FF never occurs in UTF-8.
    for (int i = 0; i < 20; ++i)
        withBadText.add_strings(std::string("\xC3\x28\xFF", 3));
    vqtest::RecordingReporter reporter;
    BundleDecoder decoder(reporter, {});
    // Capture must start before the decode. Serializing the argument falls inside it too, so that
    // must be silent as well.
    testing::internal::CaptureStderr();
    decoder.decode(withBadText.SerializeAsString());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

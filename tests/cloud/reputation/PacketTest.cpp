#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cloud/reputation/VexornSettings.h"
#include "common/utils/HexText.h"
#include "corelib/runtime/Checksums.h"
#include "corelib/runtime/ReputationReplyReader.h"

namespace
{

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A version 2 reply around the payload, with its checksums.
Bytes replyV2(const Bytes& payload, std::uint32_t serverId = 0)
{
    Bytes reply(42, 0);
    put16(reply, 2, 42);
    reply[4] = 2;
    put32(reply, 6, 20);
    reply[10] = 2;
    put32(reply, 14, serverId);
    reply[30] = 2;
    put32(reply, 34, static_cast<std::uint32_t>(payload.size()));
    put32(reply, 38, corelib::crc32Update(payload.data(), payload.size(), 0));
    put16(reply, 0, corelib::crc16Update(reply.data() + 2, 40, 0));
    reply.insert(reply.end(), payload.begin(), payload.end());
    return reply;
}

TEST(PacketChecksums, MatchTheStandardVariants)
{
    // Values of Python's binascii.crc_hqx and zlib.crc32 for "123456789".
    const std::string text = "123456789";
    EXPECT_EQ(corelib::crc16Update(text.data(), text.size(), 0), 0x31C3);
    EXPECT_EQ(corelib::crc32Update(text.data(), text.size(), 0), 0xCBF43926u);
    const auto first = corelib::crc32Update(text.data(), 4, 0);
    EXPECT_EQ(corelib::crc32Update(text.data() + 4, 5, first), 0xCBF43926u);
}

TEST(RequestToken, DerivedFromTheClientKeyAndTheIndex)
{
    std::uint8_t key[20];
    for (int i = 0; i < 20; ++i)
        key[i] = static_cast<std::uint8_t>(0x10 + i);
    struct Case
    {
        std::uint32_t index;
        const char* token;  // from Python's hashlib
    };
    for (const Case& c : {Case{0, "d2992f61d55bd4b678b4"}, Case{0x01020304, "540f15d3bf902abdcfb6"}})
    {
        std::uint8_t token[10];
        ASSERT_EQ(corelib::deriveRequestToken(key, 20, c.index, token, 10), 0);
        EXPECT_EQ(utils::toHexString(token, 10, true), c.token);
    }
    std::uint8_t token[10];
    EXPECT_EQ(corelib::deriveRequestToken(key, 19, 0, token, 10), 7010);
    EXPECT_EQ(corelib::deriveRequestToken(key, 20, 0, token, 9), 7010);
}

TEST(ReplyReader, HeadersAndTheirChecks)
{
    corelib::ReputationReplyReader reader;
    int extra = -1;

    // Version 1, 18 bytes, empty payload: accepted, but there is no record to go to.
    Bytes v1(18, 0);
    put16(v1, 2, 18);
    v1[4] = 1;
    v1[6] = 2;
    put16(v1, 0, corelib::crc16Update(v1.data() + 2, 16, 0));
    EXPECT_EQ(corelib::replyReaderParse(reader, v1.data(), v1.size(), extra), 0);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(corelib::replyReaderFirst(reader), -1);

    // A payload announced one byte longer than received.
    Bytes payload(16, 0);
    put16(payload, 2, 10);
    Bytes reply = replyV2(payload, 9);
    EXPECT_EQ(corelib::replyReaderParse(reader, reply.data(), reply.size(), extra), 0);
    EXPECT_EQ(corelib::replyReaderServerId(reader), 9u);
    EXPECT_EQ(corelib::replyReaderType(reader), 10u);
    EXPECT_EQ(corelib::replyReaderFirst(reader), 1);  // a type without records
    put32(reply, 34, 17);
    put16(reply, 0, corelib::crc16Update(reply.data() + 2, 40, 0));
    EXPECT_EQ(corelib::replyReaderParse(reader, reply.data(), reply.size(), extra), -1);
    EXPECT_EQ(extra, 7009);

    // Any changed header byte breaks its checksum; a changed payload byte breaks the other.
    reply = replyV2(payload);
    reply[20] ^= 1;
    EXPECT_EQ(corelib::replyReaderParse(reader, reply.data(), reply.size(), extra), -1);
    EXPECT_EQ(extra, 0);
    reply = replyV2(payload);
    reply[50] ^= 1;
    EXPECT_EQ(corelib::replyReaderParse(reader, reply.data(), reply.size(), extra), -1);
    // A request (message kind 1) is not a reply.
    reply = replyV2(payload);
    reply[30] = 1;
    put16(reply, 0, corelib::crc16Update(reply.data() + 2, 40, 0));
    EXPECT_EQ(corelib::replyReaderParse(reader, reply.data(), reply.size(), extra), -1);
}

TEST(ReplyReader, RecordsAndFieldsOfType27)
{
    // Payload: count 2, type 27, 12 bytes, signature (64), server time (8), then the records.
    Bytes payload(88, 0);
    put16(payload, 0, 2);
    put16(payload, 2, 27);
    payload[80] = 0x11;  // time
    // Record 1: flags 0x41, a 3-byte field 0, a 2-byte field 6: 7 bytes in all.
    const Bytes first = {0x41, 3, 0xAA, 0xBB, 0xCC, 0x34, 0x12};
    // Record 2: flags 0x1C: fields 2 (3 bytes), 3 and 4.
    const Bytes second = {0x1C, 0x05, 0x00, 0x00, 0x7C, 0x03};
    payload.insert(payload.end(), first.begin(), first.end());
    payload.insert(payload.end(), second.begin(), second.end());
    Bytes reply = replyV2(payload);

    corelib::ReputationReplyReader reader;
    int extra = 0;
    ASSERT_EQ(corelib::replyReaderParse(reader, reply.data(), reply.size(), extra), 0);
    ASSERT_EQ(corelib::replyReaderFirst(reader), 0);
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(corelib::replyReaderField(reader, 0, data, size), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(data[0], 0xAA);
    ASSERT_EQ(corelib::replyReaderField(reader, 6, data, size), 0);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(data[0], 0x34);
    EXPECT_EQ(corelib::replyReaderField(reader, 2, data, size), 1);
    EXPECT_EQ(corelib::replyReaderField(reader, 9, data, size), -1);  // not a field of this type
    ASSERT_EQ(corelib::replyReaderField(reader, 15, data, size), 0);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(data[0], 0x11);

    ASSERT_EQ(corelib::replyReaderNext(reader), 0);
    ASSERT_EQ(corelib::replyReaderField(reader, 3, data, size), 0);
    EXPECT_EQ(data[0], 0x7C);
    EXPECT_EQ(cloudutils::vexornAgeDays(data[0]), 2555u);
    EXPECT_EQ(cloudutils::vexornReputation(data[0]), 7u);
    ASSERT_EQ(corelib::replyReaderField(reader, 4, data, size), 0);
    EXPECT_EQ(cloudutils::vexornVolume(data[0]), 1000u);
    EXPECT_EQ(corelib::replyReaderNext(reader), 1);

    // A record that announces more bytes than the payload holds is not read beyond it.
    Bytes cut(88, 0);
    put16(cut, 0, 1);
    put16(cut, 2, 27);
    cut.push_back(0x01);
    cut.push_back(200);
    cut.push_back(0xAA);
    reply = replyV2(cut);
    ASSERT_EQ(corelib::replyReaderParse(reader, reply.data(), reply.size(), extra), 0);
    ASSERT_EQ(corelib::replyReaderFirst(reader), 0);
    EXPECT_EQ(corelib::replyReaderField(reader, 0, data, size), -1);
}

TEST(ReplyReader, SignatureNeedsTheSignedPart)
{
    Bytes payload(79, 0);
    put16(payload, 2, 27);
    const Bytes reply = replyV2(payload);
    corelib::ReputationReplyReader reader;
    int extra = 0;
    ASSERT_EQ(corelib::replyReaderParse(reader, reply.data(), reply.size(), extra), 0);
    const auto key = cloudutils::vexornVerificationKey();
    EXPECT_EQ(corelib::replyReaderVerify(reader, key.data()), -1);
}

TEST(VexornDecoding, AgeReputationAndVolumeTables)
{
    const std::uint32_t days[] = {1, 2, 3, 5, 8, 15, 30, 92, 183, 366, 731, 1826, 2555, 2555, 2555, 2555};
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(cloudutils::vexornAgeDays(static_cast<std::uint8_t>(0xF0 | i)), days[i]) << i;
    EXPECT_EQ(cloudutils::vexornReputation(0xA3), 10u);
    EXPECT_EQ(cloudutils::vexornVolume(0x00), 1u);
    EXPECT_EQ(cloudutils::vexornVolume(0x19), 1'000'000'000u);
    EXPECT_EQ(cloudutils::vexornVolume(0x0F), 1'000'000'000'000'000ull);
}

}  // namespace

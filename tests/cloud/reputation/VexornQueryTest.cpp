#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cloud/reputation/VexornQuery.h"
#include "cloud/reputation/VexornSettings.h"
#include "corelib/runtime/Checksums.h"
#include "support/RealTime.h"

namespace
{

struct Sent
{
    std::string host;
    std::uint16_t port = 0;
    std::vector<std::uint8_t> packet;
    std::uint32_t deadline = 0;
};

// A transport that keeps what it is given and fails, so nothing is parsed.
cloudutils::VexornQuery::Transport capture(std::vector<Sent>& sent)
{
    return [&sent](const std::string& host, std::uint16_t port, const std::uint8_t* request, std::size_t size,
                   std::uint8_t*, std::size_t, std::size_t*, std::uint32_t deadline) {
        sent.push_back({host, port, std::vector<std::uint8_t>(request, request + size), deadline});
        return 5000;
    };
}

const std::uint8_t kKey[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

std::uint32_t read32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<std::uint32_t>(p[at + 3]) << 24);
}

class VexornQueryTest : public ::testing::Test
{
protected:
    VexornQueryTest() { cloudutils::vexornResetSettings(); }
    ~VexornQueryTest() override { cloudutils::vexornResetSettings(); }
    std::vector<Sent> sent;
};

TEST_F(VexornQueryTest, Sha1QueryPacketLayout)
{
    cloudutils::VexornQuery query(vqtest::realTime(), capture(sent));
    ASSERT_EQ(query.begin(2, 0x0A0B0C0D, kKey, sizeof kKey), 0);
    ASSERT_EQ(query.prepareQuery(13, 3), 0);
    std::uint8_t digest[20];
    for (int i = 0; i < 3; ++i)
    {
        std::memset(digest, 0x30 + i, sizeof digest);
        EXPECT_TRUE(query.addSha1(digest));
    }
    EXPECT_FALSE(query.addSha1(digest));  // no room for a fourth
    EXPECT_FALSE(query.send());
    EXPECT_EQ(query.lastError(), 5000);
    EXPECT_EQ(query.replyKeyIndex(), cloudutils::VexornQuery::kNoReplyKeyIndex);

    ASSERT_EQ(sent.size(), 1u);
    const auto& p = sent[0].packet;
    ASSERT_EQ(p.size(), 42u + 6u + 60u);
    EXPECT_EQ(p[2] | (p[3] << 8), 42);      // header length
    EXPECT_EQ(p[4], 2);                     // header version
    EXPECT_EQ(read32(p, 6), 20u);           // identity block length
    EXPECT_EQ(p[10], 2);                    // protocol version
    EXPECT_EQ(read32(p, 14), 0x0A0B0C0Du);  // key index
    EXPECT_EQ(p[30], 1);                    // a request
    EXPECT_EQ(read32(p, 34), 66u);          // payload length
    EXPECT_EQ(read32(p, 38), corelib::crc32Update(p.data() + 42, 66, 0));
    EXPECT_EQ(p[0] | (p[1] << 8), corelib::crc16Update(p.data() + 2, 40, 0));
    EXPECT_EQ(p[42] | (p[43] << 8), 3);   // items
    EXPECT_EQ(p[44] | (p[45] << 8), 13);  // request type
    EXPECT_EQ(p[46] | (p[47] << 8), 11);  // expected reply type
    EXPECT_EQ(p[48], 0x30);
    EXPECT_EQ(p[48 + 40], 0x32);
    EXPECT_EQ(sent[0].deadline, 24u);

    // Every header byte is covered by the header checksum.
    for (std::size_t i = 2; i < 42; ++i)
    {
        auto changed = p;
        changed[i] ^= 0x01;
        EXPECT_NE(corelib::crc16Update(changed.data() + 2, 40, 0), p[0] | (p[1] << 8)) << i;
    }
}

TEST_F(VexornQueryTest, ArgumentsThatAreRefused)
{
    cloudutils::VexornQuery query(vqtest::realTime(), capture(sent));
    EXPECT_EQ(query.begin(2, 0, kKey, 19), 7010);
    ASSERT_EQ(query.begin(2, 0, kKey, 20), 0);
    EXPECT_EQ(query.prepareQuery(99, 1), 5000);
    ASSERT_EQ(query.prepareQuery(13, 0), 0);
    EXPECT_FALSE(query.send());  // a hash query without items
    EXPECT_EQ(query.lastError(), 7010);
    ASSERT_EQ(query.prepareQuery(35, 2), 0);
    std::uint8_t digest[32] = {};
    EXPECT_FALSE(query.addSha256(digest, 255, 24));
    EXPECT_TRUE(query.addSha256(digest, 255, 32));
    EXPECT_FALSE(query.addSha1(digest));  // not a SHA-1 query
    EXPECT_TRUE(sent.empty());

    // A ping needs no items.
    ASSERT_EQ(query.prepareQuery(11, 0), 0);
    EXPECT_FALSE(query.send());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].packet.size(), 48u);
}

TEST_F(VexornQueryTest, HostAndPortChoice)
{
    const std::uint8_t digest[32] = {};
    auto sendKind = [&](int kind) {
        cloudutils::VexornQuery query(vqtest::realTime(), capture(sent));
        query.begin(2, 0, kKey, 20);
        query.prepareQuery(kind, 1);
        if (kind == 13)
            query.addSha1(digest);
        else
            query.addSha256(digest, 255, 32);
        query.send();
        return std::make_pair(sent.back().host, sent.back().port);
    };
    // SHA-256 queries go to the second domain of the built-in host.
    EXPECT_EQ(sendKind(13), std::make_pair(std::string("query.repun1.example"), std::uint16_t(80)));
    EXPECT_EQ(sendKind(35), std::make_pair(std::string("query.repun2.example"), std::uint16_t(80)));
    cloudutils::vexornSetSslEnabled(true);
    EXPECT_EQ(sendKind(13).second, 443);
    cloudutils::vexornSetDefaultServer("rep.elsewhere.test", 8443);
    EXPECT_EQ(sendKind(35), std::make_pair(std::string("rep.elsewhere.test"), std::uint16_t(8443)));
    cloudutils::vexornSetCustomServerName(std::string(300, 'h'));
    EXPECT_EQ(sendKind(35).first, std::string(255, 'h'));
}

}  // namespace

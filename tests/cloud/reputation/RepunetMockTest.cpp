#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cloud/reputation/CloudDataFunctions.h"
#include "cloud/reputation/CloudUtils.h"
#include "cloud/reputation/RepunetMock.h"
#include "common/config/ConfigurationManager.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

using cloudutils::CloudData;

const std::string kSha1 = "00112233445566778899AABBCCDDEEFF00112233";
const std::string kSha256 = "A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBFC0";

CloudData mockRecord(std::uint32_t age, std::uint32_t reputation, std::uint32_t status, std::uint64_t volume)
{
    CloudData data;
    data.age = age;
    data.reputation = reputation;
    data.status = status;
    data.volume = volume;
    return data;
}

class RepunetMockTest : public ::testing::Test
{
protected:
    std::unique_ptr<utils::ConfigurationManager> configure(const std::string& section)
    {
        const auto ini = dir / "VqServer.ini";
        std::ofstream(ini) << "[MockRepunet]\n" << section;
        return std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    }

    CloudData lookup(cloudutils::ICloudUtils& mock, const utils::UniqueModuleIdentifier& id)
    {
        std::optional<CloudData> data;
        EXPECT_EQ(mock.getModuleCloudData(id, data), 0);
        return data.value_or(CloudData{});
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
};

TEST_F(RepunetMockTest, MalformedEntriesStopTheConstruction)
{
    struct Case
    {
        std::string entry;
        std::string message;
    };
    const std::string format = "Invalid parameter in MockRepunet section. Expected format: <hash> || '*' = <age>, "
                               "<reputation>, <status>, <volume>";
    const std::vector<Case> cases = {
        {kSha1 + " = 1,2,3\n", format},
        {kSha1 + " = 1,2,3,4,5\n", format},
        {kSha1 + " = 1,,3,4\n", "invalid stoi argument"},
        {kSha1 + " = 1,2,3,99999999999\n", "stoi argument out of range"},
        {kSha1.substr(1) + " = 1,2,3,4\n", "Hash size incorrect (39) in RepunetMock section. Expected size : 40"},
        {"g" + kSha1.substr(1) + " = 1,2,3,4\n", "Hash byte incorrect. Its value: 'g'"},
    };
    for (const auto& c : cases)
    {
        auto configuration = configure(c.entry);
        try
        {
            cloudutils::RepunetMock mock(*configuration);
            ADD_FAILURE() << "accepted " << c.entry;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), c.message) << c.entry;
        }
    }
}

TEST_F(RepunetMockTest, TableWildcardAndDefault)
{
    const auto known = utils::UniqueModuleIdentifier::fromHexString(kSha1);
    const auto unknown = utils::UniqueModuleIdentifier::fromHexString(kSha256);
    {
        auto configuration = configure("");
        cloudutils::RepunetMock mock(*configuration);
        EXPECT_EQ(lookup(mock, known), cloudutils::defaultCloudData());
        EXPECT_EQ(mock.checkConnection(), 0);
        EXPECT_EQ(mock.getQueriedHashesCount(), 0);
    }
    // Numbers are read with blanks and trailing characters around them.
    auto configuration = configure(kSha1 + " = 30, 12, 0, 1000\n" + "* = 1, 2, 3, 4x\n");
    cloudutils::RepunetMock mock(*configuration);
    EXPECT_EQ(mock.size(), 1u);
    EXPECT_EQ(lookup(mock, known), mockRecord(30, 12, 0, 1000));
    EXPECT_EQ(lookup(mock, unknown), mockRecord(1, 2, 3, 4));  // a SHA-256 alone: the wildcard
}

TEST_F(RepunetMockTest, ADigestPairIsLearnedFromTheFirstLookupWithBoth)
{
    auto configuration = configure(kSha1 + " = 30,12,0,1000\n");
    auto mock = cloudutils::createCloudUtils(true, *configuration, log, vqtest::realTime());
    const auto sha1 = utils::UniqueModuleIdentifier::fromHexString(kSha1);
    const auto sha256 = utils::UniqueModuleIdentifier::fromHexString(kSha256);
    const utils::UniqueModuleIdentifier both(sha1.sha1, sha256.sha256);

    EXPECT_EQ(lookup(*mock, sha256), cloudutils::defaultCloudData());
    EXPECT_EQ(lookup(*mock, both), mockRecord(30, 12, 0, 1000));
    EXPECT_EQ(lookup(*mock, sha256), mockRecord(30, 12, 0, 1000));
    EXPECT_EQ(lookup(*mock, sha1), mockRecord(30, 12, 0, 1000));

    // A batch keeps what the map already holds and answers the rest.
    cloudutils::CloudDataMap results;
    results.emplace(sha1, mockRecord(9, 9, 9, 9));
    const utils::UniqueModuleIdentifier batch[] = {sha1, sha256};
    EXPECT_EQ(mock->getCloudData(batch, results), 0);
    EXPECT_EQ(results.at(sha1), mockRecord(9, 9, 9, 9));
    EXPECT_EQ(results.at(sha256), mockRecord(30, 12, 0, 1000));
}

TEST_F(RepunetMockTest, LookupsFromManyThreadsMergeSafely)
{
    std::string section;
    std::vector<utils::UniqueModuleIdentifier> modules;
    for (int i = 0; i < 64; ++i)
    {
        char sha1[41], sha256[65];
        std::snprintf(sha1, sizeof sha1, "%040x", i + 1);
        std::snprintf(sha256, sizeof sha256, "%064x", i + 1000);
        section += std::string(sha1) + " = " + std::to_string(i) + ",1,2,3\n";
        modules.emplace_back(utils::UniqueModuleIdentifier::fromHexString(sha1).sha1,
                             utils::UniqueModuleIdentifier::fromHexString(sha256).sha256);
    }
    auto configuration = configure(section);
    cloudutils::RepunetMock mock(*configuration);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = 0; i < modules.size(); ++i)
                {
                    cloudutils::CloudDataMap results;
                    mock.getCloudData(std::span<const utils::UniqueModuleIdentifier>(&modules[i], 1), results);
                    if (results.at(modules[i]) != mockRecord(static_cast<std::uint32_t>(i), 1, 2, 3))
                        ++wrong;
                }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(mock.size(), 64u);
}

}  // namespace

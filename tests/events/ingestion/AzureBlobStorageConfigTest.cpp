/*
 * Checks how the settings of a blob storage are read from an INI section, with the account key
 * taken from a credential store, a private file or the section itself. The tests write small
 * configurations through the fixture's read(), then look at the returned optional and at what was
 * reported. The reporter is emptied at each read, so its messages belong to the latest one.
 */
#include "events/ingestion/AzureBlobStorageConfig.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "IngestionTestSupport.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace azure_config_test
{

constexpr const char* kNameMissing = "Incomplete data for Azure blob storage: \"accountName\" is missing";
constexpr const char* kKeyMissing = "Incomplete data for Azure blob storage: \"accountKey\" is missing";

class AzureBlobStorageConfigTest : public ::testing::Test
{
protected:
    // The running number gives each call its own path, config1, config2 and so on, so no read
    // meets an earlier one's file. The section written and the name asked for are separate
    // arguments, which lets a test ask for a section that isn't there.
    std::optional<events::AzureBlobStorageConfig> read(const std::string& section, const std::string& body,
                                                       const char* name = "AzureBlobCloud")
    {
        reporter.clear();
        ingestiontest::TestConfiguration configuration(dir.path() / ("config" + std::to_string(++m_count)),
                                                       "[" + section + "]\n" + body, reporter);
        return events::readAzureBlobStorageConfig(*configuration.manager, reporter, name, &store);
    }

    std::vector<std::pair<int, std::string>> critical() const
    {
        std::vector<std::pair<int, std::string>> lines;
        for (const auto& line : reporter.lines())
            if (line.first == Critical)
                lines.push_back(line);
        return lines;
    }

    vqtest::TempDir dir{"vq-azure-config"};
    vqtest::RecordingReporter reporter;
    utils::RegistryCredentialsStore store{dir.path()};

private:
    int m_count = 0;
};

TEST_F(AzureBlobStorageConfigTest, CompletenessDecidesAndOnlyMissingNameOrKeyIsReported)
{
    struct Case
    {
        std::string body;
        bool present;
        std::vector<std::string> messages;
    };
    // A section with none of name, key and container is silently no storage. Once one of them is
    // set, a missing name or key is reported, while a missing container still means no config but
    // gives no message of its own: name and key alone leave the list empty. An entry that is
    // present but empty counts as given, so three empty values yield a config.
    const Case cases[] = {
        {"", false, {}},
        {"blobEndpoint=127.0.0.1:1/x\n", false, {}},
        {"accountName=a\naccountKey=k\n", false, {}},
        {"accountKey=k\n", false, {kNameMissing}},
        {"containerName=c\n", false, {kNameMissing, kKeyMissing}},
        {"accountName=a\ncontainerName=c\n", false, {kKeyMissing}},
        {"accountName=\naccountKey=\ncontainerName=\n", true, {}},
        {"accountName=a\naccountKey=k\ncontainerName=c\n", true, {}},
    };
    for (const Case& c : cases)
    {
        const auto config = read("AzureBlobCloud", c.body);
        EXPECT_EQ(config.has_value(), c.present) << c.body;
        std::vector<std::string> messages;
        for (const auto& [level, text] : critical())
            messages.push_back(text);
        EXPECT_EQ(messages, c.messages) << c.body;
    }
}

TEST_F(AzureBlobStorageConfigTest, ValuesAndDefaults)
{
    auto config = read("AzureBlobCloud", "accountName=acct\naccountKey=a2V5\ncontainerName=bundles\n");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->accountName, "acct");
    EXPECT_EQ(config->accountKey, "a2V5");
    EXPECT_EQ(config->containerName, "bundles");
    EXPECT_EQ(config->blobEndpoint, "");
    EXPECT_TRUE(config->useHttps);
    EXPECT_EQ(config->maxConcurrency, 16);

    config = read("JsonEventsStorage",
                  "accountName=acct\naccountKey=a2V5\ncontainerName=raw\nblobEndpoint=127.0.0.1:9/acct\n"
                  "useHttps=0\nmaxConcurrency=1\n",
                  "JsonEventsStorage");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->blobEndpoint, "127.0.0.1:9/acct");
    EXPECT_FALSE(config->useHttps);
    EXPECT_EQ(config->maxConcurrency, 1);
    // The default name, AzureBlobCloud, is asked for here while the file holds the other section:
    // a complete section under another name isn't used.
    EXPECT_FALSE(read("JsonEventsStorage", "accountName=a\naccountKey=k\ncontainerName=c\n"));
}

// The key need not sit in the INI file in clear text: the credential store comes first, then a file
// that only the service user can read.
TEST_F(AzureBlobStorageConfigTest, TheKeyComesFromTheStoreOrAPrivateFile)
{
    // Store and section both hold a key here, and the expected value is the store's. It is removed
    // before the key file is tried, because the store comes first.
    ASSERT_TRUE(store.write(utils::CredentialKind::AzureBlobCloudKey, std::nullopt, std::string("c3RvcmVk"),
                            utils::ConfigurationManager::Role::Server));
    auto config = read("AzureBlobCloud", "accountName=a\ncontainerName=c\naccountKey=Y2xlYXI=\n");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->accountKey, "c3RvcmVk");
    ASSERT_TRUE(store.remove(utils::CredentialKind::AzureBlobCloudKey, utils::ConfigurationManager::Role::Server));

    const auto keyFile = dir.path() / "account.key";
    // The newline at the end isn't part of the key that is expected back.
    std::ofstream(keyFile) << "ZmlsZQ==\n";
    ::chmod(keyFile.c_str(), 0600);
    config = read("AzureBlobCloud", "accountName=a\ncontainerName=c\naccountKeyFile=" + keyFile.string() + "\n");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->accountKey, "ZmlsZQ==");
    EXPECT_FALSE(reporter.contains("ZmlsZQ=="));

    ::chmod(keyFile.c_str(), 0644);
    // With the file refused, the key counts as missing although accountKeyFile is set, which gives
    // the second message below.
    config = read("AzureBlobCloud", "accountName=a\ncontainerName=c\naccountKeyFile=" + keyFile.string() + "\n");
    EXPECT_FALSE(config) << "a key file others can read is not used";
    EXPECT_TRUE(reporter.contains("readable by the service user only"));
    EXPECT_TRUE(reporter.contains(kKeyMissing));
}

}  // namespace azure_config_test

/*
 * Reads the gRPC settings of the console connector from ini files and checks the result: a channel
 * address with its credentials and limits, or an exception whose text names the missing or
 * malformed item. readSettings writes a section to a temporary server.ini, reads it back and
 * returns either the settings or the error text. The test first goes through a table of small
 * sections, then checks the fields of one full section.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/Base64.h"
#include "common/utils/Base64Url.h"
#include "common/utils/UuidText.h"
#include "console/connector/KorvanOrvelConnectorGrpcError.h"
#include "console/connector/KorvanOrvelGrpcSettings.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

// The two ids are written in different forms, dashed and as bare digits in braces. Cases that are
// about something else append them so that an id is not what fails.
const std::string kIdentities =
    "VqUuid=6f1c2a0e-9b7d-4c3e-8a51-2d4e6f708192\nUuid={0D9E8F7A6B5C4D3E9F21A0B1C2D3E4F5}\n";

struct ReadOutcome
{
    std::optional<console::KorvanOrvelGrpcSettings> settings;
    std::string error;
};

ReadOutcome readSettings(const std::string& section)
{
    vqtest::TempDir folder("vq-grpc-settings");
    const std::filesystem::path ini = folder.path() / "server.ini";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the configuration manager opens the file.
    std::ofstream(ini) << "[TalisoServer]\n" << section;
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration(log, ini, utils::ConfigurationManager::Role::Server);
    ReadOutcome outcome;
    try
    {
        outcome.settings = console::KorvanOrvelGrpcSettings::read(configuration, "https://vq.example.test");
    }
    catch (const std::exception& e)
    {
        // When read() throws, the assignment above has not happened: settings stays empty and the
        // text is the outcome.
        outcome.error = e.what();
    }
    return outcome;
}

TEST(KorvanOrvelGrpcSettingsTest, TheChannelComesFromRawOrBase64TlsItemsAndFailsWithoutThem)
{
    // Mixes the two forms on purpose: root certificates and chain as Base64, the private key as
    // raw text.
    const std::string tls = "GrpcSslRootCertificates=" + utils::encodeBase64("ROOT") +
                            "\nGrpcSslPrivateKeyRaw=KEY\nGrpcSslCertificateChain=" + utils::encodeBase64("CHAIN") +
                            "\n";
    struct Case
    {
        std::string section;
        std::string uri;    // empty: an error is expected
        std::string error;  // the start of its text
    };
    // Without a Port the address is the bare host, with 8443 it is console.test:8443. UseTls=0
    // makes the broken root certificate harmless, but not a service config that is not Base64.
    const Case cases[] = {
        {"Host=console.test\n" + tls + kIdentities, "console.test", ""},
        {"Host=console.test\nPort=8443\n" + tls + kIdentities, "console.test:8443", ""},
        {"Port=8443\n" + tls + kIdentities, "", "Missing Host for TalisoServer"},
        {"Host=\n" + tls + kIdentities, "", "Missing Host for TalisoServer"},
        {"Host=console.test\n" + kIdentities, "", "Missing Ssl Configuration for TalisoServer"},
        // A present Raw form wins even when empty; text that is not Base64 counts as missing.
        {"Host=h\n" + tls + "GrpcSslCertificateChainRaw=\n" + kIdentities, "", "Missing Ssl Configuration for"},
        {"Host=h\nGrpcSslRootCertificates=%%%\nGrpcSslPrivateKeyRaw=K\nGrpcSslCertificateChainRaw=C\n" + kIdentities,
         "", "Missing Ssl Configuration for"},
        {"Host=h\nUseTls=0\nGrpcSslRootCertificates=%%%\n" + kIdentities, "h", ""},
        {"Host=h\nUseTls=0\nGrpcServiceConfigJson=%%%\n" + kIdentities, "", "GrpcServiceConfigJson is not Base64"},
        {"Host=h\nUseTls=0\nVqUuid=\nUuid=0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5\n", "", "Invalid UUID string"},
        {"Host=h\nUseTls=0\nVqUuid=00000000-0000-0000-0000-000000000000\nUuid=0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5\n",
         "", "Missing server uuid: INVALID_ARGUMENT"},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.section);
        const ReadOutcome outcome = readSettings(item.section);
        if (item.uri.empty())
        {
            EXPECT_FALSE(outcome.settings);
            // rfind from position 0 can match at the very start only, so this compares a prefix
            // and leaves the rest of the message free.
            EXPECT_EQ(outcome.error.rfind(item.error, 0), 0u) << outcome.error;
            continue;
        }
        // Ends the test on failure, because the next line dereferences the optional.
        ASSERT_TRUE(outcome.settings) << outcome.error;
        EXPECT_EQ(outcome.settings->channel.targetUri, item.uri);
    }

    const ReadOutcome full = readSettings("Host=h\n" + tls + kIdentities + "GrpcServiceConfigJson=" +
                                          utils::encodeBase64("{\"loadBalancingConfig\":[]}") +
                                          "\nMaxReceiveMessageSize=1000\nTransientFailsThreshold=30s\n");
    ASSERT_TRUE(full.settings) << full.error;
    ASSERT_TRUE(full.settings->channel.credentials);
    EXPECT_EQ(full.settings->channel.credentials->rootCertificates, "ROOT");
    EXPECT_EQ(full.settings->channel.credentials->privateKey, "KEY");
    EXPECT_EQ(full.settings->channel.credentials->certificateChain, "CHAIN");
    EXPECT_EQ(full.settings->channel.serviceConfigJson, "{\"loadBalancingConfig\":[]}");
    EXPECT_EQ(full.settings->channel.maxReceiveMessageSize, 1000);
    // The section sets a receive limit but no send limit, which therefore stays unset.
    EXPECT_FALSE(full.settings->channel.maxSendMessageSize);
    EXPECT_EQ(full.settings->transientErrorThreshold, std::chrono::seconds(30));
    EXPECT_EQ(full.settings->serverUuid, utils::parseUuid("0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5"));
}

}  // namespace

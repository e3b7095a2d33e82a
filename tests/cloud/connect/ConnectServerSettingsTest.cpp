/*
 * Checks how the connect API's listener settings come about, first from a listen URI alone and
 * then from a whole ini file. The URI table covers address, TLS choice and loopback detection,
 * including texts that must be rejected. The file tests write an ini into a temporary directory,
 * load it through the real configuration manager and compare the resulting settings, so defaults,
 * fallbacks and reports of bad values are seen as the server would get them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "cloud/connect/ConnectServerSettings.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

namespace connect = vq::server::connect_integration;

TEST(ConnectServerSettings, ListenUrisGiveTheAddressTlsChoiceAndLoopback)
{
    struct Case
    {
        const char* uri;
        std::optional<std::string> address;
        bool tls;
        bool loopback;
    };
    // A missing port becomes 8677, the host is lowercased, and path, query and fragment are
    // dropped. The schemes https, wss and grpc choose TLS, http and ws plain text. In the rows
    // with nullopt the two flags are mere filler that is never compared.
    const Case cases[] = {
        {"https://127.0.0.1:8677", "127.0.0.1:8677", true, true},
        {"http://0.0.0.0", "0.0.0.0:8677", false, false},
        {"https://[::1]:9443", "[::1]:9443", true, true},
        {"ws://LocalHost:1/path?query#f", "localhost:1", false, true},
        {"grpc://10.1.2.3:5000", "10.1.2.3:5000", true, false},
        {"wss://edr.example:443/", "edr.example:443", true, false},
        {"https://127.0.0.1:8677/a b", std::nullopt, true, true},
        {"https:// 127.0.0.1", std::nullopt, true, true},
        {"127.0.0.1:8677", std::nullopt, true, true},
        {"https://127.0.0.1:70000", std::nullopt, true, true},
        {"https://[::1", std::nullopt, true, true},
        {"https://", std::nullopt, true, true},
    };
    for (const Case& c : cases)
    {
        const std::optional<connect::ListenAddress> parsed = connect::parseListenUri(c.uri);
        // Must be an ASSERT: it guarantees that parsed and c.address are both set or both empty
        // before they are dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.address.has_value()) << c.uri;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->address, *c.address) << c.uri;
        EXPECT_EQ(parsed->useTls, c.tls) << c.uri;
        EXPECT_EQ(parsed->loopback, c.loopback) << c.uri;
    }
}

class ConnectSettingsFile : public ::testing::Test
{
protected:
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the file is loaded. Opening it truncates the file, so a second read() in the same test sees
    // none of the earlier keys.
    connect::ConnectServerSettings read(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                                  utils::ConfigurationManager::Role::Server);
        return connect::readConnectServerSettings(configuration, nullptr, log);
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
};

TEST_F(ConnectSettingsFile, WithoutTheSectionTheWebCertificateServesTlsOnTheLoopbackPort)
{
    const connect::ConnectServerSettings settings = read("[Server]\nCertificateFileForWeb=web.p12\n"
                                                         "CertificatePasswordForWeb=web-pw\n"
                                                         "[ServerKorvanConnectGrpc]\nCertificatePassword=own-pw\n");
    EXPECT_EQ(settings.listenAddress, "127.0.0.1:8677");
    EXPECT_TRUE(settings.useTls);
    EXPECT_TRUE(settings.loopback);
    EXPECT_FALSE(settings.allowPlainTextFromRemoteHosts);
    EXPECT_FALSE(settings.disableJwtAuthentication);
    EXPECT_EQ(settings.clientVerification, connect::ClientVerification::NotRequested);
    ASSERT_TRUE(settings.certificate);
    EXPECT_NE(settings.certificate->path().find(u"web.p12"), std::u16string::npos);
    // The section's own password is passed over because the section names no certificate file:
    // file and password are taken from the same place, so web.p12 is never paired with own-pw.
    EXPECT_EQ(settings.certificatePassword, "web-pw");
}

TEST_F(ConnectSettingsFile, TheSectionsOwnValuesWinAndBadOnesAreReported)
{
    const connect::ConnectServerSettings own =
        read("[Server]\nCertificateFileForWeb=web.p12\nCertificatePasswordForWeb=web-pw\n"
             "[ServerKorvanConnectGrpc]\naddrUri=http://0.0.0.0:9000\nDisableJwtAuthentication=1\n"
             "AllowPlainTextFromRemoteHosts=1\n"
             "clientVerification=VERIFY\nCertificateFile=base64:AAEC\nCertificatePassword=own-pw\n");
    EXPECT_EQ(own.listenAddress, "0.0.0.0:9000");
    EXPECT_FALSE(own.useTls);
    EXPECT_FALSE(own.loopback);
    EXPECT_TRUE(own.allowPlainTextFromRemoteHosts);
    EXPECT_TRUE(own.disableJwtAuthentication);
    EXPECT_EQ(own.clientVerification, connect::ClientVerification::Verify);
    ASSERT_TRUE(own.certificate);
    // The length is given because the data begins with a zero byte; built from the bare literal,
    // the string would be empty.
    EXPECT_EQ(own.certificate->inlineData(), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(own.certificatePassword, "own-pw");

    // Unusable values do not stop the reading. The defaults apply, here loopback with TLS, and the
    // log names each offending key. No certificate is set since this file has no [Server] section
    // to fall back on.
    const connect::ConnectServerSettings bad =
        read("[ServerKorvanConnectGrpc]\naddrUri=not a uri\nclientVerification=strict\n");
    EXPECT_EQ(bad.listenAddress, "127.0.0.1:8677");
    EXPECT_TRUE(bad.useTls);
    EXPECT_EQ(bad.clientVerification, connect::ClientVerification::NotRequested);
    EXPECT_FALSE(bad.certificate);
    EXPECT_TRUE(log.contains("addrUri"));
    EXPECT_TRUE(log.contains("clientVerification"));

    // The verification mode may also be given as a number, not just by name as with VERIFY above.
    EXPECT_EQ(read("[ServerKorvanConnectGrpc]\nclientVerification=2\n").clientVerification,
              connect::ClientVerification::DoNotVerify);
}

}  // namespace

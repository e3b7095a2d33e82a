/*
 * Runs the syslog writer against a local TLS server and checks what arrives, what is logged and
 * what write returns. The fixture creates one CA and its server certificates once, and the tests
 * combine them with different settings to make verification succeed or fail. A server that fails
 * verification gives a position in the batch, whereas an unusable CA text leaves write as an
 * exception. The last test needs no server: it counts security notifications while connection
 * objects are made.
 */
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "SyslogPeer.h"
#include "common/tls/SecurityNotificationHandler.h"
#include "common/utils/UuidText.h"
#include "console/audit/RemoteSyslogConnectionFactory.h"
#include "support/RecordingReporter.h"

using namespace remote_syslog;
using syslogtest::LineServer;

namespace syslogtlstest
{

const boost::uuids::uuid kTlsIdentity = utils::parseUuid("0b6d1f4e-2a55-4c1e-9d2b-7f00aa11bb22");

// The id does not appear in the sent line, so entries with different ids all match kLogoutLine. No
// user UUID is set, which is why that line shows the nil UUID.
audit_log::AuditInfo logout(std::int64_t id)
{
    audit_log::AuditInfo entry;
    entry.action = 2;
    entry.result = 1;
    entry.parameters = {{"User", "alice"}};
    entry.time = std::tm{};
    // Years count from 1900, so 125 is 2025. The month stays 0, which is January, while the day
    // counts from 1 and has to be set.
    entry.time.tm_year = 125;
    entry.time.tm_mday = 1;
    entry.exportToSyslog = true;
    entry.id = id;
    entry.userName = "alice";
    return entry;
}

// Written with Python's standard library from the entry above and the identity.
const std::string kLogoutLine =
    "<14>1 2025-01-01T00:00:00.000Z 0b6d1f4e-2a55-4c1e-9d2b-7f00aa11bb22 SentivarCloud - - - "
    "\xef\xbb\xbfLEEF:2.0|Korvan|Korvan_Sentivar|3.2.6164|Logout|#|"
    "vqcUuid=0b6d1f4e-2a55-4c1e-9d2b-7f00aa11bb22#userUuid=00000000-0000-0000-0000-000000000000#"
    "user=alice#result=Forbidden#params=User-alice\n";

// One CA and two server certificates for all cases.
class RemoteSyslogTls : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The "server" certificate covers both ways the
    // tests address the local machine, and "elsewhere" covers neither.
    static void SetUpTestSuite()
    {
        pki = new syslogtest::TestCertificates();
        pki->makeServer("server", "DNS:localhost,IP:127.0.0.1");
        pki->makeServer("elsewhere", "DNS:other.example,IP:10.9.8.7");
        // This folder gets the CA certificate alone, apart from the server certificates and keys,
        // so that it can serve as the CA folder in the settings.
        std::filesystem::create_directory(pki->dir() / "cadir");
        std::filesystem::copy_file(pki->path("ca.pem"), pki->dir() / "cadir" / "ca.pem");
    }
    static void TearDownTestSuite()
    {
        delete pki;
        pki = nullptr;
    }

    // The name has to be one that SetUpTestSuite passed to makeServer, since the certificate and
    // key paths are built from it.
    static LineServer::Options serverWith(const std::string& name)
    {
        LineServer::Options options;
        options.certificateFile = pki->path(name + ".pem");
        options.keyFile = pki->path(name + ".key");
        return options;
    }

    // Static because the framework makes a new fixture object for each test, while the
    // certificates are shared by the whole suite.
    static syslogtest::TestCertificates* pki;
};

syslogtest::TestCertificates* RemoteSyslogTls::pki = nullptr;

}  // namespace syslogtlstest

using syslogtlstest::kLogoutLine;
using syslogtlstest::kTlsIdentity;
using syslogtlstest::logout;
using syslogtlstest::RemoteSyslogTls;

TEST_F(RemoteSyslogTls, VerifiedServersReceiveTheLines)
{
    struct Case
    {
        const char* name;
        std::string address;
        bool caInSettings;  // else in the CA folder
    };
    // The address literal has to match the certificate's IP entry and the host name its DNS entry,
    // so both kinds of name are covered along with both sources of the CA.
    const Case cases[] = {
        {"CA given in the settings, address literal", "127.0.0.1", true},
        {"CA in the CA folder, host name", "localhost", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineServer server(serverWith("server"));
        vqtest::RecordingReporter log;
        RemoteSyslogSettings settings;
        settings.address = c.address;
        // The port is taken from the running server, so the server has to be constructed before
        // the settings are filled in.
        settings.port = server.port();
        settings.useSecureConnection = true;
        if (c.caInSettings)
            settings.certificateAuthority = pki->read("ca.pem");
        else
            settings.caStorePath = (pki->dir() / "cadir").string();
        auto writer = createRemoteSyslogWriter(log, kTlsIdentity, makeConnectionFactory(log, settings));

        // An empty result means that no entry failed; otherwise write returns a position.
        EXPECT_EQ(writer->write({logout(1), logout(2)}), std::nullopt);

        const auto connections = server.endedConnections(1);
        ASSERT_EQ(connections.size(), 1u);
        EXPECT_FALSE(connections[0].handshakeFailed);
        EXPECT_EQ(connections[0].lines, (std::vector<std::string>{kLogoutLine, kLogoutLine}));
        EXPECT_FALSE(log.contains("Failed exporting"));
    }
}

TEST_F(RemoteSyslogTls, UnverifiedServersFailAtTheFirstEntry)
{
    struct Case
    {
        const char* name;
        std::string certificate;
        bool trustCa;
        std::string logged;
    };
    const Case cases[] = {
        {"certificate names another host", "elsewhere", true,
         "Provided hostname \"127.0.0.1\" does not match any of Alternative Names"},
        {"issuer not trusted", "server", false, "Preverification of certificate for \"127.0.0.1\" with Subject Name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineServer server(serverWith(c.certificate));
        vqtest::RecordingReporter log;
        RemoteSyslogSettings settings;
        settings.address = "127.0.0.1";
        settings.port = server.port();
        settings.useSecureConnection = true;
        if (c.trustCa)
            settings.certificateAuthority = pki->read("ca.pem");
        auto writer = createRemoteSyslogWriter(log, kTlsIdentity, makeConnectionFactory(log, settings));

        // The result is the id before the entry that failed: 20 - 1 = 19. Entry 21 is not sent
        // either.
        EXPECT_EQ(writer->write({logout(20), logout(21)}), 19);

        const auto connections = server.endedConnections(1);
        ASSERT_EQ(connections.size(), 1u);
        EXPECT_TRUE(connections[0].handshakeFailed);
        // Verification comes before any data, so not even the first line may reach a server that
        // fails it.
        EXPECT_TRUE(connections[0].lines.empty());
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(log.contains("RemoteSyslogWriter: Failed exporting audit log entry.. "
                                 "Failure on connection to remote syslog server.: "));
    }
}

TEST_F(RemoteSyslogTls, DamagedCertificateAuthorityLeavesWriteWithoutContactingTheServer)
{
    const std::string pem = pki->read("ca.pem");
    // Overwrites characters 40 to 43 and carries on at 44, so the length stays the same. The usual
    // first PEM line takes 28 characters with its line break, so the damage falls in the Base64
    // body, where '!' is not allowed.
    const std::string damaged = pem.substr(0, 40) + "!!!!" + pem.substr(44);
    for (const std::string& authority : {std::string("no certificate here"), damaged})
    {
        LineServer server(serverWith("server"));
        vqtest::RecordingReporter log;
        RemoteSyslogSettings settings;
        settings.address = "127.0.0.1";
        settings.port = server.port();
        settings.useSecureConnection = true;
        settings.certificateAuthority = authority;
        auto writer = createRemoteSyslogWriter(log, kTlsIdentity, makeConnectionFactory(log, settings));

        try
        {
            writer->write({logout(5)});
            ADD_FAILURE() << "no exception";
        }
        catch (const std::system_error& e)
        {
            // A search that may only start at position 0 finds the prefix there or not at all, so
            // this tests how the text begins.
            EXPECT_EQ(std::string(e.what()).rfind("add_certificate_authority", 0), 0u) << e.what();
        }
        // The error comes up before any connection is made, and it is not logged as a failed
        // export.
        EXPECT_EQ(server.acceptedCount(), 0u);
        EXPECT_FALSE(log.contains("Failed exporting"));
    }
}

namespace syslogtlstest
{

// Counts the notice about the security level and ignores the one about SHA-1 signatures.
struct CountingNotifications : cert::SecurityNotificationHandler
{
    void onDefaultSecurityLevelUsed() override { ++weakened; }
    void onSha1SignatureAlgorithmUsed(const std::string&) override {}
    int weakened = 0;
};

}  // namespace syslogtlstest

// Level 0 is applied only when configured, and then announced; without the setting the context keeps
// OpenSSL's default level.
TEST(RemoteSyslogTlsContext, SecurityLevelZeroOnlyWhenConfigured)
{
    syslogtlstest::CountingNotifications notifications;
    cert::setSecurityNotificationHandler(&notifications);
    vqtest::RecordingReporter log;
    RemoteSyslogSettings settings;
    settings.address = "127.0.0.1";
    settings.port = 6514;
    settings.useSecureConnection = true;

    const auto factory = makeConnectionFactory(log, settings);
    // Calling the factory is enough for this test; the connection object is dropped at once and no
    // server is started.
    factory();
    EXPECT_EQ(notifications.weakened, 0);

    settings.openSslSecurityLevel = 0;
    const auto weakened = makeConnectionFactory(log, settings);
    weakened();
    weakened();
    // Two calls give two notices, so the announcement belongs to each call and not to the factory.
    EXPECT_EQ(notifications.weakened, 2);
    // The handler is a local object, so it has to be unregistered before it goes out of scope. The
    // checks above are EXPECTs, which do not return early and skip this line.
    cert::setSecurityNotificationHandler(nullptr);
}

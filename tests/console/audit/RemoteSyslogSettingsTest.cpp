/*
 * Checks how the remote syslog settings and the server identity are read from INI text, and that a
 * writer is set up only when both can be had. Each case writes its text into a temporary folder,
 * builds a ConfigurationManager over it and compares what the readers return with an expectation
 * from a table. The Base64 samples come from the openssl command line, so the decoder is checked
 * against an encoder that shares no code with it. Running the tests therefore needs a POSIX shell
 * that finds openssl.
 */
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/utils/Base64Url.h"
#include "common/utils/UuidText.h"
#include "console/audit/RemoteSyslogSettings.h"
#include "console/audit/RemoteSyslogSetup.h"
#include "support/RecordingReporter.h"

using remote_syslog::RemoteSyslogSettings;

namespace syslogsettingstest
{

// Holds what a manager is built over. The manager gets the addresses of environment and locations,
// so keep this object alive for as long as the manager is used.
struct Configuration
{
    configtest::TempDir dir;
    configtest::FakeEnvironment environment;
    // Members are initialised in the order of their declaration, and this one reads dir, so dir
    // has to stay above it.
    configtest::FakeLocations locations{dir.path().string(), (dir / "VqServer").string()};

    // Both files are written before the manager is constructed, so they exist whenever it reads
    // them. The policy file is empty and adds no value of its own.
    std::unique_ptr<utils::ConfigurationManager> make(const std::string& ini)
    {
        configtest::writeFile(dir / "VqServer.ini", ini);
        configtest::writeFile(dir / "policy.ini", "");
        return std::make_unique<utils::ConfigurationManager>(
            DummyIReporting::instance(), dir / "VqServer.ini", utils::ConfigurationManager::Role::Server,
            std::make_unique<utils::IniFileConfigurationUnit>(DummyIReporting::instance(), dir / "policy.ini",
                                                              utils::ConfigurationUnit::Kind::Policy),
            std::nullopt, &environment, &locations);
    }
};

// Base64 from the openssl command line, without line breaks.
std::string opensslBase64(const std::string& bytes, const configtest::TempDir& dir)
{
    // The bytes travel through a file, so the line breaks in them need no shell quoting.
    configtest::writeFile(dir / "plain.bin", bytes);
    // The option -A keeps the output on one line; a line break inside it would cut the INI value
    // short.
    const std::string command = "openssl base64 -A -in '" + (dir / "plain.bin").string() + "'";
    std::string output;
    // If the pipe can't be opened, the result stays empty, which the caller has to check for.
    if (std::FILE* pipe = ::popen(command.c_str(), "r"))
    {
        std::array<char, 4096> buffer;
        std::size_t n;
        // A read may fill only part of the buffer, so exactly n bytes are appended; the loop ends
        // when a read gives none.
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), n);
        // The exit status is checked as well, because a failed command can still leave partial
        // output.
        EXPECT_EQ(::pclose(pipe), 0);
    }
    return output;
}

// Only the fields named here take part, so a field added to the settings goes unchecked until it
// is compared here too.
bool sameSettings(const RemoteSyslogSettings& a, const RemoteSyslogSettings& b)
{
    return a.address == b.address && a.port == b.port && a.useSecureConnection == b.useSecureConnection &&
           a.caStorePath == b.caStorePath && a.certificateAuthority == b.certificateAuthority &&
           a.openSslSecurityLevel == b.openSslSecurityLevel;
}

}  // namespace syslogsettingstest

using syslogsettingstest::Configuration;

TEST(RemoteSyslogSettings, ReadFromTheServerSection)
{
    // PEM-like text whose Base64 form ends in padding, so the unpadded form differs.
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    configtest::TempDir scratch;
    // The sample has 59 bytes, which is 19 groups of three and two left over, so its Base64 form
    // has 80 characters and ends in one '='.
    const std::string encoded = syslogsettingstest::opensslBase64(pem, scratch);
    ASSERT_FALSE(encoded.empty());
    std::string unpadded = encoded;
    while (!unpadded.empty() && unpadded.back() == '=')
        unpadded.pop_back();
    ASSERT_NE(unpadded, encoded) << "the sample should need padding";

    struct Case
    {
        const char* name;
        std::string ini;
        std::optional<RemoteSyslogSettings> expected;  // caStorePath relative to the INI folder
    };
    // The first six cases expect nothing: address and port are both required, and 65536 is one
    // more than a 16-bit port can hold. The last one shows that an empty CA folder counts as none
    // and that the connection is not secure unless the INI text says so.
    const Case cases[] = {
        {"nothing set", "", std::nullopt},
        {"address without port", "[Server]\nRemoteSyslogServerAddress=syslog.local\n", std::nullopt},
        {"port without address", "[Server]\nRemoteSyslogServerDataPort=514\n", std::nullopt},
        {"empty address", "[Server]\nRemoteSyslogServerAddress=\nRemoteSyslogServerDataPort=514\n", std::nullopt},
        {"port not a number", "[Server]\nRemoteSyslogServerAddress=syslog.local\nRemoteSyslogServerDataPort=five\n",
         std::nullopt},
        {"port out of range", "[Server]\nRemoteSyslogServerAddress=syslog.local\nRemoteSyslogServerDataPort=65536\n",
         std::nullopt},
        {"plain TCP", "[Server]\nRemoteSyslogServerAddress=syslog.local\nRemoteSyslogServerDataPort=514\n",
         RemoteSyslogSettings{"syslog.local", 514, false, std::nullopt, "", std::nullopt}},
        {"TLS with everything",
         "[Server]\nRemoteSyslogServerAddress=10.0.0.5\nRemoteSyslogServerDataPort=6514\n"
         "RemoteSyslogServerUseSecureConnection=true\nRemoteSyslogServerCaStorePath=syslog-ca\n"
         "RemoteSyslogServerCertificateAuthority=" +
             encoded + "\n[Common]\nOpenSslSecurityLevel=Level2\n",
         RemoteSyslogSettings{"10.0.0.5", 6514, true, std::string("syslog-ca"), pem, 2}},
        {"unpadded authority, empty CA folder",
         "[Server]\nRemoteSyslogServerAddress=10.0.0.5\nRemoteSyslogServerDataPort=6514\n"
         "RemoteSyslogServerCaStorePath=\nRemoteSyslogServerCertificateAuthority=" +
             unpadded + "\n",
         RemoteSyslogSettings{"10.0.0.5", 6514, false, std::nullopt, pem, std::nullopt}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Configuration configuration;
        const auto manager = configuration.make(c.ini);
        const std::optional<RemoteSyslogSettings> read = remote_syslog::readRemoteSyslogSettings(*manager);
        // This has to be an ASSERT: once both sides agree, the check below covers the empty case
        // for both, and the dereferences after it are valid.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (!read)
            continue;
        // The temporary folder is known only at run time, so a copy of the expectation gets the
        // full path. "syslog-ca" in the INI text must come back as that name inside the INI
        // folder.
        RemoteSyslogSettings expected = *c.expected;
        if (expected.caStorePath)
            expected.caStorePath = (configuration.dir / *expected.caStorePath).string();
        EXPECT_TRUE(syslogsettingstest::sameSettings(*read, expected))
            << read->address << " " << read->port << " " << read->caStorePath.value_or("(none)") << " "
            << read->certificateAuthority.size() << " " << read->openSslSecurityLevel.value_or(-1);
    }
}

TEST(RemoteSyslogSettings, AuthorityThatIsNotBase64IsRefused)
{
    // Each text breaks Base64 in its own way: a character outside the alphabet, a blank in the
    // middle, a fifth character whose 6 bits are too few for a byte, and a '=' before the end.
    for (const char* text : {"not*base64", "QUJD REVG", "QUJDR", "QU=JD"})
    {
        SCOPED_TRACE(text);
        Configuration configuration;
        // Address and port are filled in so that the result can't simply be empty for lack of
        // them.
        const auto manager = configuration.make(std::string("[Server]\nRemoteSyslogServerAddress=a\n"
                                                            "RemoteSyslogServerDataPort=1\n"
                                                            "RemoteSyslogServerCertificateAuthority=") +
                                                text + "\n");
        EXPECT_THROW(remote_syslog::readRemoteSyslogSettings(*manager), base64::decode_error);
    }
}

TEST(RemoteSyslogSettings, ServerIdentity)
{
    const auto uuid = utils::parseUuid("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    struct Case
    {
        const char* name;
        std::string ini;
        std::optional<boost::uuids::uuid> expected;
    };
    // The console identity goes before the database id. If it is there but malformed, the result
    // is empty even though DatabaseId holds a valid UUID, so there is no falling back. The nil
    // UUID counts as no identity.
    const Case cases[] = {
        {"nothing set", "", std::nullopt},
        {"console identity in braces, upper case",
         "[TalisoServer]\nVqUuid={3F2504E0-4F89-11D3-9A0C-0305E82C3301}\n[Server]\nDatabaseId=x\n", uuid},
        {"database id", "[Server]\nDatabaseId=3f2504e0-4f89-11d3-9a0c-0305e82c3301\n", uuid},
        {"digits without dashes", "[Server]\nDatabaseId=3f2504e04f8911d39a0c0305e82c3301\n", uuid},
        {"console identity not a UUID",
         "[TalisoServer]\nVqUuid=server-1\n[Server]\n"
         "DatabaseId=3f2504e0-4f89-11d3-9a0c-0305e82c3301\n",
         std::nullopt},
        {"nil", "[Server]\nDatabaseId=00000000-0000-0000-0000-000000000000\n", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Configuration configuration;
        EXPECT_EQ(remote_syslog::readSyslogServerIdentity(*configuration.make(c.ini)), c.expected);
    }
}

TEST(RemoteSyslogSetup, WriterOnlyWithSettingsAndIdentity)
{
    // The text ends inside the [Server] section, so the server lines can be appended directly; the
    // case without an identity has to supply the section header itself.
    const std::string identity = "[Server]\nDatabaseId=3f2504e0-4f89-11d3-9a0c-0305e82c3301\n";
    const std::string server = "RemoteSyslogServerAddress=syslog.local\nRemoteSyslogServerDataPort=514\n";
    struct Case
    {
        const char* name;
        std::string ini;
        std::string logged;
    };
    const Case cases[] = {
        {"settings and identity", identity + server,
         "RemoteSyslogWriter: Syslog will be written to remote server. Host syslog.local, port 514"},
        {"no identity", "[Server]\n" + server,
         "RemoteSyslogWriter: No valid configuration provided, syslog will not be exported."},
        {"no port", identity + "RemoteSyslogServerAddress=syslog.local\n",
         "RemoteSyslogWriter: No valid configuration provided, syslog will not be exported."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Configuration configuration;
        vqtest::RecordingReporter log;
        // The manager is a temporary that is gone after this statement, while the writer lives on.
        // The reporter is declared first and so outlives the writer.
        const auto writer = remote_syslog::setUpRemoteSyslogWriter(log, *configuration.make(c.ini));
        // The expected log text also decides whether a writer is expected, so the two can't
        // contradict each other in the table.
        EXPECT_EQ(writer != nullptr, c.logged.find("will be written") != std::string::npos);
        EXPECT_EQ(log.lines(), (std::vector<std::pair<int, std::string>>{{Info, c.logged}}));
    }
}

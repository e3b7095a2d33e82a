/*
 * Checks which address the server gives for itself and where it looks for its certificate store.
 * buildServerBaseUrl takes the client's Host header if it names a host the server answers to, and
 * otherwise falls back to the configured address. Each test writes a real configuration file into
 * a temporary directory and loads it through the fixture, so reading the settings is tested along
 * with their use.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/system/ComputerName.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/api/ServerBaseUrl.h"
#include "web/api/ServerPaths.h"

namespace api_server_base_url_test
{

using Headers = std::vector<std::pair<std::string, std::string>>;

class ApiServerBaseUrlTest : public ::testing::Test
{
protected:
    // Replaces the manager, so a reference from an earlier call is no longer valid; finish with
    // one configuration before asking for the next.
    utils::ConfigurationManager& configure(const std::string& serverSection)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the manager reads it. Opening it truncates the file, and no earlier setting
        // survives.
        std::ofstream(m_dir / "VqServer.ini") << "[Server]\n" << serverSection;
        m_configuration = std::make_unique<utils::ConfigurationManager>(m_log, m_dir / "VqServer.ini",
                                                                        utils::ConfigurationManager::Role::Server);
        return *m_configuration;
    }

    vqtest::TempDir m_dir{"vq-apibaseurl"};
    vqtest::RecordingReporter m_log{0};
    // Declared last and so destroyed first, while the log and the directory it was built with
    // still exist.
    std::unique_ptr<utils::ConfigurationManager> m_configuration;
};

TEST_F(ApiServerBaseUrlTest, TheClientsHostIsUsedWhenTheServerAnswersToIt)
{
    auto& configuration = configure("PublicHostname=edr.example.org\nPublicHostAliases=edr, console.example.org\n");
    struct Case
    {
        Headers headers;
        std::string url;
    };
    // An accepted host is repeated exactly as the client wrote it, with its capitals, final dot
    // and port. The whole value must match: a known name followed by other text is refused, as are
    // an empty port and one above 65535. The name localhost is accepted without being configured.
    const std::vector<Case> cases{
        {{{"HOST", "edr.example.org:8443"}}, "https://edr.example.org:8443"},  // any case of the name; port kept
        {{{"host", "EDR.Example.Org"}}, "https://EDR.Example.Org"},
        {{{"Host", "edr.example.org."}}, "https://edr.example.org."},
        {{{"Host", "edr:443"}}, "https://edr:443"},
        {{{"Host", "console.example.org"}}, "https://console.example.org"},
        {{{"Host", "localhost:4443"}}, "https://localhost:4443"},
        {{{"Accept", "*/*"}, {"Host", "edr"}, {"host", "console.example.org"}}, "https://edr"},  // the first wins
        // Anything else falls back to the configured address.
        {{{"Host", "evil.example.com"}}, "https://edr.example.org:7443"},
        {{{"Host", "edr.example.org.evil.example.com"}}, "https://edr.example.org:7443"},
        {{{"Host", "edr.example.org@evil.example.com"}}, "https://edr.example.org:7443"},
        {{{"Host", "edr.example.org/evil"}}, "https://edr.example.org:7443"},
        {{{"Host", "edr.example.org\r\nSet-Cookie: a=b"}}, "https://edr.example.org:7443"},
        {{{"Host", "edr.example.org\n"}}, "https://edr.example.org:7443"},
        {{{"Host", "edr.example.org:"}}, "https://edr.example.org:7443"},
        {{{"Host", "edr.example.org:99999"}}, "https://edr.example.org:7443"},
        {{{"Host", "edr.example.org:1:2"}}, "https://edr.example.org:7443"},
        {{{"Host", "edr.example.org 8443"}}, "https://edr.example.org:7443"},
        {{{"Host", ""}}, "https://edr.example.org:7443"},
        {{{"Host", "[::1]:8443"}}, "https://edr.example.org:7443"},  // an address the server was not named by
        {{}, "https://edr.example.org:7443"},
    };
    // The port 7443 shows up only in the fallback, so it also tells which way was taken.
    for (const auto& c : cases)
        EXPECT_EQ(api_helper::buildServerBaseUrl(configuration, 7443, c.headers), c.url)
            << (c.headers.empty() ? "" : c.headers.back().second);
}

TEST_F(ApiServerBaseUrlTest, SchemeFollowsTheSettingAndPortTheConfiguredAddress)
{
    auto& plain = configure("PublicHostname=edr.example.org\nPublicHttps=false\n");
    EXPECT_EQ(api_helper::buildServerBaseUrl(plain, 443, {{{"Host", "edr.example.org:8443"}}}),
              "http://edr.example.org:8443");
    // The port is written even when it is 443; only port 0 leaves it out, as shown below.
    EXPECT_EQ(api_helper::buildServerBaseUrl(plain, 443, {}), "http://edr.example.org:443");

    auto& port = configure("PublicHostname=edr.example.org\nPublicPort=9443\n");
    // PublicPort takes precedence over the port passed in.
    EXPECT_EQ(api_helper::buildServerBaseUrl(port, 443, {}), "https://edr.example.org:9443");

    // Nothing configured and no port: this computer's name, without a port.
    auto& defaults = configure("");
    // Worked out in the test, so that the expectation holds on whatever computer runs it.
    const std::string fqdn = utils::getComputerFqdn().value_or("localhost");
    EXPECT_EQ(api_helper::buildServerBaseUrl(defaults, 0, {}), "https://" + fqdn);
    EXPECT_EQ(api_helper::buildServerBaseUrl(defaults, 0, {{{"Host", fqdn + ":8443"}}}), "https://" + fqdn + ":8443");
}

TEST_F(ApiServerBaseUrlTest, CertificateStorePathCountsOnlyWhenSomethingIsThere)
{
    const auto missing = m_dir / "no-such-dir";
    EXPECT_EQ(api_helper::ServerPaths::getCertsCaStorePath(configure("CertsCaStorePath=" + missing.string() + "\n")),
              std::nullopt);

    // A plain file counts as well as a directory; only its existence matters.
    const auto file = m_dir / "ca.pem";
    std::ofstream(file) << "x";
    EXPECT_EQ(api_helper::ServerPaths::getCertsCaStorePath(configure("CertsCaStorePath=" + file.string() + "\n")),
              file);

    // The default lies beside the configuration file.
    EXPECT_EQ(api_helper::ServerPaths::getCertsCaStorePath(configure("")), std::nullopt);
    // The same empty configuration gave nothing before this directory existed, so the path is
    // looked up on disk and not assumed.
    std::filesystem::create_directories(m_dir / "certs" / "ca");
    const auto found = api_helper::ServerPaths::getCertsCaStorePath(configure(""));
    ASSERT_TRUE(found);
    // Asks whether both paths lead to the same directory, since the found one may be spelled
    // differently.
    EXPECT_TRUE(std::filesystem::equivalent(*found, m_dir / "certs" / "ca"));
}

}  // namespace api_server_base_url_test

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/http/ProxySettings.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

// A credential store that answers the proxy pair, or fails.
class FakeCredentials : public utils::CredentialsStore
{
public:
    std::optional<std::pair<std::string, std::string>> pair;
    int reads = 0;

    bool read(utils::CredentialKind kind, std::string& user, std::string& secret, Role) override
    {
        ++reads;
        if (kind != utils::CredentialKind::Proxy || !pair)
            return false;
        user = pair->first;
        secret = pair->second;
        return true;
    }
    bool write(utils::CredentialKind, const std::optional<std::string>&, const std::optional<std::string>&,
               Role) override
    {
        return false;
    }
    bool remove(utils::CredentialKind, Role) override { return false; }
};

class ProxySettingsTest : public ::testing::Test
{
protected:
    http::ProxySettings read(const std::string& proxySection)
    {
        const auto ini = dir / "VqServer.ini";
        std::ofstream(ini) << "[Proxy]\n" << proxySection;
        utils::ConfigurationManager configuration(log, ini, utils::ConfigurationManager::Role::Server);
        return http::readProxySettings(configuration, 1, credentials);
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    FakeCredentials credentials;
};

TEST_F(ProxySettingsTest, DisabledProxyKeepsTheDefaultsWhateverElseIsSet)
{
    for (const char* section : {"Address=proxy.local\nPort=8080\nUser=u\n", "Enabled=false\nAddress=proxy.local\n"})
    {
        const auto proxy = read(section);
        EXPECT_FALSE(proxy.enabled);
        EXPECT_EQ(proxy.address, "");
        EXPECT_EQ(proxy.port, 0);
        EXPECT_EQ(proxy.user, "");
        EXPECT_EQ(proxy.password, "");
        EXPECT_FALSE(proxy.useDirectConnectionIfServerNotAvailable);
    }
    EXPECT_EQ(credentials.reads, 0);
}

TEST_F(ProxySettingsTest, StoredCredentialsComeFirstAndTheConfigurationIsTheFallback)
{
    credentials.pair = std::make_pair("stored", "storedpw");
    auto proxy = read("Enabled=true\nAddress=proxy.local\nUser=cfg\nPassword=cfgpw\n"
                      "UseDirectConnectionIfServerNotAvailable=true\n");
    EXPECT_TRUE(proxy.enabled);
    EXPECT_EQ(proxy.address, "proxy.local");
    EXPECT_EQ(proxy.port, 3128);
    EXPECT_EQ(proxy.user, "stored");
    EXPECT_EQ(proxy.password, "storedpw");
    EXPECT_TRUE(proxy.useDirectConnectionIfServerNotAvailable);

    credentials.pair.reset();
    proxy = read("Enabled=true\nAddress=proxy.local\nPort=8080\nUser=cfg\nPassword=cfgpw\n");
    EXPECT_EQ(proxy.port, 8080);
    EXPECT_EQ(proxy.user, "cfg");
    EXPECT_EQ(proxy.password, "cfgpw");

    // A user without a password is used as it is.
    proxy = read("Enabled=true\nUser=cfg\n");
    EXPECT_TRUE(proxy.enabled);
    EXPECT_EQ(proxy.user, "cfg");
    EXPECT_EQ(proxy.password, "");
    EXPECT_EQ(proxy.address, "");  // not validated here
}

}  // namespace

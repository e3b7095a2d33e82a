#include "common/vocabulary/units/RemediationActions.h"
#include "common/vocabulary/units/RemoteAgentConfigurationNames.h"
#include "common/vocabulary/units/WebhookAddress.h"

#include <gtest/gtest.h>

namespace
{

TEST(UnitConstantsTest, RemediationActionNames)
{
    struct Case
    {
        const char* action;
        std::optional<std::int32_t> kind;
    };
    const Case cases[] = {{"scan", 0},
                          {"isolate", 1},
                          {"shutdown", 2},
                          {"Scan", std::nullopt},
                          {"ISOLATE", std::nullopt},
                          {"killProcess", std::nullopt},
                          {"", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(utils::remediationActionKind(c.action), c.kind) << c.action;
    EXPECT_EQ(utils::remediationActionNotSupportedMessage, "Remediation action not supported.");
}

TEST(UnitConstantsTest, RemoteAgentConfigurationNames)
{
    EXPECT_EQ(utils::remoteClientConfigurationName, u"RemoteClientConfiguration");
    EXPECT_EQ(utils::repunetConnectionSection, u"RepunetConnection");
}

TEST(UnitConstantsTest, WebhookAddressParts)
{
    // Expected values from Python's re.search / re.sub with the same pattern.
    struct Case
    {
        const char* address;
        std::optional<std::array<const char*, 3>> groups;
        const char* hostAndPort;
        const char* middle;
    };
    const Case cases[] = {
        {"host:8443", std::array<const char*, 3>{"host", "", ":8443"}, "host:8443", ""},
        {"host/x:8443", std::array<const char*, 3>{"host", "/x", ":8443"}, "host:8443", "/x"},
        {"https://host:8443/path", std::array<const char*, 3>{"https:", "//host", ":8443"}, "https::8443/path",
         "//host/path"},
        {"example.org/hook?x=1:99/rest", std::array<const char*, 3>{"example.org", "/hook?x=1", ":99"},
         "example.org:99/rest", "/hook?x=1/rest"},
        {"a:1b:2", std::array<const char*, 3>{"a:1b", "", ":2"}, "a:1b:2", ""},
        {"nohostport", std::nullopt, "nohostport", "nohostport"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address);
        const auto parts = utils::matchWebhookAddress(c.address);
        ASSERT_EQ(parts.has_value(), c.groups.has_value());
        if (parts)
        {
            EXPECT_EQ(parts->host, (*c.groups)[0]);
            EXPECT_EQ(parts->middle, (*c.groups)[1]);
            EXPECT_EQ(parts->port, (*c.groups)[2]);
        }
        EXPECT_EQ(utils::webhookHostAndPort(c.address), c.hostAndPort);
        EXPECT_EQ(utils::webhookMiddlePart(c.address), c.middle);
    }
}

}  // namespace

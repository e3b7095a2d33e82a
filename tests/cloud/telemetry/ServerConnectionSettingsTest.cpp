#include <gtest/gtest.h>

#include <string>

#include "cloud/telemetry/ServerConnectionSettings.h"
#include "cloud/telemetry/TqServerConnectionErrCategory.h"

namespace
{

TEST(ServerConnectionSettingsTest, AddressAndCertificatePathAreChecked)
{
    struct Case
    {
        const char* host;
        std::uint16_t port;
        const char16_t* certificates;
        bool requireCertificates;
        int error;
    };
    const Case cases[] = {
        {"telemetry.example.test", 443, u"/etc/vq/ca", true, 0},
        {"telemetry.example.test", 443, u"", false, 0},
        {"telemetry.example.test", 443, u"", true, 11},
        {"telemetry.example.test", 0, u"/etc/vq/ca", true, 10},
        {"", 443, u"/etc/vq/ca", false, 10},
        {"", 0, u"", true, 10},
    };
    for (const auto& c : cases)
    {
        telemetry::ServerConnectionSettings settings;
        settings.host = c.host;
        settings.port = c.port;
        settings.certificatePath = c.certificates;
        const auto error = telemetry::checkServerConnectionSettings(settings, c.requireCertificates);
        EXPECT_EQ(error.value(), c.error) << c.host << ":" << c.port;
        if (c.error != 0)
            EXPECT_EQ(&error.category(), &telemetry::tqServerConnectionErrCategory());
        else
            EXPECT_EQ(error.category(), boost::system::generic_category());
    }

    const auto& category = telemetry::tqServerConnectionErrCategory();
    EXPECT_STREQ(category.name(), "Korvan Sentivar Server Connection");
    EXPECT_EQ(category.message(10), "Empty server address or missing port");
    EXPECT_EQ(category.message(11), "Invalid certificate path");
    EXPECT_EQ(category.message(20), "Invalid http status returned by the server");
    EXPECT_EQ(category.message(21), "Http header is missing Content-Length");
}

}  // namespace

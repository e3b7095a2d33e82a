/*
 * Decides from the configuration whether the server takes cloud changes, and supplies the receiver
 * that stands in when it does not.
 */
#include "web/microservices/ICloudChangeReceiver.h"

#include "common/config/ConfigurationManager.h"

namespace microservice
{

namespace
{

class IdleCloudChangeReceiver final : public ICloudChangeReceiver
{
public:
    web::HttpReply onNotification(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&) override
    {
        return web::HttpReply::stockReply(200);
    }
    bool downloadAndStore() override { return true; }
    void retryUntilDownloaded() override {}
};

}  // namespace

bool takesCloudChanges(const utils::ConfigurationManager& configuration)
{
    // Both settings default to false, so a missing one counts as off: Enabled set to true with
    // Server.EdrDataMigrated absent still gives false.
    return configuration.getBool("NimbraMicroservices", "Enabled", false) &&
           configuration.getBoolAtPath("Server.EdrDataMigrated", false);
}

std::unique_ptr<ICloudChangeReceiver> makeIdleCloudChangeReceiver()
{
    return std::make_unique<IdleCloudChangeReceiver>();
}

}  // namespace microservice

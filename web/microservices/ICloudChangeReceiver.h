#pragma once

#include <memory>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace jwt
{
class Token;
}  // namespace jwt

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace microservice
{

// A receiver of one kind of the cloud's change notifications (the rules and exclusions, the blocked hashes):
// a notification starts a download of what changed.
class ICloudChangeReceiver
{
public:
    virtual ~ICloudChangeReceiver() = default;
    // 200 at once; a caller other than the cloud service account starts nothing.
    virtual web::HttpReply onNotification(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                          const jwt::Token& token) = 0;
    // Downloads what the cloud holds and stores it; true when what was received was stored.
    virtual bool downloadAndStore() = 0;
    // For a download that could not reach the cloud: downloads again in the background until the cloud
    // answers, and stores what it then receives as downloadAndStore does; the server's stop ends it.
    virtual void retryUntilDownloaded() = 0;
};

// Whether the server takes the cloud's changes: NimbraMicroservices.Enabled once Server.EdrDataMigrated.
bool takesCloudChanges(const utils::ConfigurationManager& configuration);

// The receiver of a server that takes no cloud changes: every notification is answered 200 and starts
// nothing, and a download stores nothing and succeeds.
std::unique_ptr<ICloudChangeReceiver> makeIdleCloudChangeReceiver();

}  // namespace microservice

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "db/access/DataAreaSupplier.h"
#include "web/microservices/IBlockedEntitiesHandler.h"
#include "web/microservices/NotificationHandler.h"
#include "web/microservices/TargetBanHashes.h"

namespace da
{
class ICloudBlockedHashesData;
class IModuleInformationData;
}  // namespace da

namespace microservice
{

class BlockedEntitiesHandler final : public ICloudChangeReceiver, public NotificationHandler
{
public:
    // A download stores the hashes through one object of blockedHashes; each hash's module is looked up
    // through an object of modules of its own.
    BlockedEntitiesHandler(IReporting* reporting, da::DataAreaSupplier<da::ICloudBlockedHashesData> blockedHashes,
                           da::DataAreaSupplier<da::IModuleInformationData> modules,
                           microservice_api::IBlockedEntitiesApi* api,
                           microservice_api::IOperationContextFactory* contexts,
                           rules::IRemediationDispatcher* remediations, std::string notificationCaller,
                           utils::ITimeSource& time);
    // The factory's objects; the factory outlives the handler.
    BlockedEntitiesHandler(IReporting* reporting, da::IDataAccessFactory* dataAccess,
                           microservice_api::IBlockedEntitiesApi* api,
                           microservice_api::IOperationContextFactory* contexts,
                           rules::IRemediationDispatcher* remediations, std::string notificationCaller,
                           utils::ITimeSource& time);
    ~BlockedEntitiesHandler() override;

    web::HttpReply onNotification(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                  const jwt::Token& token) override;
    bool downloadAndStore() override;
    void retryUntilDownloaded() override { NotificationHandler::retryUntilDownloaded(); }

private:
    // Keyed by the hash texts as the cloud sent them, letter case significant.
    using HashMap = std::map<std::pair<std::string, std::string>, da::BanHashInfo>;

    void collectTargetActions(const TargetBanHashes& target, HashMap& hashes) const;
    void resolveModuleId(da::BanHashInfo& info) const;

    IReporting* m_reporting;
    da::DataAreaSupplier<da::ICloudBlockedHashesData> m_blockedHashes;
    da::DataAreaSupplier<da::IModuleInformationData> m_modules;
    microservice_api::IBlockedEntitiesApi* m_api;
    microservice_api::IOperationContextFactory* m_contexts;
    rules::IRemediationDispatcher* m_remediations;
    std::string m_notificationCaller;
};

// The four values of a blocked hash in the given format: sha1, sha256, blocked and shouldClean.
std::string
formatBanHashInfo(fmt::format_string<const std::string&, const std::string&, const bool&, const bool&> format,
                  const da::BanHashInfo& info);

}  // namespace microservice

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "web/microservices/IBlockedEntitiesHandler.h"
#include "web/microservices/NotificationHandler.h"
#include "web/microservices/TargetBanHashes.h"

namespace da
{
class IDataAccess;
}  // namespace da

namespace microservice
{

class BlockedEntitiesHandler final : public IBlockedEntitiesHandler, public NotificationHandler
{
public:
    BlockedEntitiesHandler(IReporting* reporting, da::IDataAccessFactory* dataAccess,
                           microservice_api::IBlockedEntitiesApi* api,
                           microservice_api::IOperationContextFactory* contexts,
                           rules::IRemediationDispatcher* remediations, std::string notificationCaller);
    ~BlockedEntitiesHandler() override;

    web::HttpReply onNotification(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                  const jwt::Token& token) override;
    bool downloadAndStore() override;

private:
    // Keyed by the hash texts as the cloud sent them, letter case significant.
    using HashMap = std::map<std::pair<std::string, std::string>, da::BanHashInfo>;

    void collectTargetActions(const TargetBanHashes& target, HashMap& hashes) const;
    void resolveModuleId(da::BanHashInfo& info) const;

    IReporting* m_reporting;
    da::IDataAccessFactory* m_dataAccess;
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

#include "web/microservices/BlockedEntitiesHandler.h"

#include <vector>

#include "blocked_entities/executables/v1/state_service.pb.h"
#include "cloud/microservices/IBlockedEntitiesApi.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "common/config/ConfigurationManager.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "db/access/ICloudBlockedHashesData.h"
#include "db/access/IModuleInformationData.h"
#include "rules/actions/IRemediationDispatcher.h"
#include "web/microservices/NotificationCaller.h"

namespace microservice
{

namespace
{

// A digest of exactly the width's hexadecimal digits; anything else names no module. Throws for a character
// that is no hexadecimal digit.
template <std::size_t Bytes>
std::optional<std::array<std::uint8_t, Bytes>> fullWidthDigest(const std::string& hex)
{
    if (hex.size() != Bytes * 2)
        return std::nullopt;
    const std::string bytes = utils::fromHexString(hex);
    std::array<std::uint8_t, Bytes> digest{};
    std::copy_n(bytes.begin(), Bytes, digest.begin());
    return digest;
}

}  // namespace

std::string
formatBanHashInfo(fmt::format_string<const std::string&, const std::string&, const bool&, const bool&> format,
                  const da::BanHashInfo& info)
{
    return fmt::format(format, info.sha1, info.sha256, info.blocked, info.shouldClean);
}

BlockedEntitiesHandler::BlockedEntitiesHandler(IReporting* reporting,
                                               da::DataAreaSupplier<da::ICloudBlockedHashesData> blockedHashes,
                                               da::DataAreaSupplier<da::IModuleInformationData> modules,
                                               microservice_api::IBlockedEntitiesApi* api,
                                               microservice_api::IOperationContextFactory* contexts,
                                               rules::IRemediationDispatcher* remediations,
                                               std::string notificationCaller, utils::ITimeSource& time)
    : NotificationHandler(
          reporting, "Blocked entities", [this] { return downloadAndStore(); }, time),
      m_reporting(reporting),
      m_blockedHashes(std::move(blockedHashes)),
      m_modules(std::move(modules)),
      m_api(api),
      m_contexts(contexts),
      m_remediations(remediations),
      m_notificationCaller(std::move(notificationCaller))
{
}

BlockedEntitiesHandler::BlockedEntitiesHandler(IReporting* reporting, da::IDataAccessFactory* dataAccess,
                                               microservice_api::IBlockedEntitiesApi* api,
                                               microservice_api::IOperationContextFactory* contexts,
                                               rules::IRemediationDispatcher* remediations,
                                               std::string notificationCaller, utils::ITimeSource& time)
    : BlockedEntitiesHandler(reporting, da::supplyDataArea<da::ICloudBlockedHashesData>(*dataAccess),
                             da::supplyDataArea<da::IModuleInformationData>(*dataAccess), api, contexts, remediations,
                             std::move(notificationCaller), time)
{
}

BlockedEntitiesHandler::~BlockedEntitiesHandler()
{
    stop();
}

web::HttpReply BlockedEntitiesHandler::onNotification(const web::HttpRequest&, web::HttpRequestBodyView,
                                                      const jwt::Token& token)
{
    if (!isNotificationCaller(token, m_notificationCaller, *m_reporting, "/NOTIFICATIONS/BLOCKED_HASHES"))
        return web::HttpReply::stockReply(200);
    return notify();
}

void BlockedEntitiesHandler::collectTargetActions(const TargetBanHashes& target, HashMap& hashes) const
{
    for (const auto& entry : target.hashes)
    {
        auto [it, inserted] = hashes.try_emplace({entry.sha1, entry.sha256}, entry);
        it->second.targetUuids.push_back(target.targetUuid);
        if (inserted)
            resolveModuleId(it->second);
    }
}

void BlockedEntitiesHandler::resolveModuleId(da::BanHashInfo& info) const
{
    // Only full-width digests are looked up: a text of another length matches no module, and no byte beyond a
    // digest's width is ever written.
    utils::UniqueModuleIdentifier module;
    module.sha1 = fullWidthDigest<20>(info.sha1);
    module.sha256 = fullWidthDigest<32>(info.sha256);
    const bool sha1Usable = info.sha1.empty() || module.sha1;
    const bool sha256Usable = info.sha256.empty() || module.sha256;
    if (!sha1Usable || !sha256Usable || (!module.sha1 && !module.sha256))
    {
        info.id = 0;
        return;
    }
    info.id = m_modules()->getModuleIdByHash(module).value_or(0);
}

bool BlockedEntitiesHandler::downloadAndStore()
{
    const auto context = m_contexts->createContext();
    const auto response = m_api->getState(context);
    const auto blockedHashes = m_blockedHashes();
    da::ICloudBlockedHashesData& cloud = *blockedHashes;

    // Everything is read and resolved before the first write, so a malformed response leaves the stored state
    // as it was.
    HashMap hashes;
    for (const auto& target : response.static_group_response_actions())
        collectTargetActions(toTargetBanHashes(target, *m_reporting), hashes);
    for (const auto& target : response.device_response_actions())
        collectTargetActions(toTargetBanHashes(target, *m_reporting), hashes);

    std::vector<std::int64_t> kept;
    bool storeFailed = false;
    for (auto it = hashes.begin(); it != hashes.end();)
    {
        const std::int64_t moduleId = it->second.id;
        if (moduleId != 0 && cloud.insertOrUpdateNimbraBlockedHash(it->second))
        {
            kept.push_back(moduleId);
            ++it;
            continue;
        }
        storeFailed = storeFailed || moduleId != 0;
        m_reporting->info("Failed to get module ID or update blocked entity with module ID {}", moduleId);
        it = hashes.erase(it);
    }

    if (m_reporting->passes(Debug))
    {
        std::string list;
        for (const auto& [key, info] : hashes)
        {
            if (!list.empty())
                list += ", ";
            list += formatBanHashInfo("{{sha1: {}, sha256: {}, blocked: {}, cleaned: {}}}", info);
        }
        m_reporting->debug("Blocked hashes updated. New blocked hashes set (size: {}): [{}]", hashes.size(), list);
    }

    // A module whose store failed is missing from the kept list; unblocking by that list would unblock
    // executables the cloud still blocks, so the unblock waits for a run in which every store succeeded.
    if (storeFailed)
        m_reporting->error("Blocked hashes were not all stored; modules no longer listed stay blocked until the "
                           "next complete run");
    else
        cloud.unblockNotPresentNimbraBlockedHashes(kept);
    m_remediations->dispatchBlockHash();

    if (storeFailed)
        return false;
    return !hashes.empty() ||
           (response.static_group_response_actions().empty() && response.device_response_actions().empty());
}

std::unique_ptr<ICloudChangeReceiver> createBlockedEntitiesHandler(
    IReporting* reporting, utils::ConfigurationManager* configuration, da::IDataAccessFactory* dataAccess,
    microservice_api::IBlockedEntitiesApi* api, microservice_api::IOperationContextFactory* contexts,
    rules::IRemediationDispatcher* remediations, std::string notificationCaller, utils::ITimeSource& time)
{
    if (takesCloudChanges(*configuration))
        return std::make_unique<BlockedEntitiesHandler>(reporting, dataAccess, api, contexts, remediations,
                                                        std::move(notificationCaller), time);
    return makeIdleCloudChangeReceiver();
}

}  // namespace microservice

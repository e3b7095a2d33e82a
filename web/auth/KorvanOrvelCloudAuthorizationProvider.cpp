#include "web/auth/KorvanOrvelCloudAuthorizationProvider.h"

#include <stdexcept>
#include <variant>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"

namespace web::korvan_orvel_cloud_detail
{

constexpr const char* kConnectorError = "KorvanOrvelConnectorGrpcError";
constexpr int kDefaultUpdateIntervalSeconds = 60;
constexpr int kDefaultMaxRetryCount = 5;

}  // namespace web::korvan_orvel_cloud_detail

namespace web
{

KorvanOrvelCloudAuthorizationProvider::~KorvanOrvelCloudAuthorizationProvider() = default;

void KorvanOrvelCloudAuthorizationProvider::refresh() {}

void KorvanOrvelCloudAuthorizationProvider::authorizeSignOn(const SignOnInfo& info)
{
    reporting().debug("Authorize a user [{}]", utils::toUuidString(info.user));
    if (std::holds_alternative<SignOnCredentials>(info.credentials))
        throw Error("Sign on by credentials is not supported by this version");
    const std::string& token = std::get<SignOnToken>(info.credentials).token;
    try
    {
        loadOnDemand(info.user, token);
    }
    catch (const std::runtime_error& e)
    {
        reporting().error("{}. {}", korvan_orvel_cloud_detail::kConnectorError, e.what());
        refuseUser(info.user);
    }
}

bool KorvanOrvelCloudAuthorizationProvider::authorize(const UserUuid& user, const std::string& tokenText,
                                                      std::span<const taliso::AccessRight> rights)
{
    loadOnDemandGuarded(user, tokenText);
    if (hasRights(user, rights))
        return true;
    reporting().info("User unauthorized: checking user rights [{}]", utils::toUuidString(user));
    return false;
}

void KorvanOrvelCloudAuthorizationProvider::loadOnDemand(const UserUuid& user, const std::string& tokenText)
{
    if (!needsRefresh(user))
        return;
    SignOnInfo info;
    info.credentials = SignOnToken{tokenText};
    // Two requests of one user may fetch at once; the later store wins, and both hold current rights.
    UserAuthorization entry = fetchUserAuthorization(info, user);
    entry.user = user;
    storeUser(std::move(entry));
    m_failures.erase(user);
}

void KorvanOrvelCloudAuthorizationProvider::loadOnDemandGuarded(const UserUuid& user, const std::string& tokenText)
{
    try
    {
        loadOnDemand(user, tokenText);
    }
    catch (const std::runtime_error& e)
    {
        reporting().error("{}. {}", korvan_orvel_cloud_detail::kConnectorError, e.what());
        bool exhausted = false;
        m_failures.insertOrVisit(user, 1, [&](std::int32_t& failures) { exhausted = ++failures > maxRetryCount(); });
        if (exhausted)
            refuseUser(user);
        // Otherwise the check runs on whatever the cache holds.
    }
}

std::unique_ptr<AuthorizationProvider>
createKorvanOrvelCloudAuthorizationProvider(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                            IConsoleRightsConnector& connector, groups::IGroupsManager* groupsManager,
                                            utils::ITimeSource& timeSource)
{
    const int interval = configuration.getInt("TalisoServer", "UpdateInterval",
                                              korvan_orvel_cloud_detail::kDefaultUpdateIntervalSeconds);
    const int retries =
        configuration.getInt("TalisoServer", "MaxRetryCount", korvan_orvel_cloud_detail::kDefaultMaxRetryCount);
    reporting.debug("Creating KorvanOrvelCloudAuthorizationProvider");
    return std::make_unique<KorvanOrvelCloudAuthorizationProvider>(
        reporting, configuration, connector, groupsManager, timeSource,
        utils::Ticks(static_cast<std::int64_t>(interval) * utils::kTicksPerSecond), retries);
}

}  // namespace web

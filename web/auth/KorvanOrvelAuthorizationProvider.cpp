#include "web/auth/KorvanOrvelAuthorizationProvider.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "web/auth/AccessRights.h"
#include "web/auth/IConsoleRightsConnector.h"

namespace web::korvan_orvel_authorization_detail
{

// The console delivered the rights, and they do not admit the user to this server.
class ProductAccessRefused : public AuthorizationProviderError
{
public:
    using AuthorizationProviderError::AuthorizationProviderError;
};

}  // namespace web::korvan_orvel_authorization_detail

namespace web
{

KorvanOrvelAuthorizationProvider::KorvanOrvelAuthorizationProvider(
    IReporting& reporting, const utils::ConfigurationManager& configuration, IConsoleRightsConnector& connector,
    groups::IGroupsManager* groupsManager, utils::ITimeSource& timeSource, utils::Ticks updateInterval,
    std::int32_t maxRetryCount)
    : BaseAuthorizationProvider(reporting, configuration, groupsManager, timeSource),
      m_connector(connector),
      m_supportLevel(connector.getExtendedAccessRightsSupport().value_or(0)),
      m_requestTimeout(connector.getRequestTimeout()),
      m_updateInterval(updateInterval),
      m_maxRetryCount(maxRetryCount)
{
}

KorvanOrvelAuthorizationProvider::~KorvanOrvelAuthorizationProvider() = default;

void KorvanOrvelAuthorizationProvider::forgetUser(const UserUuid& user)
{
    BaseAuthorizationProvider::forgetUser(user);
    m_connector.forgetUserSession(user);
}

void KorvanOrvelAuthorizationProvider::authorizeSignOn(const SignOnInfo& info)
{
    try
    {
        if (needsRefresh(info.user))
            storeUser(fetchUserAuthorization(info, info.user));
    }
    catch (const std::runtime_error& e)
    {
        reporting().info("{}. {}", "Korvan Orvel: failure during assisted login", e.what());
        throw Error(e.what());
    }
}

bool KorvanOrvelAuthorizationProvider::needsRefresh(const UserUuid& user)
{
    std::lock_guard lock(cacheMutex());
    const auto found = cache().find(user);
    if (found == cache().end())
        return true;
    return found->second.state != UserAuthorization::Fixed &&
           timeSource().now() - found->second.timestamp > m_updateInterval;
}

template <typename T>
T KorvanOrvelAuthorizationProvider::waitForAnswer(std::future<T> answer) const
{
    const auto status = answer.wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(m_requestTimeout));
    if (status != std::future_status::ready)
        throw Error("Unable to connect to Korvan Orvel server, operation took too long to complete");
    try
    {
        return answer.get();
    }
    catch (const std::future_error& e)
    {
        // A connector that stopped before answering broke its promise: a failed call like any other.
        throw Error(e.what());
    }
}

UserAuthorization KorvanOrvelAuthorizationProvider::fetchUserAuthorization(const SignOnInfo& info,
                                                                           const UserUuid& refusedUser)
{
    const taliso::UserAuthorizationInfo delivered = waitForAnswer(m_connector.getUserAuthorizationInfo(info));
    if (!hasProductAccess(m_supportLevel, delivered.accessRights))
    {
        try
        {
            refuseUser(refusedUser);
        }
        catch (const Error& e)
        {
            throw korvan_orvel_authorization_detail::ProductAccessRefused(e.what());
        }
    }
    UserAuthorization entry;
    entry.user = delivered.userUuid;
    entry.visibleGroups.insert(delivered.groups.begin(), delivered.groups.end());
    entry.state = UserAuthorization::Enabled;
    entry.timestamp = timeSource().now();
    entry.matrix = buildUserRightsMatrix(delivered, m_supportLevel);
    if (!delivered.matrix)
        entry.visibleDevices.emplace(delivered.computers.begin(), delivered.computers.end());
    if (reporting().passes(Debug))
        dumpAccessRights(delivered.userUuid, delivered);
    return entry;
}

void KorvanOrvelAuthorizationProvider::refresh()
{
    const utils::TimePoint now = timeSource().now();
    bool refreshedAny = false;
    std::vector<UserUuid> due;
    for (const auto& [user, entry] : cache())
        if (now - entry.timestamp >= m_updateInterval)
            due.push_back(user);
    for (const UserUuid& user : due)
    {
        auto cached = cache().find(user);
        // Stamped before asking, so that a slow or failing console is asked once per interval, not per check.
        cached->second.timestamp = now;
        refreshedAny = true;
        try
        {
            SignOnInfo info;
            info.credentials = SignOnToken{waitForAnswer(m_connector.getOneTimeToken(user)).first};
            UserAuthorization fresh = fetchUserAuthorization(info, user);
            const UserUuid key = cached->first;
            cached->second = std::move(fresh);
            cached->second.user = key;
        }
        catch (const korvan_orvel_authorization_detail::ProductAccessRefused&)
        {
            cache().erase(user);
        }
        catch (const std::runtime_error& e)
        {
            reporting().debug("{}. {}", "Korvan Orvel: failure during user info refresh", e.what());
        }
    }
    if (!refreshedAny)
        return;

    try
    {
        const auto enabled = waitForAnswer(m_connector.getEnabledUsers());
        const std::unordered_set<UserUuid> enabledSet(enabled.begin(), enabled.end());
        for (auto& [user, entry] : cache())
            if (entry.state != UserAuthorization::Fixed)
                entry.state = enabledSet.contains(user) ? UserAuthorization::Enabled : UserAuthorization::Disabled;
        m_enabledUsersFailures = 0;
    }
    catch (const std::runtime_error& e)
    {
        reporting().debug("{}. {}", "Korvan Orvel: unable to get list of enabled users", e.what());
        if (++m_enabledUsersFailures > m_maxRetryCount)
        {
            // The console has been out of reach for too long to trust anyone's enabled flag.
            for (auto& [user, entry] : cache())
                entry.state = UserAuthorization::Disabled;
            m_enabledUsersFailures = 0;
            throw Error(e.what());
        }
    }
}

}  // namespace web

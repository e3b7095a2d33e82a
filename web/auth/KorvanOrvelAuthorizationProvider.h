#pragma once

#include <cstdint>
#include <future>

#include "common/utils/Ticks.h"
#include "web/auth/BaseAuthorizationProvider.h"

namespace web
{

class IConsoleRightsConnector;

// The rights of the users of an on-premises management console: fetched at sign-on, then refreshed for every
// cached user once per update interval, together with the console's list of enabled users.
class KorvanOrvelAuthorizationProvider : public BaseAuthorizationProvider
{
public:
    KorvanOrvelAuthorizationProvider(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                     IConsoleRightsConnector& connector, groups::IGroupsManager* groupsManager,
                                     utils::ITimeSource& timeSource, utils::Ticks updateInterval,
                                     std::int32_t maxRetryCount);
    ~KorvanOrvelAuthorizationProvider() override;

    // Also drops the connector's session of the user.
    void forgetUser(const UserUuid& user) override;
    // Fetches the user's rights unless a current entry is cached; Error with the failure's text.
    void authorizeSignOn(const SignOnInfo& info) override;
    // Runs with the provider's lock held, at the start of every check.
    void refresh() override;

    int supportLevel() const noexcept { return m_supportLevel; }

protected:
    // True when the user has no entry, or an entry that is not fixed and older than the update interval.
    bool needsRefresh(const UserUuid& user);
    // The user's entry from the console's answer. Error when the console is slow or the user may not use
    // this server; the refusal names refusedUser.
    UserAuthorization fetchUserAuthorization(const SignOnInfo& info, const UserUuid& refusedUser);

    IConsoleRightsConnector& connector() const noexcept { return m_connector; }
    utils::Ticks updateInterval() const noexcept { return m_updateInterval; }
    std::int32_t maxRetryCount() const noexcept { return m_maxRetryCount; }

private:
    template <typename T>
    T waitForAnswer(std::future<T> answer) const;

    IConsoleRightsConnector& m_connector;
    int m_supportLevel;
    utils::Ticks m_requestTimeout;
    utils::Ticks m_updateInterval;
    std::int32_t m_maxRetryCount;
    // Consecutive failures to get the list of enabled users; touched under the provider's lock only.
    std::int32_t m_enabledUsersFailures = 0;
};

}  // namespace web

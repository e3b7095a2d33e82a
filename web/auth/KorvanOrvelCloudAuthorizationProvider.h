#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/containers/ShardedMap.h"
#include "web/auth/KorvanOrvelAuthorizationProvider.h"

namespace web
{

// The rights of the users of the console's cloud edition: fetched on demand with the caller's own token
// whenever the cached entry is older than the update interval. Repeated failures of one user fall back to the
// cached rights up to the retry count, and are refused after it.
class KorvanOrvelCloudAuthorizationProvider : public KorvanOrvelAuthorizationProvider
{
public:
    using KorvanOrvelAuthorizationProvider::KorvanOrvelAuthorizationProvider;
    ~KorvanOrvelCloudAuthorizationProvider() override;

    // Only a token signs on; the rights come with it.
    void authorizeSignOn(const SignOnInfo& info) override;
    // Loads the user's rights when due, then checks them; the enabled flag plays no part.
    bool authorize(const UserUuid& user, const std::string& tokenText,
                   std::span<const taliso::AccessRight> rights) override;
    // Entries are refreshed on demand, not here.
    void refresh() override;

private:
    void loadOnDemand(const UserUuid& user, const std::string& tokenText);
    void loadOnDemandGuarded(const UserUuid& user, const std::string& tokenText);

    // Consecutive failed loads per user.
    containers::ShardedMap<UserUuid, std::int32_t> m_failures;
};

// Reads TalisoServer.UpdateInterval (seconds, default 60) and TalisoServer.MaxRetryCount (default 5).
std::unique_ptr<AuthorizationProvider>
createKorvanOrvelCloudAuthorizationProvider(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                            IConsoleRightsConnector& connector, groups::IGroupsManager* groupsManager,
                                            utils::ITimeSource& timeSource);

}  // namespace web

// Cost of the checks every authorised request makes once its user's rights are cached: the rights of a route
// against the user's matrix, the same on one group, and the per-user throttle.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "tests/support/RealTime.h"
#include "web/auth/AccessRights.h"
#include "web/auth/BaseAuthorizationProvider.h"
#include "web/auth/RestApiLimiter.h"

namespace
{

class AuthzBenchProvider : public web::BaseAuthorizationProvider
{
public:
    using BaseAuthorizationProvider::BaseAuthorizationProvider;
    using BaseAuthorizationProvider::storeUser;
    void authorizeSignOn(const web::SignOnInfo&) override {}
};

const web::AuthorizationProvider::UserUuid kAuthzBenchUser(web::consoleRightId(0x1234, 0x1));

boost::uuids::uuid authzBenchGroup(std::uint64_t n)
{
    return web::consoleRightId(0x5000, n);
}

// An administrator who sees `groups` groups: the legacy translation makes some sixty rights of that.
struct AuthzBenchFixture
{
    explicit AuthzBenchFixture(std::int64_t groups)
        : configuration(DummyIReporting::instance(), std::nullopt, utils::ConfigurationManager::Role::Server),
          provider(DummyIReporting::instance(), configuration, nullptr, vqtest::realTime())
    {
        taliso::UserAuthorizationInfo info;
        info.userUuid = kAuthzBenchUser;
        for (std::int64_t i = 0; i < groups; ++i)
            info.groups.insert(authzBenchGroup(static_cast<std::uint64_t>(i)));
        info.accessRights = {{web::rights::productAdministrator, taliso::AccessType::Write}};
        web::UserAuthorization entry;
        entry.user = kAuthzBenchUser;
        entry.state = web::UserAuthorization::Enabled;
        entry.visibleGroups.insert(info.groups.begin(), info.groups.end());
        entry.matrix = provider.buildUserRightsMatrix(info, 0);
        provider.storeUser(std::move(entry));
    }

    utils::ConfigurationManager configuration;
    AuthzBenchProvider provider;
};

const std::vector<taliso::AccessRight> kAuthzBenchRoute{{web::rights::productAccess, taliso::AccessType::Read},
                                                        {web::consoleRightId(0x7022, 0x18), taliso::AccessType::Write}};

void BM_AuthzRouteRights(benchmark::State& state)
{
    AuthzBenchFixture fixture(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.provider.authorize(kAuthzBenchUser, "token", kAuthzBenchRoute));
}
BENCHMARK(BM_AuthzRouteRights)->Arg(10)->Arg(1000);

void BM_AuthzRightsInGroup(benchmark::State& state)
{
    AuthzBenchFixture fixture(state.range(0));
    const auto group = authzBenchGroup(static_cast<std::uint64_t>(state.range(0) / 2));
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.provider.hasRightsInGroup(kAuthzBenchUser, kAuthzBenchRoute, group));
}
BENCHMARK(BM_AuthzRightsInGroup)->Arg(10)->Arg(1000);

void BM_ThrottlePerUser(benchmark::State& state)
{
    rest_limiter::RestLimiterByUser limiter(1'000'000'000);
    std::vector<web::AuthorizationProvider::UserUuid> users;
    for (std::uint64_t i = 0; i < 1000; ++i)
        users.emplace_back(web::consoleRightId(0x6000, i));
    const utils::TimePoint now = vqtest::realTime().now();
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(limiter.isAllowed(users[next], now));
        next = (next + 1) % users.size();
    }
}
BENCHMARK(BM_ThrottlePerUser);

}  // namespace

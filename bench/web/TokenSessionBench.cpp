// Per-request cost of the self-issued tokens: the session and signature checks every authenticated console
// request runs, and the refresh that puts a fresh token on its reply, with many sessions open.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <boost/uuid/random_generator.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "tests/support/RealTime.h"
#include "web/auth/SelfIssuedTokenProvider.h"

namespace
{

struct TokenSessionBenchSetup
{
    explicit TokenSessionBenchSetup(std::size_t sessions)
        : configuration(DummyIReporting::instance(), std::nullopt, utils::ConfigurationManager::Role::Server),
          provider(DummyIReporting::instance(), configuration, vqtest::realTime())
    {
        boost::uuids::random_generator generator;
        for (std::size_t i = 0; i < sessions; ++i)
            tokens.push_back(provider.createUserToken(jwt::Token::UserUuid(generator()),
                                                      utils::Ticks(3600 * utils::kTicksPerSecond), "user", {"pwd"},
                                                      std::nullopt, Localization::EN_US));
    }

    utils::ConfigurationManager configuration;
    web::SelfIssuedTokenProvider provider;
    std::vector<jwt::Token> tokens;
};

void BM_SessionChecksOfARequest(benchmark::State& state)
{
    TokenSessionBenchSetup setup(static_cast<std::size_t>(state.range(0)));
    std::size_t next = 0;
    for (auto _ : state)
    {
        // A request parses its own token: the cached claims of an earlier object would hide that cost.
        const jwt::Token token(setup.tokens[next++ % setup.tokens.size()].text());
        benchmark::DoNotOptimize(setup.provider.updateSession(token));
        setup.provider.purgeSessions({});
        setup.provider.verifyToken(token);
        benchmark::DoNotOptimize(setup.provider.isTokenActive(token, true));
    }
}
BENCHMARK(BM_SessionChecksOfARequest)->Arg(10)->Arg(10'000);

void BM_RefreshOnTheReply(benchmark::State& state)
{
    TokenSessionBenchSetup setup(1000);
    std::size_t next = 0;
    for (auto _ : state)
    {
        jwt::Token copy = setup.tokens[next++ % setup.tokens.size()];
        benchmark::DoNotOptimize(setup.provider.refreshToken(copy));
    }
}
BENCHMARK(BM_RefreshOnTheReply);

}  // namespace

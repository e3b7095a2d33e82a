// Per-request cost of the request gate: reading the token, its claims and user, and the adapter chain
// of an authorised console route around a trivial handler.

#include <benchmark/benchmark.h>

#include "common/reporting/IReporting.h"
#include "common/utils/SystemTimeSource.h"
#include "tests/web/fakes/WebFakes.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/http/RouteCallables.h"

namespace
{

// Carries a subject, a session id and two roles, so reading the claims has typical work to do.
std::string consoleToken()
{
    return webtest::makeToken(
        R"({"sub":"11111111-2222-3333-4444-555555555555","sid":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee",)"
        R"("exp":1893456000,"iat":1700000000,"name":"Administrator","roles":["admin","analyst"]})",
        std::string(43, 's'));
}

void BM_TokenWithUser(benchmark::State& state)
{
    const std::string text = consoleToken();
    for (auto _ : state)
    {
        // Constructed inside the loop so that each iteration parses the text again instead of
        // reading claims kept by an earlier object.
        jwt::Token token(text);
        benchmark::DoNotOptimize(token.getUserUuid());
    }
}
BENCHMARK(BM_TokenWithUser);

void BM_AuthorisedRouteChain(benchmark::State& state)
{
    webtest::FakeAuthentication authentication;
    webtest::FakeAuthorization authorization;
    webtest::FakeSignOn signOn;
    std::atomic<bool> allow{true};
    utils::SystemTimeSource time;
    auto gate =
        std::make_shared<web::RequestAuthHandler>(DummyIReporting::instance(), &authorization, &authentication, &signOn,
                                                  std::make_unique<webtest::FakeLimiter>(allow), nullptr, time);
    // The wrappers run from the outside in: getAccessToken takes the token from the request,
    // authorize checks it, and only then does the handler run. The chain is built once, so the
    // loop measures calls and not the wrapping.
    web::HttpRouteCallable route = gate->getAccessToken(gate->authorize(
        [](const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&) { return web::HttpReply(200, "[]"); },
        {}));
    web::HttpRequest request;
    request.method = "GET";
    request.uri = "/FRONTEND/ALARMS/1";
    // The route finds its token in this header, in the Bearer form.
    request.headers = {{"Host", "console"}, {"Authorization", "Bearer " + consoleToken()}};
    for (auto _ : state)
        benchmark::DoNotOptimize(route(request, {}, nullptr));
}
BENCHMARK(BM_AuthorisedRouteChain);

}  // namespace

/*
 * Measures two steps a web server takes for each request: parsing the head and finding the route.
 * The parser is fed one character at a time until it stops asking for more, and the route table is
 * searched for a path registered behind a varying number of other patterns. The two benchmarks
 * share no state.
 */
#include <string>

#include <benchmark/benchmark.h>

#include "common/reporting/IReporting.h"
#include "web/server/HttpRoute.h"
#include "web/server/HttpRouteTable.h"
#include "web/server/RequestParser.h"

namespace
{

// A console request head of typical size: a token cookie and the usual browser headers.
const std::string& consoleHead()
{
    // Static, so the text is put together once and the loop times parsing alone.
    static const std::string head = "POST /FRONTEND/MACHINES/LIST?from=0&count=100 HTTP/1.1\r\n"
                                    "Host: console.example:443\r\n"
                                    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) Gecko/20100101 Firefox/120.0\r\n"
                                    "Accept: application/json, text/plain, */*\r\n"
                                    "Accept-Language: en-US,en;q=0.5\r\n"
                                    "Content-Type: application/json\r\n"
                                    "Content-Length: 512\r\n"
                                    "Authorization: Bearer " +
                                    std::string(900, 'x') +
                                    "\r\n"
                                    "Cookie: session=" +
                                    std::string(64, 'c') +
                                    "\r\n"
                                    "\r\n";
    return head;
}

void BM_ParseConsoleHead(benchmark::State& state)
{
    const std::string& head = consoleHead();
    for (auto _ : state)
    {
        // Parser and request both carry state from character to character, so each head starts
        // with new ones.
        web::RequestParser parser;
        web::HttpRequest request;
        web::ParseResult result = web::NeedMore;
        for (std::size_t i = 0; i < head.size() && result == web::NeedMore; ++i)
            result = parser.consume(request, head[i]);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(request);
    }
    // Counts whole heads, so the throughput is right as long as the loop above reaches the last
    // character.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * head.size()));
}
BENCHMARK(BM_ParseConsoleHead);

// Matching walks the table in order; a request for a late route pays for every earlier pattern.
void BM_MatchLateRoute(benchmark::State& state)
{
    web::HttpRouteTable table(DummyIReporting::instance());
    const auto handler = [](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
        return web::HttpReply();
    };
    // These routes accept POST too, so the method alone does not rule them out. The wanted route
    // is added last: with an argument of 300 it is the 301st in the table.
    for (int i = 0; i < state.range(0); ++i)
        table.addRoute("GET|POST", "/FRONTEND/ROUTE" + std::to_string(i) + "/([\\w-]+)", {"UUID"}, handler);
    table.addRoute("POST", "/FRONTEND/MACHINES/LIST(\\?.+)?", {"QUERY"}, handler);
    for (auto _ : state)
    {
        web::HttpRequest request;
        request.method = "POST";
        request.path = "/FRONTEND/MACHINES/LIST?from=0&count=100";
        benchmark::DoNotOptimize(table.findRoute(request));
    }
}
BENCHMARK(BM_MatchLateRoute)->Arg(10)->Arg(100)->Arg(300);

}  // namespace

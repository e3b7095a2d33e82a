#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/server/HttpRouteTable.h"

namespace
{

web::HttpRouteCallable answering(int status)
{
    return [status](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
        return web::HttpReply(status, "");
    };
}

// Which route (by the status it answers) a request reaches, and the arguments it gets.
struct Routed
{
    int status = 404;
    std::vector<web::HttpRequest::NameValue> arguments;
};

Routed route(const web::HttpRouteTable& table, const std::string& method, const std::string& path)
{
    web::HttpRequest request;
    request.method = method;
    request.path = path;
    Routed routed;
    if (const web::HttpRoute* found = table.findRoute(request))
    {
        routed.status = found->handler(request, {}, nullptr).status;
        routed.arguments = request.arguments;
    }
    return routed;
}

TEST(HttpRouteTableTest, FirstFullCaseInsensitiveMatchWins)
{
    vqtest::RecordingReporter log;
    web::HttpRouteTable table(log);
    table.addRoute("GET", "/FRONTEND/MACHINES", {}, answering(201));
    table.addRoute("POST|PUT", "/FRONTEND/ASYNCTASK/([\\w-]+)", {"UUID"}, answering(202));
    table.addRoute("GET", "/FRONTEND/INCIDENTS/STATUS/(\\d+)(?:/REASON/(\\d+))?", {"STATUS", "REASON"}, answering(203));
    table.addRoute("GET", "/BROKEN/(\\d+)/(\\d+)", {"ONLY_ONE"}, answering(204));
    table.addRoute("GET", "/BROKEN/(.+)", {"REST"}, answering(205));
    table.addRoute("GET|POST", "/API/V1/DETECTIONS(\\?.+)?", {"QUERY"}, answering(206));
    table.addRoute("GET", "/(.*)", {"FILE"}, answering(207));

    struct Case
    {
        std::string method;
        std::string path;
        int status;
        std::vector<web::HttpRequest::NameValue> arguments;
    };
    const std::vector<Case> cases = {
        {"get", "/frontend/machines", 201, {}},
        {"GET", "/FRONTEND/MACHINES/", 207, {{"FILE", "FRONTEND/MACHINES/"}}},
        {"POST", "/FRONTEND/MACHINES", 404, {}},
        {"put", "/FrontEnd/AsyncTask/ab-12", 202, {{"UUID", "ab-12"}}},
        {"PUTS", "/FRONTEND/ASYNCTASK/ab", 404, {}},
        {"GET", "/FRONTEND/INCIDENTS/STATUS/3", 203, {{"STATUS", "3"}, {"REASON", ""}}},
        {"GET", "/FRONTEND/INCIDENTS/STATUS/3/REASON/9", 203, {{"STATUS", "3"}, {"REASON", "9"}}},
        // The route with too few names never matches; the next one takes the request.
        {"GET", "/BROKEN/1/2", 205, {{"REST", "1/2"}}},
        {"GET", "/API/V1/DETECTIONS", 206, {{"QUERY", ""}}},
        {"POST", "/API/V1/DETECTIONS?from=1", 206, {{"QUERY", "?from=1"}}},
        {"DELETE", "/API/V1/DETECTIONS", 404, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method + " " + c.path);
        const Routed routed = route(table, c.method, c.path);
        EXPECT_EQ(routed.status, c.status);
        EXPECT_EQ(routed.arguments, c.arguments);
    }
}

TEST(HttpRouteTableTest, WebSocketRoutesAreAListOfTheirOwn)
{
    web::HttpRouteTable table(DummyIReporting::instance());
    table.addWebSocketRoute("/AGENTSHELLWEBSOCKET/(.+)", {"MACHINE"},
                            [](const web::HttpRequest&, const std::shared_ptr<web::SslStream>&) {
                                return web::WebSocketRouteResult(web::HttpReply(200, ""));
                            });
    web::HttpRequest request;
    request.method = "GET";
    request.path = "/AGENTSHELLWEBSOCKET/pc1";
    EXPECT_EQ(table.findRoute(request), nullptr);
    const web::HttpRoute* found = table.findWebSocketRoute(request);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->webSocketHandler);
    EXPECT_FALSE(found->handler);
    EXPECT_EQ(request.arguments, (std::vector<web::HttpRequest::NameValue>{{"MACHINE", "pc1"}}));
    request.method = "POST";
    request.arguments.clear();
    EXPECT_EQ(table.findWebSocketRoute(request), nullptr);
    EXPECT_TRUE(request.arguments.empty());
}

TEST(HttpRouteTableTest, ABadPatternThrowsAndAddsNothing)
{
    web::HttpRouteTable table(DummyIReporting::instance());
    EXPECT_THROW(table.addRoute("GET", "/X/(", {"A"}, answering(200)), boost::regex_error);
    EXPECT_THROW(table.addRoute("GET|(", "/X", {}, answering(200)), boost::regex_error);
    EXPECT_THROW(table.addWebSocketRoute("/X/[", {}, {}), boost::regex_error);
    EXPECT_TRUE(table.httpRoutes().empty());
    EXPECT_TRUE(table.webSocketRoutes().empty());
    EXPECT_TRUE(table.dumpEntries().empty());
}

TEST(HttpRouteTableTest, DumpHasOneLinePerRouteInRegistrationOrder)
{
    vqtest::TempDir dir;
    web::HttpRouteTable table(DummyIReporting::instance());
    table.addRoute("PUT", "/DOWNLOAD/FILE/(.+)/(.+)", {"MACHINE", "UUID"}, answering(200));
    table.addWebSocketRoute("/AGENTSHELLWEBSOCKET/(.+)", {"MACHINE"}, {});
    table.addRoute("GET", "/FRONTEND/MACHINES", {}, answering(200));
    for (int i = 0; i < 27; ++i)
        table.addRoute("GET", "/R" + std::to_string(i), {}, answering(200));
    const std::string file = (dir.path() / "REST_dump.txt").string();
    table.dumpRoutes(file);

    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[0], "PUT\t/DOWNLOAD/FILE/(.+)/(.+)\t { MACHINE,  UUID }");
    EXPECT_EQ(lines[1], "GET\t/AGENTSHELLWEBSOCKET/(.+)\t { MACHINE }");
    EXPECT_EQ(lines[2], "GET\t/FRONTEND/MACHINES\t { }");
    EXPECT_EQ(lines[29], "GET\t/R26\t { }");
}

TEST(HttpRouteTableTest, AnUnwritableDumpIsLogged)
{
    vqtest::RecordingReporter log;
    web::HttpRouteTable table(log);
    table.addRoute("GET", "/", {}, answering(200));
    table.dumpRoutes("/nonexistent-folder-for-dump/REST_dump.txt");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, Error);
    EXPECT_EQ(log.lines()[0].second, "Exception opening/reading dump file");
}

}  // namespace

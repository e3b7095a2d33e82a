#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "app/routing/RouteAssignments.h"

namespace
{

using application::AuditAssignment;

TEST(RouteAssignmentsTest, BackgroundAcceptanceIsForTheReadsOnly)
{
    EXPECT_EQ(application::backgroundAcceptedRoutes().size(), 42u);
    std::set<std::string_view> unique(application::backgroundAcceptedRoutes().begin(),
                                      application::backgroundAcceptedRoutes().end());
    EXPECT_EQ(unique.size(), 42u);
    struct Case
    {
        const char* path;
        bool accepted;
    };
    const Case cases[] = {
        {R"(/FRONTEND/ALARMS/(\d+))", true},
        {R"(/FRONTEND/EVENTS/(\d+)/(\d+)/COUNT)", true},
        {"/FRONTEND/DASHBOARD/ALARMS2", true},
        {R"(/FRONTEND/STATS/DB_EVENT_RATE/(\d+))", true},
        {"/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", true},
        {"/FRONTEND/RULES/ENABLE", false},
        {"/FRONTEND/ALARMS/1", false},
        {"/FRONTEND/ALARMS/RESOLVED", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(application::isAcceptedInBackground(c.path), c.accepted) << c.path;
}

TEST(RouteAssignmentsTest, AuditPairsOfTheRoutes)
{
    struct Case
    {
        const char* method;
        const char* path;
        int objectType;
        int operation;
    };
    const Case cases[] = {
        {"PUT", "/FRONTEND/HASHES/CLEAN", 0, 32},
        {"POST", R"(/API/V1/EXECUTABLES/(.+)/UNBLOCK(\?.+)?)", 3, 31},
        {"POST", R"(/API/V1/EXECUTABLES/(.+)/BLOCK(\?.+)?)", 3, 31},
        {"GET", R"(/FRONTEND/DOWNLOAD/START/(\d+))", 0, 35},
        {"POST", R"(/FRONTEND/DOWNLOAD/SCRIPT/(\d+)/(-?\d+))", 2, 35},
        {"PATCH", R"(/API/V1/DETECTIONS/([\w-]+)(\?.+)?)", 1, 11},
        {"PUT", "/FRONTEND/LOGIN", 9, 40},
        {"POST", "/API/V1/AUTHENTICATE", 9, 40},
        {"POST|PUT", "/FRONTEND/LOGOUT", 9, 41},
        {"DELETE", R"(/API/V1/EXCLUSIONS/([\w-]+)(\?.+)?)", 5, 3},
        {"POST", R"(/FRONTEND/TAGS/(\d+)/DELETE)", 11, 3},
        {"POST", R"(/FRONTEND/INCIDENTS/STATUS/(\d+)(?:/REASON/(\d+))?)", 13, 101},
        {"POST", "/FRONTEND/NOTIFICATIONS/RESOLVE", 15, 115},
        {"DELETE", "/FRONTEND/COMMENT", 255, 112},
        {"POST", R"(/FRONTEND/MACHINES/(\d+)/SHELL/COMMAND)", 3, 64},
        {"POST", "/API/V1/KELVOPROCESS/KILL", 4, 50},
        {"POST", R"(/API/V1/INCIDENTS/(\d+)/NODES)", 13, 102},
        {"DELETE", R"(/API/V1/INCIDENTS/(\d+)/EDGES/([\w-]+))", 13, 103},
        {"PUT", R"(/FRONTEND/RULE/(\d+)/USERSACTIONS)", 5, 120},
        {"POST", "/FRONTEND/BACKGROUNDTASKS/ACCESS_GROUP", 7, 122},
        {"POST", "/FRONTEND/SERVER/SETTINGS/CLEARCASTORE", 10, 2},
    };
    for (const Case& c : cases)
    {
        const AuditAssignment* found = application::findAuditAssignment(c.method, c.path);
        ASSERT_NE(found, nullptr) << c.method << " " << c.path;
        EXPECT_EQ(static_cast<int>(found->objectType), c.objectType) << c.path;
        EXPECT_EQ(static_cast<int>(found->operation), c.operation) << c.path;
    }
    // Not audited, or audited under another method.
    EXPECT_EQ(application::findAuditAssignment("GET", "/FRONTEND/HASHES/CLEAN"), nullptr);
    EXPECT_EQ(application::findAuditAssignment("GET", R"(/FRONTEND/ALARMS/(\d+))"), nullptr);
}

TEST(RouteAssignmentsTest, EveryAuditedRouteAppearsOnce)
{
    EXPECT_EQ(application::auditAssignments().size(), 123u);
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const AuditAssignment& entry : application::auditAssignments())
        EXPECT_TRUE(seen.emplace(entry.method, entry.path).second) << entry.method << " " << entry.path;
}

TEST(RouteAssignmentsTest, AutoupdatePingAnswersAtOnce)
{
    web::HttpReply reply = application::makeAutoupdatePingRoute()(web::HttpRequest{}, {}, nullptr);
    EXPECT_EQ(reply.getStatus(), 200);
    EXPECT_EQ(reply.joinedContent(), "");
    EXPECT_EQ(reply.getHeaderValues("Content-Length"), std::vector<std::string>{"0"});
}

}  // namespace

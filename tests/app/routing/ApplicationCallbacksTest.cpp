/*
 * Calls the callables that the application factories build and compares their answers with what
 * local fakes and lambdas recorded. One callable moves a scheduled task, two export sinks take a
 * pair of entry lists and answer an id, and one route serves the same page whatever is asked. The
 * syslog sink keeps its last answer between calls, so its cases form one sequence and cannot be
 * reordered freely.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/routing/ApplicationCallbacks.h"
#include "support/FakePeriodicScheduler.h"
#include "support/FakeTimeSource.h"

namespace
{

TEST(ApplicationCallbacksTest, IncidentTriggerAdvancesTheTaskOneSecond)
{
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::FakeTimeSource time(utils::TimePoint(utils::Ticks(123'000'000)));
    auto trigger = application::makeIncidentUpdatesTrigger(scheduler, time);
    trigger();
    ASSERT_EQ(scheduler.advanced.size(), 1u);
    EXPECT_EQ(scheduler.advanced[0].first, "TovraIncidentUpdatesTask");
    // The clock stands at 123,000,000 ticks and the task must land 10,000,000 later, at
    // 133,000,000: a tick is 100 nanoseconds.
    EXPECT_EQ(scheduler.advanced[0].second.time_since_epoch().count(), 133'000'000);
}

struct Entry
{
    std::int64_t id;
    std::string text;
};
using List = std::vector<Entry>;

TEST(ApplicationCallbacksTest, SyslogSinkIds)
{
    int writes = 0;
    std::optional<std::int64_t> written;
    // The lambda holds both variables by reference, so a single sink serves all cases while each
    // case changes the writer's answer.
    auto sink = application::makeSyslogExportSink<Entry>([&](const List&) {
        ++writes;
        return written;
    });
    struct Case
    {
        List first, second;
        std::optional<std::int64_t> writerAnswer;
        std::int64_t expected;
        int writes;
    };
    // Without a writer's answer the highest id of both lists counts: {10, 20} with {15} gives 20,
    // {10, 12} with {15} gives 15. The writer is called once when the first list has entries, and
    // a filled second list alone does not call it. The last row gets its 30 from the row before
    // it.
    const Case cases[] = {
        {{}, {{4, ""}, {9, ""}}, std::nullopt, 9, 0},   // nothing to send: the syslog is not contacted
        {{{10, ""}, {12, ""}}, {{15, ""}}, 11, 11, 1},  // the writer's own answer wins
        {{{10, ""}, {20, ""}}, {{15, ""}}, std::nullopt, 20, 1},
        {{{10, ""}, {12, ""}}, {{15, ""}}, std::nullopt, 15, 1},
        {{{30, ""}}, {}, std::nullopt, 30, 1},
        {{}, {}, std::nullopt, 30, 0},  // both empty: the id it answered last
    };
    for (const Case& c : cases)
    {
        writes = 0;
        written = c.writerAnswer;
        EXPECT_EQ(sink(c.first, c.second), c.expected);
        EXPECT_EQ(writes, c.writes);
    }
    // A sink that has answered nothing yet has no id to repeat, so two empty lists give -1.
    auto fresh = application::makeSyslogExportSink<Entry>([](const List&) { return std::nullopt; });
    EXPECT_EQ(fresh({}, {}), -1);
}

TEST(ApplicationCallbacksTest, ConsoleSinkPublishesAndReports)
{
    std::vector<std::string> calls;
    auto sink = application::makeConsoleExportSink<Entry>(
        [&](const List& list) { calls.push_back("publish " + std::to_string(list.size())); },
        [&](const List& list) { calls.push_back("report " + std::to_string(list.size())); });
    // The answer is the highest id, not the last one seen: 7 from the first list beats 6 from the
    // second.
    EXPECT_EQ(sink({{5, ""}, {7, ""}}, {{6, ""}}), 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"publish 2", "report 2", "report 1"}));
    EXPECT_EQ(sink({}, {{3, ""}}), 3);
    EXPECT_EQ(sink({{8, ""}}, {}), 8);
    // The reporter may be left out; the answer is worked out the same way.
    auto withoutReporter = application::makeConsoleExportSink<Entry>([](const List&) {});
    EXPECT_EQ(withoutReporter({{1, ""}}, {{2, ""}}), 2);
}

class FakeFiles
{
public:
    std::vector<std::string> served;
    web::HttpReply pageReply(const std::string& name, int status)
    {
        served.push_back(name);
        return web::HttpReply(status, "page " + name);
    }
};

TEST(ApplicationCallbacksTest, StandbyServerAnswersEveryRequestWithItsPage)
{
    auto files = std::make_shared<FakeFiles>();
    web::HttpRouteCallable route = application::makeStandbyReply(files, "sqlError.html");
    for (const char* path : {"/FRONTEND/LOGIN", "/index.html", "/API/V1/DETECTIONS"})
    {
        web::HttpRequest request;
        request.method = "POST";
        request.path = path;
        web::HttpReply reply = route(request, {}, nullptr);
        EXPECT_EQ(reply.getStatus(), 200) << path;
        EXPECT_EQ(reply.joinedContent(), "page sqlError.html") << path;
    }
    // One entry for each of the three paths: the page is fetched anew for every request, not kept
    // from the first.
    EXPECT_EQ(files->served.size(), 3u);
}

}  // namespace

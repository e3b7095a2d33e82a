// The computer events routes on the console listener: pages of a computer's stored events, how many of a computer or a process
// lie before a time or up to an event, and their export to a file, for those who may see the computer.
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "support/Eventually.h"
#include "support/FileText.h"
#include "tests/app/routing/RouteStatusCase.h"
#include "tests/app/routing/StoredEventsRoutesFixture.h"
#include "web/grid/CsvExporter.h"

namespace frontend_computer_events_routes_test
{

class FrontendComputerEvents : public frontendtest::StoredEventsRoutesFixture
{
protected:
    // The first line of a query's answer.
    std::string scalar(const std::string& sql)
    {
        const std::string rows = world.database.query(sql);
        return rows.substr(0, rows.find('\n'));
    }

    // The count a route answers, or -1 for a status other than 200.
    std::int64_t count(const std::string& path, const std::string& body, const char* user = webtest::aliceUuid)
    {
        const auto reply = send("POST", path, body, user);
        if (reply.status() != 200)
            return -1;
        return utils::JsonValue::parseTextDefault(reply.body())->asObject().find("totalCount")->asInt();
    }
};

// The ids of the events on a page, in the order they arrived; empty for a status other than 200.
std::vector<std::int64_t> pageIds(const utils::JsonValuePtr& page)
{
    std::vector<std::int64_t> ids;
    for (const utils::JsonValuePtr& event : page->asObject().find("entities")->asArray().elements())
        ids.push_back(event->asObject().find("id")->asInt());
    return ids;
}

TEST_F(FrontendComputerEvents, PagesOfAComputersEventsWithTheirTexts)
{
    std::vector<std::int64_t> stored;
    for (const std::string& line :
         {world.database.query("SELECT eventId FROM events WHERE client = 200 ORDER BY eventId")})
    {
        std::size_t at = 0;
        while (at < line.size())
        {
            const std::size_t end = line.find('\n', at);
            stored.push_back(std::stoll(line.substr(at, end - at)));
            at = end == std::string::npos ? line.size() : end + 1;
        }
    }
    ASSERT_GT(stored.size(), 3u);

    const auto reply = send("POST", "/FRONTEND/EVENTS/200/0/0", R"({"pageSize": 1000})", webtest::bobUuid);
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr page = utils::JsonValue::parseTextDefault(reply.body());
    EXPECT_EQ(pageIds(page), stored);
    EXPECT_FALSE(page->asObject().find("totalCount"));
    bool described = false;
    for (const utils::JsonValuePtr& event : page->asObject().find("entities")->asArray().elements())
    {
        const utils::JsonObject& members = event->asObject();
        for (const char* name : {"timestamp", "processId", "systemProcessId", "processName", "process", "operation"})
            EXPECT_TRUE(members.find(name)) << name << " " << reply.body();
        EXPECT_EQ(members.find("timestamp")->asString().size(), 20u);
        described = described || !members.find("arguments")->asArray().elements().empty();
    }
    EXPECT_TRUE(described) << reply.body();

    // Past the middle of the console's count the page is read from the end and arrives newest first; a
    // page that would run past the end is cut.
    const std::int64_t total = static_cast<std::int64_t>(stored.size());
    const std::string tail =
        R"({"skip": )" + std::to_string(total - 2) + R"(, "top": 5, "totalCount": )" + std::to_string(total) + "}";
    const auto last = send("POST", "/FRONTEND/EVENTS/200/0/0", tail);
    ASSERT_EQ(last.status(), 200) << last.body();
    EXPECT_EQ(pageIds(utils::JsonValue::parseTextDefault(last.body())),
              (std::vector<std::int64_t>{stored[stored.size() - 1], stored[stored.size() - 2]}));
    // Before the middle, or without a count, the page is read as asked.
    const auto first = send("POST", "/FRONTEND/EVENTS/200/0/0",
                            R"({"skip": 1, "top": 2, "totalCount": )" + std::to_string(total) + "}");
    EXPECT_EQ(pageIds(utils::JsonValue::parseTextDefault(first.body())),
              (std::vector<std::int64_t>{stored[1], stored[2]}));
    const auto beyond =
        send("POST", "/FRONTEND/EVENTS/200/0/0",
             R"({"skip": )" + std::to_string(total) + R"(, "top": 2, "totalCount": )" + std::to_string(total) + "}");
    EXPECT_TRUE(pageIds(utils::JsonValue::parseTextDefault(beyond.body())).empty()) << beyond.body();

    const std::string salesProcess =
        scalar("SELECT process FROM events WHERE client = 100 AND process IS NOT NULL LIMIT 1");
    EXPECT_EQ(send("POST", "/FRONTEND/EVENTS/100/0/0", "{}", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("POST", "/FRONTEND/EVENTS/0/" + salesProcess + "/0", "{}", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("POST", "/FRONTEND/EVENTS/200/0/0", "").status(), 400);
    EXPECT_EQ(send("POST", "/FRONTEND/EVENTS/200/0/0", R"({"totalCount": "many"})").status(), 400);
}

TEST_F(FrontendComputerEvents, CountsAComputersEventsBeforeATimeAndUpToAnEvent)
{
    const std::int64_t all = std::stoll(scalar("SELECT COUNT(*) FROM events WHERE client = 200"));
    ASSERT_GT(all, 1);
    EXPECT_EQ(count("/FRONTEND/EVENTS/200/0/COUNT", "{}"), all);
    EXPECT_EQ(count("/FRONTEND/EVENTS/200/0/COUNT", "{}", webtest::bobUuid), all);

    // Strictly before the latest event's time, and up to (with) the middle event.
    const std::string latest = scalar("SELECT DATE_FORMAT(MAX(timestamp), '%Y-%m-%dT%H:%i:%S') FROM events WHERE "
                                      "client = 200");
    const std::int64_t beforeLatest = std::stoll(scalar(
        "SELECT COUNT(*) FROM events WHERE client = 200 AND timestamp < (SELECT MAX(timestamp) FROM events WHERE "
        "client = 200)"));
    EXPECT_EQ(count("/FRONTEND/EVENTS/200/0/COUNT", R"({"date": ")" + latest + R"("})"), beforeLatest);
    EXPECT_EQ(count("/FRONTEND/EVENTS/200/0/COUNT", R"({"date": "1990-01-01T00:00:00"})"), 0);
    EXPECT_EQ(count("/FRONTEND/EVENTS/200/0/COUNT", R"({"date": "2999-01-01T00:00:00+02:00"})"), all);

    const std::string middle = scalar("SELECT eventId FROM events WHERE client = 200 ORDER BY eventId LIMIT 1 OFFSET " +
                                      std::to_string(all / 2));
    EXPECT_EQ(count("/FRONTEND/EVENTS/200/0/COUNT", R"({"eventTo": )" + middle + "}"), all / 2 + 1);
}

TEST_F(FrontendComputerEvents, CountsAProcesssEventsOnItsOwnComputer)
{
    const std::string process = scalar("SELECT process FROM events WHERE client = 200 AND process IS NOT NULL GROUP BY "
                                       "process ORDER BY COUNT(*) DESC LIMIT 1");
    const std::int64_t own =
        std::stoll(scalar("SELECT COUNT(*) FROM events WHERE client = 200 AND process = " + process));
    ASSERT_GT(own, 0);
    // A computer of 0 stands for the process's own computer.
    EXPECT_EQ(count("/FRONTEND/EVENTS/0/" + process + "/COUNT", "{}", webtest::bobUuid), own);
    EXPECT_EQ(count("/FRONTEND/EVENTS/200/" + process + "/COUNT", "{}"), own);
}

TEST_F(FrontendComputerEvents, CountRefusesHiddenComputersAndMalformedRequests)
{
    const std::string salesProcess =
        scalar("SELECT process FROM events WHERE client = 100 AND process IS NOT NULL LIMIT 1");
    ASSERT_FALSE(salesProcess.empty());
    const frontendtest::RouteStatusCase cases[] = {
        {"/FRONTEND/EVENTS/100/0/COUNT", "{}", webtest::bobUuid, 403},
        {"/FRONTEND/EVENTS/0/" + salesProcess + "/COUNT", "{}", webtest::bobUuid, 403},
        {"/FRONTEND/EVENTS/100/0/COUNT", "{}", webtest::aliceUuid, 200},
        {"/FRONTEND/EVENTS/999/0/COUNT", "{}", webtest::aliceUuid, 403},
        {"/FRONTEND/EVENTS/0/0/COUNT", "{}", webtest::bobUuid, 403},
        {"/FRONTEND/EVENTS/200/0/COUNT", "", webtest::aliceUuid, 400},
        {"/FRONTEND/EVENTS/200/0/COUNT", R"({"date": "2024-03-01 10:00:00"})", webtest::aliceUuid, 400},
        {"/FRONTEND/EVENTS/200/0/COUNT", R"({"date": 20240301})", webtest::aliceUuid, 400},
        {"/FRONTEND/EVENTS/200/0/COUNT", R"({"eventTo": "last"})", webtest::aliceUuid, 400},
        {"/FRONTEND/EVENTS/99999999999/0/COUNT", "{}", webtest::aliceUuid, 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("POST", c.path, c.body, c.user).status(), c.status) << c.path << " " << c.body;
}

class FrontendComputerEventsExport : public FrontendComputerEvents
{
protected:
    // The text of the export the reply names, once its task has ended.
    std::string exported(const std::string& path, const std::string& from, const std::string& to)
    {
        const auto reply =
            send("POST", path, R"({"date": {"from": ")" + from + R"(", "to": ")" + to + R"("}})", webtest::bobUuid);
        EXPECT_EQ(reply.status(), 200) << reply.body();
        if (reply.status() != 200)
            return {};
        const std::string uuid = utils::JsonValue::parseTextDefault(reply.body())->asObject().find("uuid")->asString();
        const boost::uuids::uuid task = boost::uuids::string_generator()(uuid);
        EXPECT_TRUE(vqtest::eventually([&] {
            const auto state = world.exporter.state(task);
            return state && *state == json_generator::CsvExporter::State::Finished;
        }));
        return vqtest::readFile(world.downloads.path() / uuid);
    }
};

TEST_F(FrontendComputerEventsExport, WritesTheEventsBetweenTwoTimesToTheDownloadsFile)
{
    const std::string all = exported("/FRONTEND/DAILYEVENTS/200/0", "1990-01-01T00:00:00", "2999-01-01T00:00:00");
    const std::string none = exported("/FRONTEND/DAILYEVENTS/200/0", "1990-01-01T00:00:00", "1991-01-01T00:00:00");
    const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    const std::int64_t events = std::stoll(scalar("SELECT COUNT(*) FROM events WHERE client = 200"));
    // One line per event at least, on top of what an empty export holds.
    EXPECT_GE(lines(all) - lines(none), events) << all;
}

// The dump of a computer's stored events, header and every line, is the format analysts' tools read: the
// file matches the golden copy byte for byte, line ends included.
TEST_F(FrontendComputerEventsExport, TheDumpOfAStoredStreamMatchesItsGoldenFile)
{
    std::string dump = exported("/FRONTEND/DAILYEVENTS/200/0", "1990-01-01T00:00:00", "2999-01-01T00:00:00");
    // The stored processes' ids depend on what the database held before: the golden copy names them by rank.
    const std::vector<std::int64_t> processes =
        numbers("SELECT processId FROM processes WHERE clientId = 200 ORDER BY processId DESC");
    ASSERT_FALSE(processes.empty());
    for (std::size_t rank = 0; rank < processes.size(); ++rank)
    {
        // Largest first, so that no id is the start of a longer one still to come.
        const std::string text = fmt::format("0x{:x}", processes[rank]);
        const std::string name = fmt::format("<process {}>", processes.size() - rank);
        for (std::size_t at = dump.find(text); at != std::string::npos; at = dump.find(text, at + name.size()))
            dump.replace(at, text.size(), name);
    }
    const std::filesystem::path golden =
        std::filesystem::path(VQ_SOURCE_DIR) / "tests/app/routing/golden/daily_events_lab.txt";
    const std::string expected = vqtest::readFile(golden);
    if (dump != expected)
    {
        const std::filesystem::path actual = std::filesystem::path(VQ_BINARY_DIR) / "daily_events_lab.actual.txt";
        std::ofstream(actual, std::ios::binary) << dump;
        ADD_FAILURE() << "the dump differs from " << golden << "; it is written to " << actual;
    }
}

// A dump whose file cannot be created ends as a failed export with the writer's log line, never as a
// finished download without its file.
TEST_F(FrontendComputerEventsExport, ADumpThatCannotCreateItsFileFails)
{
    const std::filesystem::path downloads = world.downloads.path();
    std::filesystem::remove_all(downloads);
    std::ofstream(downloads) << "not a folder";
    const auto reply =
        send("POST", "/FRONTEND/DAILYEVENTS/200/0",
             R"({"date": {"from": "1990-01-01T00:00:00", "to": "2999-01-01T00:00:00"}})", webtest::bobUuid);
    // The folder comes back only once the export, which runs in the background, has ended.
    const auto restore = [&] {
        std::filesystem::remove(downloads);
        std::filesystem::create_directory(downloads);
    };
    if (reply.status() != 200)
        restore();
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const boost::uuids::uuid task = boost::uuids::string_generator()(
        utils::JsonValue::parseTextDefault(reply.body())->asObject().find("uuid")->asString());
    EXPECT_TRUE(vqtest::eventually([&] {
        const auto state = world.exporter.state(task);
        return state && (*state == json_generator::CsvExporter::State::Finished ||
                         *state == json_generator::CsvExporter::State::Failed);
    }));
    restore();
    const auto state = world.exporter.state(task);
    EXPECT_TRUE(state && *state == json_generator::CsvExporter::State::Failed);
    EXPECT_TRUE(world.database.log.contains("Cannot create \""));
}

TEST_F(FrontendComputerEventsExport, RefusesHiddenComputersAndMalformedDates)
{
    const frontendtest::RouteStatusCase cases[] = {
        {"/FRONTEND/DAILYEVENTS/100/0", R"({"date": {"from": "2024-01-01T00:00:00", "to": "2024-01-02T00:00:00"}})",
         webtest::bobUuid, 403},
        {"/FRONTEND/DAILYEVENTS/200/0", R"({"date": {"from": "2024-01-01T00:00:00"}})", webtest::aliceUuid, 400},
        {"/FRONTEND/DAILYEVENTS/200/0", R"({"from": "2024-01-01T00:00:00"})", webtest::aliceUuid, 400},
        {"/FRONTEND/DAILYEVENTS/200/0", R"({"date": {"from": "2024-01-01", "to": "2024-01-02T00:00:00"}})",
         webtest::aliceUuid, 400},
        {"/FRONTEND/DAILYEVENTS/200/0", R"({"date": {"from": 1, "to": "2024-01-02T00:00:00"}})", webtest::aliceUuid,
         400},
        {"/FRONTEND/DAILYEVENTS/200/0", "", webtest::aliceUuid, 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("POST", c.path, c.body, c.user).status(), c.status) << c.path << " " << c.body;
}

}  // namespace frontend_computer_events_routes_test

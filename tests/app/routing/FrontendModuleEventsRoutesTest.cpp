// What a module's processes did on one computer, as the module page lists it, over the stored events that
// the real event writer wrote for two computers: pc-lab (200), which bob sees, and pc-sales (100), which he
// does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/routing/EventFilterRuleWriterFactory.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "support/Eventually.h"
#include "support/FileText.h"
#include "tests/app/routing/RouteStatusCase.h"
#include "tests/app/routing/StoredEventsRoutesFixture.h"
#include "web/grid/CsvExporter.h"

namespace frontend_module_events_routes_test
{

class FrontendModuleEvents : public frontendtest::StoredEventsRoutesFixture
{
protected:
    FrontendModuleEvents()
    {
        web::FrontendConsoleServices services = storedEventsServices();
        services.eventFilterRules = &ruleWriters;
        rebind(services);
    }

    // The modules whose processes ran on the computer.
    std::vector<std::int64_t> modulesOn(int computer)
    {
        return numbers("SELECT DISTINCT moduleId FROM processes WHERE clientId = " + std::to_string(computer) +
                       " ORDER BY moduleId");
    }

    static std::string eventsPath(std::int64_t module, std::int64_t computer, int page = 0)
    {
        return "/FRONTEND/MODULE/" + std::to_string(module) + "/COMPUTERS/" + std::to_string(computer) + "/EVENTS/" +
               std::to_string(page);
    }

    // The file a download task wrote, once the task has ended; empty when it wrote none.
    std::filesystem::path downloaded(const std::string& reply, const std::string& extension)
    {
        const std::string uuid = utils::JsonValue::parseTextDefault(reply)->asObject().find("uuid")->asString();
        const auto task = utils::parseUuid(uuid);
        EXPECT_TRUE(vqtest::eventually([&] {
            const auto state = world.exporter.state(task);
            return state && (*state == json_generator::CsvExporter::State::Finished ||
                             *state == json_generator::CsvExporter::State::Failed);
        }));
        EXPECT_EQ(world.exporter.state(task), json_generator::CsvExporter::State::Finished);
        const std::filesystem::path file = world.downloads.path() / (uuid + "." + extension);
        return std::filesystem::exists(file) ? file : std::filesystem::path();
    }

    application::EventFilterRuleWriterFactory ruleWriters;
};

std::uint64_t totalOf(const std::string& body)
{
    return static_cast<std::uint64_t>(utils::JsonValue::parseTextDefault(body)->asObject().find("totalCount")->asInt());
}

TEST_F(FrontendModuleEvents, ModuleActionsOnAComputerForThoseWhoSeeIt)
{
    const std::vector<std::int64_t> lab = modulesOn(200);
    ASSERT_FALSE(lab.empty());
    std::uint64_t labEvents = 0;
    for (const std::int64_t module : lab)
    {
        const auto reply =
            send("POST", eventsPath(module, 200), R"({"pageSize": 1000, "getTotalCount": true})", webtest::bobUuid);
        ASSERT_EQ(reply.status(), 200) << reply.body();
        const utils::JsonValuePtr body = utils::JsonValue::parseTextDefault(reply.body());
        ASSERT_TRUE(body->asObject().find("actions"));
        EXPECT_TRUE(body->asObject().find("actions")->isObject());
        // The list has no computer member: the computer is the request's.
        EXPECT_FALSE(body->asObject().find("computerId"));
        labEvents += totalOf(reply.body());
    }
    EXPECT_GT(labEvents, 0u);

    // A module none of whose processes ran on the computer has nothing there, whatever it did elsewhere.
    const auto none = send("POST", eventsPath(987654321, 200), R"({"getTotalCount": true})");
    ASSERT_EQ(none.status(), 200) << none.body();
    EXPECT_EQ(totalOf(none.body()), 0u);

    // Without "getTotalCount" nothing is counted.
    const auto uncounted = send("POST", eventsPath(lab.front(), 200), "{}");
    ASSERT_EQ(uncounted.status(), 200) << uncounted.body();
    EXPECT_EQ(totalOf(uncounted.body()), 0u);

    const std::vector<std::int64_t> sales = modulesOn(100);
    ASSERT_FALSE(sales.empty());
    const frontendtest::RouteStatusCase cases[] = {
        {eventsPath(sales.front(), 100), "{}", webtest::bobUuid, 403},
        {eventsPath(sales.front(), 100), "{}", webtest::aliceUuid, 200},
        // A group is no computer, and a computer the tree does not hold is nobody's to see.
        {eventsPath(sales.front(), 10), "{}", webtest::aliceUuid, 403},
        {eventsPath(sales.front(), 4242), "{}", webtest::aliceUuid, 403},
        {eventsPath(lab.front(), 200), "", webtest::aliceUuid, 400},
        {eventsPath(lab.front(), 200), R"({"getTotalCount": "yes"})", webtest::aliceUuid, 400},
        {"/FRONTEND/MODULE/1/COMPUTERS/99999999999/EVENTS/0", "{}", webtest::aliceUuid, 400},
        {"/FRONTEND/MODULE/99999999999999999999/COMPUTERS/200/EVENTS/0", "{}", webtest::aliceUuid, 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("POST", c.path, c.body, c.user).status(), c.status) << c.path << " " << c.body;
}

TEST_F(FrontendModuleEvents, DownloadsOfAModulesEventsOnAComputer)
{
    // The module with the most events on pc-lab.
    std::int64_t busiest = 0;
    std::uint64_t most = 0;
    for (const std::int64_t module : modulesOn(200))
    {
        const auto reply = send("POST", eventsPath(module, 200), R"({"getTotalCount": true})");
        ASSERT_EQ(reply.status(), 200) << reply.body();
        if (totalOf(reply.body()) > most)
        {
            most = totalOf(reply.body());
            busiest = module;
        }
    }
    ASSERT_GT(most, 0u);
    const std::string base = "/FRONTEND/MODULE/" + std::to_string(busiest) + "/COMPUTERS/";

    // Two downloads of the same events are two tasks and two files.
    const auto first = send("POST", base + "200/RAWEVENTS", "", webtest::bobUuid);
    const auto second = send("GET", base + "200/RAWEVENTS", "", webtest::bobUuid);
    ASSERT_EQ(first.status(), 200) << first.body();
    ASSERT_EQ(second.status(), 200) << second.body();
    const std::filesystem::path dump = downloaded(first.body(), "txt");
    const std::filesystem::path again = downloaded(second.body(), "txt");
    ASSERT_FALSE(dump.empty());
    ASSERT_FALSE(again.empty());
    EXPECT_NE(dump, again);
    const std::string text = vqtest::readFile(dump);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, vqtest::readFile(again));

    const auto rule = send("POST", base + "200/EVENTSFILTER", "", webtest::bobUuid);
    ASSERT_EQ(rule.status(), 200) << rule.body();
    const std::filesystem::path ruleFile = downloaded(rule.body(), "xml");
    ASSERT_FALSE(ruleFile.empty());
    EXPECT_NE(vqtest::readFile(ruleFile).find('<'), std::string::npos);

    // A module with no events there still gets its task and a file without events.
    const auto nothing = send("POST", "/FRONTEND/MODULE/987654321/COMPUTERS/200/RAWEVENTS", "");
    ASSERT_EQ(nothing.status(), 200) << nothing.body();
    const std::filesystem::path empty = downloaded(nothing.body(), "txt");
    ASSERT_FALSE(empty.empty());
    EXPECT_LT(vqtest::readFile(empty).size(), text.size());

    struct Case
    {
        std::string path;
        const char* user;
        int status;
    };
    const Case cases[] = {
        {base + "100/RAWEVENTS", webtest::bobUuid, 403},
        {base + "100/EVENTSFILTER", webtest::bobUuid, 403},
        {base + "10/RAWEVENTS", webtest::aliceUuid, 403},
        {base + "4242/EVENTSFILTER", webtest::aliceUuid, 403},
        {base + "99999999999/RAWEVENTS", webtest::aliceUuid, 400},
        {"/FRONTEND/MODULE/99999999999999999999/COMPUTERS/200/EVENTSFILTER", webtest::aliceUuid, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send("POST", c.path, "", c.user).status(), c.status) << c.path;
}

TEST_F(FrontendModuleEvents, ADownloadTheFolderCannotTakeStillAnswersAndLeavesNoFile)
{
    // A plain file where the downloads folder should be: the folder cannot be made nor written.
    const std::filesystem::path folder = world.downloads.path();
    std::filesystem::remove_all(folder);
    vqtest::writeFile(folder, "not a folder");

    const auto reply = send("POST", "/FRONTEND/MODULE/1/COMPUTERS/200/RAWEVENTS", "");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const std::string uuid = utils::JsonValue::parseTextDefault(reply.body())->asObject().find("uuid")->asString();
    const auto task = utils::parseUuid(uuid);
    ASSERT_TRUE(vqtest::eventually([&] {
        const auto state = world.exporter.state(task);
        return state && *state != json_generator::CsvExporter::State::Queued &&
               *state != json_generator::CsvExporter::State::Running;
    }));
    EXPECT_TRUE(world.database.log.contains("Cannot create"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder));
    std::filesystem::remove(folder);
}

}  // namespace frontend_module_events_routes_test

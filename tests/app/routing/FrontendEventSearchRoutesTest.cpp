// Searches of stored events as the console drives them over 127.0.0.1: the events come from the real
// writer, the search task runs on the real task manager over MariaDB, its state is polled and its results
// are paged through the grid. A basic search looks for a text in the places events keep texts; an
// advanced search evaluates a rule condition, in the database or in the server, and names each matching
// process once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "app/routing/StoredEventsSource.h"
#include "app/routing/UsersTasksControl.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "db/access/SearchTaskInfo.h"
#include "support/Eventually.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingTelemetry.h"
#include "support/TempDir.h"
#include "support/UsersTaskData.h"
#include "support/WriterSyntheticUpload.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/search/SearchTaskFactory.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/app/routing/StoredUploadWriter.h"
#include "web/auth/AccessRights.h"

namespace frontend_event_search_test
{

using Ids = std::set<std::int64_t>;

constexpr const char* kSalt = "evs";

class FrontendEventSearchRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendEventSearchRoutes()
    {
        world.database.query("INSERT INTO rules (id, family_id, guid, name, xml, enabled) VALUES (9301, 9300, NULL, "
                             "'read back', '<rule/>', 1)");
        uploads.write(200, vqtest::makeWriterSyntheticUpload(kSalt, 9301, 9300));
        const taliso::AccessRight manageTasks{web::rights::createManageTasks, taliso::AccessType::Write};
        world.rights.users[world.alice].groupsOfRight[manageTasks] = world.rights.users[world.alice].visibleGroups;
        configure("");
    }

    ~FrontendEventSearchRoutes() override { stopManager(); }

    // A task manager whose searches read the settings given, and the routes over it.
    void configure(const std::string& ini)
    {
        stopManager();
        std::ofstream(settingsDir.path() / "VqServer.ini") << ini;
        settings.emplace(world.database.log, settingsDir.path() / "VqServer.ini",
                         utils::ConfigurationManager::Role::Server);
        manager = std::make_unique<tasks::UsersTasksManager>(vqtest::usersTasksData(world.database), world.database.log,
                                                             *settings, 10);
        manager->registerTaskFactory(da::SearchTaskInfo::type,
                                     std::make_unique<tasks::SearchTaskFactory>(
                                         vqtest::searchTaskData(world.database), world.database.statementsHandler(),
                                         utils::defaultTimeSource(),
                                         tasks::SearchServices{*settings, moduleInfo, world.tree, telemetry,
                                                               storedEvents, utils::defaultTimeSource()}));
        control = std::make_unique<application::UsersTasksControl>(*manager);
        web::FrontendConsoleServices services = baseServices();
        services.usersTasks = control.get();
        rebind(services);
    }

    void stopManager()
    {
        if (manager)
            manager->shutdown();
        control.reset();
        manager.reset();
    }

    // Starts the search from the console and waits until the console reads it as completed.
    int search(const std::string& definition)
    {
        const auto created = send("POST", "/FRONTEND/SEARCHTASK", definition);
        EXPECT_EQ(created.status(), 200) << created.body();
        if (created.status() != 200)
            return -1;
        const int id = utils::JsonObject::get(utils::JsonValue::parseTextDefault(created.body()), "searchId")->asInt();
        EXPECT_TRUE(vqtest::eventually([&] {
            const auto reply = send("GET", "/FRONTEND/BACKGROUNDTASK/" + std::to_string(id));
            const utils::JsonValuePtr task = utils::JsonValue::parseTextDefault(reply.body());
            return reply.status() == 200 && task && utils::JsonObject::get(task, "state")->asInt() == 3;
        })) << definition
            << "\n"
            << loggedProblems();
        return id;
    }

    // Every result of the search, read page after page of pageSize rows as the console pages them.
    Ids pagedResults(int id, int pageSize, int* pages)
    {
        Ids ids;
        *pages = 0;
        for (int page = 0; page < 1000; ++page)
        {
            const auto reply =
                send("POST", "/FRONTEND/SEARCH/RESULTS/" + std::to_string(id) + "/" + std::to_string(page),
                     R"({"pageSize": )" + std::to_string(pageSize) + "}");
            EXPECT_EQ(reply.status(), 200) << reply.body();
            const utils::JsonValuePtr body = utils::JsonValue::parseTextDefault(reply.body());
            if (reply.status() != 200 || !body)
                break;
            const auto& entities = body->asObject().find("entities")->asArray().elements();
            if (entities.empty())
                break;
            ++*pages;
            for (const utils::JsonValuePtr& entity : entities)
                EXPECT_TRUE(ids.insert(entity->asObject().find("id")->asInt()).second) << "repeated on page " << page;
        }
        return ids;
    }

    // The logged errors, one a line, to tell why a search did not complete.
    std::string loggedProblems() const
    {
        std::string text;
        for (const auto& [level, line] : world.database.log.lines())
            if (level >= Error)
                text += line + "\n";
        return text;
    }

    Ids query(const std::string& sql)
    {
        Ids ids;
        std::istringstream rows(world.database.query(sql));
        for (std::string line; std::getline(rows, line);)
            if (!line.empty() && line != "NULL")
                ids.insert(std::stoll(line));
        return ids;
    }

    static std::string basic(const std::string& value)
    {
        return R"({"simple": {"lookup": "Events", "attribute": "Argument", "value": ")" + value +
               R"("}, "display": "Events"})";
    }

    static std::string advanced(const std::string& definition)
    {
        return R"({"complex": ")" + definition + R"(", "display": "Events"})";
    }

    frontendtest::StoredUploadWriter uploads{world.database};
    vqtest::TempDir settingsDir{"vq-event-search"};
    std::optional<utils::ConfigurationManager> settings;
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::RecordingTelemetry telemetry;
    application::StoredEventsSource storedEvents{world.database.log, world.database.connections(),
                                                 world.database.statementsHandler(), &world.configuration, nullptr};
    std::unique_ptr<tasks::UsersTasksManager> manager;
    std::unique_ptr<application::UsersTasksControl> control;
};

// The file name the writer stored for a write is found by its name; the results the console pages are
// exactly the stored events with that file, page after page.
TEST_F(FrontendEventSearchRoutes, ABasicSearchFindsTheEventsOfAFileNameAndPagesThem)
{
    const std::string file = std::string(kSalt) + "-";
    const Ids expected = query("SELECT e.eventId FROM events e JOIN files f ON f.fileId = e.fileId WHERE f.fileName "
                               "LIKE 'evs-%' AND e.client = 200");
    ASSERT_GT(expected.size(), 2u);
    const int id = search(basic(file));
    // Every stored event with such a file name, and nothing the file names alone do not explain.
    const Ids found =
        query("SELECT object_id FROM search_results WHERE object_type = 8 AND task_id = " + std::to_string(id));
    EXPECT_TRUE(std::includes(found.begin(), found.end(), expected.begin(), expected.end()));

    int pages = 0;
    EXPECT_EQ(pagedResults(id, 2, &pages), found);
    EXPECT_EQ(pages, static_cast<int>((found.size() + 1) / 2));
}

// The rule condition names the processes whose image is the shell: the search names their first matching
// event (with the start the event pairs with) whichever way it evaluates, and no event of another process.
// A basic search of the same text finds the events whose own file has that name instead.
TEST_F(FrontendEventSearchRoutes, AnAdvancedSearchNamesTheMatchingProcessesEventsInTheDatabaseOrInTheServer)
{
    const std::string image = std::string(kSalt) + "-cmd.exe";
    const Ids shellProcesses = query("SELECT p.processId FROM processes p JOIN modules_file f ON f.mfId = p.fileId "
                                     "WHERE f.mfName = '" +
                                     image + "'");
    ASSERT_FALSE(shellProcesses.empty());
    // The events of the shell's processes and the starts of them.
    std::string list;
    for (const std::int64_t process : shellProcesses)
        list += (list.empty() ? "" : ",") + std::to_string(process);
    const Ids ofShell = query("SELECT eventId FROM events WHERE process IN (" + list +
                              ") OR (opcode = 1 AND "
                              "secondProcessId IN (" +
                              list + "))");
    std::optional<Ids> first;
    const std::string rule = "<definition><process><condition component='FileItem' property='FileName' condition='is' "
                             "value='" +
                             image + "'/></process></definition>";

    struct Case
    {
        const char* settings;
        const char* implementation;
    };
    for (const Case& c :
         {Case{"", "SQL Queries"}, Case{"[Server]\nEnableSqlBackgroundTasks=false\n", "old implementation"}})
    {
        SCOPED_TRACE(c.implementation);
        configure(c.settings);
        world.database.log.clear();
        const int id = search(advanced(rule));
        const Ids found = query("SELECT object_id FROM search_results WHERE task_id = " + std::to_string(id));
        ASSERT_FALSE(found.empty()) << loggedProblems();
        EXPECT_TRUE(std::includes(ofShell.begin(), ofShell.end(), found.begin(), found.end()));
        // Both ways of evaluating name the same events.
        if (!first)
            first = found;
        EXPECT_EQ(found, *first);
        EXPECT_TRUE(vqtest::eventually([&] {
            return world.database.log.contains("Advanced search (ID: " + std::to_string(id) + ") finished in") &&
                   world.database.log.contains(std::string("s using ") + c.implementation);
        }));
        int pages = 0;
        EXPECT_EQ(pagedResults(id, 100, &pages), found);
    }

    configure("");
    const int textual = search(basic(image));
    const Ids byFileName = query("SELECT e.eventId FROM events e JOIN files f ON f.fileId = e.fileId WHERE "
                                 "f.fileName = '" +
                                 image + "'");
    const Ids textualFound = query("SELECT object_id FROM search_results WHERE task_id = " + std::to_string(textual));
    EXPECT_EQ(textualFound, byFileName);
    EXPECT_NE(textualFound, *first);
}

// A condition that is not well-formed XML fails the search with the failed outcome and the XML error's
// place in the log.
TEST_F(FrontendEventSearchRoutes, AnAdvancedSearchWhoseConditionIsNoXmlFails)
{
    const auto created = send("POST", "/FRONTEND/SEARCHTASK", advanced("<definition><condition"));
    ASSERT_EQ(created.status(), 200) << created.body();
    const int id = utils::JsonObject::get(utils::JsonValue::parseTextDefault(created.body()), "searchId")->asInt();
    EXPECT_TRUE(vqtest::eventually([&] {
        return world.database.query("SELECT state, flags FROM background_tasks WHERE id = " + std::to_string(id)) ==
               "6\t1\n";
    }));
    EXPECT_TRUE(world.database.log.contains("Search query " + std::to_string(id) + "("));
    EXPECT_TRUE(world.database.log.contains(" - xml error: "));
}

}  // namespace frontend_event_search_test

// A console user's search as the console drives it over 127.0.0.1: the search task runs on the real task
// manager over MariaDB, its state is polled and its results are paged through the grid, limited to the
// computers the reader may see; another search is removed while it may still run.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/routing/UsersTasksControl.h"
#include "common/utils/ITimeSource.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"
#include "support/Eventually.h"
#include "support/UsersTaskData.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/search/SearchTaskFactory.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/auth/AccessRights.h"

namespace
{

class FrontendSearchRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendSearchRoutes()
    {
        world.database.query("DELETE FROM background_tasks; DELETE FROM search_results");
        // The names of new searches are checked in English.
        world.profiles.language = 0;
        manager = std::make_unique<tasks::UsersTasksManager>(vqtest::usersTasksData(world.database), world.database.log,
                                                             world.configuration, 10);
        manager->registerTaskFactory(da::SearchTaskInfo::type,
                                     std::make_unique<tasks::SearchTaskFactory>(vqtest::searchTaskData(world.database),
                                                                                world.database.statementsHandler(),
                                                                                utils::defaultTimeSource()));
        control = std::make_unique<application::UsersTasksControl>(*manager);
        web::FrontendConsoleServices services = baseServices();
        services.usersTasks = control.get();
        rebind(services);
        const taliso::AccessRight manageTasks{web::rights::createManageTasks, taliso::AccessType::Write};
        world.rights.users[world.alice].groupsOfRight[manageTasks] = world.rights.users[world.alice].visibleGroups;
    }

    // alice's home group for the task right: the top of the tree.
    const int home = 1;

    ~FrontendSearchRoutes() override { manager.reset(); }

    template <typename Task = da::SearchTaskInfo>
    int storeTask(const std::string& query)
    {
        Task task;
        task.name = "search";
        if constexpr (std::is_same_v<Task, da::SearchTaskInfo>)
            task.query = query;
        const std::optional<std::int32_t> made =
            world.database.create().area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 1);
        EXPECT_TRUE(made);
        const std::int32_t id = made.value_or(-1);
        return id;
    }

    // Polls the task as the console does, until it reads the state.
    bool reportsState(int id, int state)
    {
        return vqtest::eventually([&] {
            const auto reply = send("GET", "/FRONTEND/BACKGROUNDTASK/" + std::to_string(id));
            if (reply.status() != 200)
                return false;
            const utils::JsonValuePtr task = utils::JsonValue::parseTextDefault(reply.body());
            return task && utils::JsonObject::get(task, "state")->asInt() == state;
        });
    }

    std::unique_ptr<tasks::UsersTasksManager> manager;
    std::unique_ptr<application::UsersTasksControl> control;
};

const std::string kPcSearch =
    R"({"simple": {"lookup": "Computers", "attribute": "Name", "value": "pc-"}, "display": "Computers"})";

TEST_F(FrontendSearchRoutes, AFinishedSearchPagesTheComputersTheReaderMaySee)
{
    const auto created = send("POST", "/FRONTEND/SEARCHTASK", kPcSearch);
    ASSERT_EQ(created.status(), 200) << created.body();
    const utils::JsonValuePtr answer = utils::JsonValue::parseTextDefault(created.body());
    ASSERT_TRUE(answer);
    const int id = utils::JsonObject::get(answer, "searchId")->asInt();
    ASSERT_TRUE(reportsState(id, 3));
    EXPECT_EQ(world.database.query("SELECT name, query, access_group_id FROM background_tasks WHERE id = " +
                                   std::to_string(id)),
              "with Name \"pc-\"\t" + kPcSearch + "\t" + std::to_string(home) + "\n");

    const auto all = send("POST", "/FRONTEND/SEARCH/RESULTS/" + std::to_string(id) + "/0", "");
    ASSERT_EQ(all.status(), 200) << all.body();
    EXPECT_NE(all.body().find("pc-sales"), std::string::npos) << all.body();
    EXPECT_NE(all.body().find("pc-lab"), std::string::npos) << all.body();

    // bob sees only the group Lab: the same results show him only its computer.
    const auto bobs = send("POST", "/FRONTEND/SEARCH/RESULTS/" + std::to_string(id) + "/0", "", webtest::bobUuid);
    ASSERT_EQ(bobs.status(), 200) << bobs.body();
    EXPECT_EQ(bobs.body().find("pc-sales"), std::string::npos) << bobs.body();
    EXPECT_NE(bobs.body().find("pc-lab"), std::string::npos) << bobs.body();
}

TEST_F(FrontendSearchRoutes, ANewSearchIsNamedFromItsDefinitionAndABadOneIsRefusedUnstored)
{
    const auto created = send("POST", "/FRONTEND/SEARCHTASK",
                              R"({"simple": {"lookup": "executables", "attribute": "sha1", "value": "abc"}, )"
                              R"("display": "Computers"})");
    ASSERT_EQ(created.status(), 200) << created.body();
    const auto advanced = send("POST", "/FRONTEND/SEARCHTASK", R"({"complex": "x", "display": "Events"})");
    ASSERT_EQ(advanced.status(), 200) << advanced.body();
    EXPECT_EQ(world.database.query("SELECT name FROM background_tasks ORDER BY id"),
              "with executables with sha1 \"abc\"\nAdvanced query 1\n");

    struct Case
    {
        const char* body;
        const char* user;
        int status;
    };
    const Case cases[] = {
        {R"({"simple": {"lookup": "Events", "attribute": "Argument", "value": "x"}, "display": "Scripts"})",
         webtest::aliceUuid, 500},
        {R"({"simple": {"lookup": "Events", "attribute": "Argument"}, "display": "Events"})", webtest::aliceUuid, 400},
        {"", webtest::aliceUuid, 500},
        // bob holds no task right in his home group.
        {kPcSearch.c_str(), webtest::bobUuid, 403},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send("POST", "/FRONTEND/SEARCHTASK", c.body, c.user).status(), c.status) << c.body;
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM background_tasks"), "2\n");
}

TEST_F(FrontendSearchRoutes, ResultsOfNoTaskOrOfAnotherKindOfTaskAreRefused)
{
    const int rules = storeTask<da::RuleMatchingTaskInfo>("");
    struct Case
    {
        std::string path;
        int status;
    };
    for (const Case& c : {Case{"/FRONTEND/SEARCH/RESULTS/" + std::to_string(rules + 1000) + "/0", 404},
                          Case{"/FRONTEND/SEARCH/RESULTS/" + std::to_string(rules) + "/0", 500}})
        EXPECT_EQ(send("POST", c.path, "").status(), c.status) << c.path;
    EXPECT_TRUE(world.database.log.contains("Cannot handle request with non-search task type!"));
}

TEST_F(FrontendSearchRoutes, ARemovedSearchLeavesNoResults)
{
    const int id = storeTask(kPcSearch);
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    const auto reply =
        send("POST", "/FRONTEND/SEARCHTASK/REMOVE",
             R"({"selection": [{"column": "id", "uniqueIds": [)" + std::to_string(id) + R"(], "selectAll": false}]})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(world.database.query("SELECT state FROM background_tasks WHERE id = " + std::to_string(id)), "5\n");
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM search_results WHERE task_id = " + std::to_string(id)), "0\n");
}

}  // namespace

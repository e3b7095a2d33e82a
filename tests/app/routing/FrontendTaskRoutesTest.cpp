// The console's background task routes as the console calls them: over 127.0.0.1 through the login gate, on
// a real MariaDB, with the users' task manager running real task threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/routing/FrontendRouteTable.h"
#include "app/routing/UsersTasksControl.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "db/access/DataAreas.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"
#include "support/CountingUsersTask.h"
#include "support/Eventually.h"
#include "support/UsersTaskData.h"
#include "tasks/background/UsersTasksManager.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/auth/AccessRights.h"

namespace
{

using vqtest::kSteps;

// The tests store rows in background_tasks, act on them through the console's routes and check the
// state written back and the events the counting tasks leave in a lab. A task's steps wait for
// permits from its lab, which lets a test hold a task in the middle of its work. A request that
// waits for such a task blocks the test's own thread, so a second thread has to grant the permit
// meanwhile. On teardown both labs are opened before the manager goes. The last test needs none of
// this and only compares two route tables.
constexpr int kSales = 10;
// Bob may read tasks of this group, while those in kSales are refused to him or left out of his
// list.
constexpr int kLab = 20;

// Whether a page of the list holds the row of the task.
bool listsTask(const std::string& page, int id)
{
    // The comma or brace after the number keeps a shorter id from matching a longer one: 1 is
    // found in "id": 1, but not in "id": 12.
    return std::regex_search(page, std::regex("\"id\": ?" + std::to_string(id) + "[,}]"));
}

// The ids {7, 8} become "uniqueIds": [7,8]. The extra text is placed before the closing brace and
// must begin with a comma, as the rename test does with its taskName.
std::string selectionOf(const std::vector<int>& ids, const std::string& extra = "")
{
    std::string list;
    for (const int id : ids)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    return R"({"selection": [{"column": "id", "uniqueIds": [)" + list + R"(], "selectAll": false}])" + extra + "}";
}

// The states are compared as the numbers in the database: 1 is running, 2 paused, 3 completed and
// 5 removed.
class FrontendTaskRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendTaskRoutes()
    {
        // Rows left in either table would disturb tests that look at the whole of it, such as the
        // wait for the first removal record.
        world.database.query("DELETE FROM background_tasks; DELETE FROM action_history");
        manager = std::make_unique<tasks::UsersTasksManager>(vqtest::usersTasksData(world.database), world.database.log,
                                                             world.configuration, 10);
        // Both factories are registered before the routes are rebound, so a request can start or
        // resume either kind from the beginning.
        manager->registerTaskFactory(da::SearchTaskInfo::type,
                                     std::make_unique<vqtest::CountingFactory>(lab, world.database));
        // The rule tasks take their steps apart, so that a permit meant for a search cannot go to them.
        manager->registerTaskFactory(da::RuleMatchingTaskInfo::type,
                                     std::make_unique<vqtest::CountingFactory>(ruleLab, world.database));
        control = std::make_unique<application::UsersTasksControl>(*manager);
        // The routes reach the manager through control, which therefore has to exist before rebind
        // hands the services over.
        web::FrontendConsoleServices services = baseServices();
        services.usersTasks = control.get();
        rebind(services);
        // Alice gets both task rights in every group she can see, so refusals in these tests come
        // from bob's side.
        const auto everywhere = world.rights.users[world.alice].visibleGroups;
        for (const taliso::AccessRight& right : {manageTasks(), controlTasks()})
            world.rights.users[world.alice].groupsOfRight[right] = everywhere;
    }

    ~FrontendTaskRoutes() override
    {
        // Opening the labs must come before the reset: a step still waiting for a permit would
        // have nobody left to grant it while the manager is being destroyed.
        lab.openAll();
        ruleLab.openAll();
        manager.reset();
    }

    static taliso::AccessRight manageTasks() { return {web::rights::createManageTasks, taliso::AccessType::Write}; }
    static taliso::AccessRight controlTasks() { return {web::rights::pauseResumeTasks, taliso::AccessType::Write}; }

    // The row is written directly through the data layer and nothing is started, so a task can be
    // put into any state without running. The template argument decides which kind of task is
    // stored.
    template <typename Task = da::SearchTaskInfo>
    int storeTask(int group, da::BackgroundTaskState state = da::BackgroundTaskState::Pending,
                  const std::string& name = "count", const char* creator = webtest::aliceUuid)
    {
        Task task;
        task.name = name;
        task.state = state;
        task.authorUuid = utils::parseUuid(creator);
        const std::optional<std::int32_t> made =
            world.database.create().area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, group);
        // A failed insert is recorded here and the id becomes -1, since a fatal assertion cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(made);
        const std::int32_t id = made.value_or(-1);
        return id;
    }

    // Stores a pending task, starts it and returns once the database shows it as running. That
    // alone does not mean its first step has begun; a test that needs this waits for the lab's
    // "begin" event.
    int startTask(int group, std::int32_t type = da::SearchTaskInfo::type)
    {
        const int id = type == da::SearchTaskInfo::type ? storeTask(group) : storeTask<da::RuleMatchingTaskInfo>(group);
        EXPECT_TRUE(manager->startTask(type, id, false));
        EXPECT_TRUE(becomes(id, "1"));
        return id;
    }

    std::string value(const std::string& sql)
    {
        std::string text = world.database.query(sql);
        // The trailing newline of the query's text is cut off, so single values can be compared
        // without it.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    std::string stateOf(int id) { return value("SELECT state FROM background_tasks WHERE id = " + std::to_string(id)); }
    bool becomes(int id, const std::string& state)
    {
        // The task's own thread writes the state, so it has to be polled and not read once.
        return vqtest::eventually([&] { return stateOf(id) == state; });
    }

    // The labs are declared before the manager and so are destroyed after it, because its tasks
    // use them until they end.
    vqtest::Lab lab;
    vqtest::Lab ruleLab;
    std::unique_ptr<tasks::UsersTasksManager> manager;
    std::unique_ptr<application::UsersTasksControl> control;
};

TEST_F(FrontendTaskRoutes, OneTaskIsReadByAnyoneWhoSeesItsGroup)
{
    const int sales = storeTask(kSales, da::BackgroundTaskState::Paused, "in sales");
    const int inLab = storeTask(kLab);

    const auto reply = send("GET", "/FRONTEND/BACKGROUNDTASK/" + std::to_string(sales));
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr task = utils::JsonValue::parseTextDefault(reply.body());
    ASSERT_TRUE(task);
    EXPECT_EQ(utils::JsonObject::get(task, "id")->asInt(), sales);
    EXPECT_EQ(utils::JsonObject::get(task, "type")->asInt(), 2);
    EXPECT_EQ(utils::JsonObject::get(task, "name")->asString(), "in sales");
    EXPECT_EQ(utils::JsonObject::get(task, "state")->asInt(), 2);
    EXPECT_EQ(reply.body().find('\n'), std::string::npos) << "compact";

    struct Case
    {
        std::string path;
        const char* user;
        int status;
    };
    // An existing task in a group the user cannot see gives 403, while an id that was never stored
    // gives 400, not 404.
    const std::vector<Case> cases{
        {"/FRONTEND/BACKGROUNDTASK/" + std::to_string(inLab), webtest::bobUuid, 200},
        {"/FRONTEND/BACKGROUNDTASK/" + std::to_string(sales), webtest::bobUuid, 403},
        {"/FRONTEND/BACKGROUNDTASK/" + std::to_string(inLab + 1000), webtest::aliceUuid, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send("GET", c.path, "", c.user).status(), c.status) << c.path << " " << c.user;
}

TEST_F(FrontendTaskRoutes, TheListShowsTheTasksOfTheGroupsTheUserMaySee)
{
    const int sales = storeTask(kSales);
    const int inLab = storeTask(kLab);
    // The list accepts an empty body and then answers without any filter but the user's groups.
    const auto all = send("POST", "/FRONTEND/BACKGROUNDTASKS/0", "");
    ASSERT_EQ(all.status(), 200) << all.body();
    EXPECT_TRUE(listsTask(all.body(), sales)) << all.body();
    EXPECT_TRUE(listsTask(all.body(), inLab));

    const auto bobs = send("POST", "/FRONTEND/BACKGROUNDTASKS/0", "", webtest::bobUuid);
    ASSERT_EQ(bobs.status(), 200) << bobs.body();
    EXPECT_FALSE(listsTask(bobs.body(), sales)) << bobs.body();
    EXPECT_TRUE(listsTask(bobs.body(), inLab));
}

TEST_F(FrontendTaskRoutes, RemovingARunningTaskAnswersOnlyAfterItsThreadHasRemovedIt)
{
    const int running = startTask(kSales);
    // This task has no thread, so its removal does not depend on a permit.
    const int idle = storeTask(kSales, da::BackgroundTaskState::Completed);
    // The running task's step ends once the removal is recorded; the reply must wait for that.
    auto releaser = std::async(std::launch::async, [&] {
        // The permit is given only after the removal shows up in action_history, so the step is
        // still held when the request is recorded. If it were granted earlier, the task could end
        // by itself and the test would prove nothing about waiting.
        if (vqtest::eventually([&] { return value("SELECT COUNT(*) FROM action_history WHERE operation = 3") != "0"; }))
            lab.grant(1);
    });
    const auto reply = send("POST", "/FRONTEND/BACKGROUNDTASK/REMOVE", selectionOf({running, idle}));
    // Joining first makes sure the second thread is done with the database before the checks
    // begin.
    releaser.get();
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(reply.body(), R"({"affectedRows": 2})");
    EXPECT_EQ(stateOf(running), "5");
    EXPECT_EQ(stateOf(idle), "5");
    // The finish event is already there when the reply has come, without any polling, and that is
    // the point of the test.
    EXPECT_TRUE(lab.has("finish " + std::to_string(running)));
    EXPECT_EQ(send("POST", "/FRONTEND/BACKGROUNDTASK/REMOVE", selectionOf({running}), webtest::bobUuid).status(), 403);
}

TEST_F(FrontendTaskRoutes, PausingSkipsTasksItCannotPauseAndCountsThemAll)
{
    const int rules = startTask(kSales, da::RuleMatchingTaskInfo::type);
    const int completed = storeTask(kSales, da::BackgroundTaskState::Completed);
    // Neither task can be paused by this route, one being of another kind and the other completed,
    // yet affectedRows is 2: it counts the selected tasks, not the changed ones.
    const auto searchOnly = send("POST", "/FRONTEND/SEARCHTASK/PAUSE", selectionOf({rules, completed}));
    ASSERT_EQ(searchOnly.status(), 200) << searchOnly.body();
    EXPECT_NE(searchOnly.body().find("\"affectedRows\": 2"), std::string::npos) << searchOnly.body();
    EXPECT_EQ(stateOf(rules), "1") << "a rule task is not a search task";
    EXPECT_EQ(stateOf(completed), "3");

    const int search = startTask(kLab);
    // The pause must meet the task inside its first step, or it stops before counting anything.
    ASSERT_TRUE(vqtest::eventually([&] { return lab.has("begin " + std::to_string(search) + " 1"); }));
    // The held step is released once state 2 is in the database, so the pause is in place before
    // the step ends. The request waits for the task meanwhile, which is why this runs on another
    // thread.
    auto releaser = std::async(std::launch::async, [&] {
        if (becomes(search, "2"))
            lab.grant(1);
    });
    const auto paused = send("POST", "/FRONTEND/BACKGROUNDTASK/PAUSE", selectionOf({search, completed}));
    releaser.get();
    ASSERT_EQ(paused.status(), 200) << paused.body();
    EXPECT_EQ(stateOf(search), "2");
    EXPECT_EQ(stateOf(completed), "3") << "a completed task is left alone";
    EXPECT_TRUE(lab.has("finish " + std::to_string(search)));

    // With the lab open no further step waits, so the resumed task can run through to state 3.
    lab.openAll();
    ASSERT_EQ(send("POST", "/FRONTEND/SEARCHTASK/RESUME", selectionOf({search})).status(), 200);
    ASSERT_TRUE(becomes(search, "3"));
    EXPECT_TRUE(lab.has("init " + std::to_string(search) + " restart=0 from=1")) << "a paused task continues";
}

TEST_F(FrontendTaskRoutes, ACompletedSearchBeginsAgainWithItsAccessRebuiltOnlyForACreatorStillKnown)
{
    // Both tasks are alike except for the creator: one belongs to alice, the other to an id that
    // is none of the fixture's users.
    const int known = storeTask(kSales, da::BackgroundTaskState::Completed);
    const int unknown =
        storeTask(kSales, da::BackgroundTaskState::Completed, "orphan", "0dd0dd00-0000-4000-8000-000000000001");
    // Cleared after the tasks are stored, so any row found at the end was written by the resume.
    world.database.query("DELETE FROM search_task_access");
    lab.openAll();
    const auto reply = send("POST", "/FRONTEND/SEARCHTASK/RESUME", selectionOf({known, unknown}));
    ASSERT_EQ(reply.status(), 200) << reply.body();
    for (const int id : {known, unknown})
    {
        // A completed task starts over, with restart=1 from step 0, unlike the paused one above,
        // which went on from step 1 with restart=0. The unknown creator does not prevent the run.
        EXPECT_TRUE(vqtest::eventually([&] { return lab.has("init " + std::to_string(id) + " restart=1 from=0"); }));
        EXPECT_TRUE(becomes(id, "3"));
    }
    // Had access been rebuilt for both, the text would hold two ids separated by a comma.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(task_id) FROM search_task_access"), std::to_string(known));
}

TEST_F(FrontendTaskRoutes, RenamingGivesEverySelectedTaskTheName)
{
    const int first = storeTask(kSales);
    const int second = storeTask(kLab);
    const auto reply = send("POST", "/FRONTEND/BACKGROUNDTASK/RENAME",
                            selectionOf({first, second}, R"(, "taskName": "weekly sweep")"));
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // DISTINCT gives a single line only if both rows carry the same name, so one comparison covers
    // tasks of two groups.
    EXPECT_EQ(value("SELECT DISTINCT name FROM background_tasks"), "weekly sweep");

    EXPECT_EQ(send("POST", "/FRONTEND/BACKGROUNDTASK/RENAME", "").status(), 400);
    EXPECT_TRUE(world.database.log.contains("Request renameBackgroundTask() contains empty body!"));
    EXPECT_EQ(send("POST", "/FRONTEND/BACKGROUNDTASK/RENAME", selectionOf({first})).status(), 400)
        << "without a task name";
}

using FrontendTaskRouteTable = frontendtest::FrontendRoutesFixture;

// The table is built directly for both values of the flag and no request is sent, so the plain
// fixture without a task manager is enough.
TEST_F(FrontendTaskRouteTable, PauseAndResumeOfEveryTaskKindAreLeftOutAfterTheDataMigration)
{
    const auto paths = [this](bool migrated) {
        std::vector<std::string> result;
        for (const application::FrontendRoute& route : application::frontendTaskRoutes(handler, migrated))
            result.push_back(route.path);
        return result;
    };
    const auto before = paths(false);
    const auto after = paths(true);
    for (const char* path : {"/FRONTEND/BACKGROUNDTASK/PAUSE", "/FRONTEND/BACKGROUNDTASK/RESUME"})
    {
        EXPECT_NE(std::find(before.begin(), before.end(), path), before.end()) << path;
        EXPECT_EQ(std::find(after.begin(), after.end(), path), after.end()) << path;
    }
    EXPECT_NE(std::find(after.begin(), after.end(), "/FRONTEND/SEARCHTASK/PAUSE"), after.end());
    // Rule matching over stored events goes too: after the migration the rules live in the cloud.
    EXPECT_NE(std::find(before.begin(), before.end(), "/FRONTEND/RULEMATCHINGTASK"), before.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), "/FRONTEND/RULEMATCHINGTASK"), after.end());
    // The difference of exactly three covers the two paths in the loop and the rule matching one,
    // so a further route lost in the migrated table would be noticed.
    EXPECT_EQ(after.size() + 3, before.size());
}

}  // namespace

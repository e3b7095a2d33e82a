// Search tasks over MariaDB: the stored definition, the batches and their stored progress, pausing and
// resuming, restarting, a search whose results cannot be stored, and the task manager running a search.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/EventSearchDataAccess.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IEventSearchData.h"
#include "db/access/SearchTaskInfo.h"
#include "support/Eventually.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "support/UsersTaskData.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/search/SearchDefinition.h"
#include "tasks/search/SearchTask.h"
#include "tasks/search/SearchTaskFactory.h"

namespace
{

using search_task::Lookup;

TEST(SearchDefinitionTest, ReadsKindLookupAttributeValueAndResultsStatement)
{
    struct Case
    {
        const char* text;
        tasks::SearchKind kind;
        Lookup lookup;
        std::int32_t attribute;
        const char* value;
        ESqlStatement results;
        const char* logged;  // fragment of the Error line, or empty when nothing is logged
    };
    const Case cases[] = {
        {R"({"simple": {"lookup": "Computers", "attribute": "IpAddress", "value": "10.1"}, "display": "Computers"})",
         tasks::SearchKind::Basic, Lookup::Computers, 2, "10.1",
         dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_COMPUTERS_IP">(), ""},
        {R"({"simple": {"lookup": "Executables", "attribute": "Sha1", "value": "ab"}, "display": "Computers"})",
         tasks::SearchKind::Basic, Lookup::Executables, 1, "ab",
         dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_COMPUTERS_EXES">(), ""},
        {R"({"simple": {"lookup": "Scripts", "attribute": "CommandLine", "value": "x"}, "display": "Scripts"})",
         tasks::SearchKind::Basic, Lookup::Scripts, 0, "x", dbc::sqlStatement<"UPDATE_SEARCH_RESULTS_SCRIPTS">(), ""},
        {R"({"simple": {"lookup": "Processes", "attribute": "Name", "value": "p"}, "display": "Processes"})",
         tasks::SearchKind::Basic, Lookup::Processes, 2, "p", dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">(),
         ""},
        {R"({"complex": "x = 1", "display": "Events"})", tasks::SearchKind::Advanced, Lookup::Events, 1, "x = 1",
         dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">(), ""},
        // Without "display" the search still runs, with the default results statement.
        {R"({"simple": {"lookup": "Alarms", "attribute": "RuleName", "value": "r"}})", tasks::SearchKind::Basic,
         Lookup::Alarms, 0, "r", dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">(), "Invalid query object!"},
        // Names are matched exactly: the kind stays none and the search finds nothing.
        {R"({"simple": {"lookup": "computers", "attribute": "Name", "value": "v"}, "display": "Computers"})",
         tasks::SearchKind::None, Lookup::Computers, 0, "", dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">(),
         "Unknown query object! {\"simple\""},
        {R"({"simple": {"lookup": "Alarms", "attribute": "Sha1", "value": "v"}, "display": "Alarms"})",
         tasks::SearchKind::Basic, Lookup::Alarms, 0, "", dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">(),
         "Unknown query object!"},
        {R"({"simple": {"lookup": "Alarms", "attribute": "Comment", "value": 5}, "display": "Alarms"})",
         tasks::SearchKind::Basic, Lookup::Alarms, 1, "", dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">(),
         "Invalid query object!"},
        {"not json", tasks::SearchKind::None, Lookup::Computers, 0, "",
         dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">(), "Invalid query object!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        vqtest::RecordingReporter log;
        const tasks::SearchDefinition definition = tasks::parseSearchTaskDefinition(c.text, log);
        EXPECT_EQ(definition.kind, c.kind);
        EXPECT_EQ(definition.lookup, c.lookup);
        EXPECT_EQ(definition.attribute, c.attribute);
        EXPECT_EQ(definition.value, c.value);
        EXPECT_EQ(definition.resultsStatement, c.results);
        if (*c.logged)
        {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].first, Error);
            EXPECT_NE(log.lines()[0].second.find(c.logged), std::string::npos) << log.lines()[0].second;
        }
        else
            EXPECT_TRUE(log.lines().empty());
    }
}

// The task's own steps, driven one at a time as the manager's thread would.
class SteppedSearch : public tasks::SearchTask
{
public:
    using SearchTask::finish;
    using SearchTask::initialize;
    using SearchTask::runLoopBody;
    using SearchTask::SearchTask;
};

class SearchDatabase : public vqtest::ShippedDataAccess
{
public:
    using ShippedDataAccess::ShippedDataAccess;
    dbc::IConnectionManager* connections() { return ShippedDatabase::m_connections.get(); }
};

class SearchTaskTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shipped = std::make_unique<SearchDatabase>("st"); }
    static void TearDownTestSuite() { shipped.reset(); }

    void SetUp() override
    {
        shipped->query("DELETE FROM background_tasks; DELETE FROM search_results; DELETE FROM clients; "
                       "DELETE FROM clients_groups");
        configure("[SearchTask]\nQueryStepSize=100\n");
    }

    void configure(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    // Computers 1 to last, named "host-<id>"; "web_1" at 7 and "webx1" at 8 show that "_" is no wildcard.
    static void addComputers(int first, int last)
    {
        shipped->query("INSERT INTO clients_groups (id, name, is_group) SELECT seq, CONCAT('host-', seq), 0 FROM seq_" +
                       std::to_string(first) + "_to_" + std::to_string(last) +
                       "; INSERT INTO clients (client_id) SELECT seq FROM seq_" + std::to_string(first) + "_to_" +
                       std::to_string(last));
    }

    int storeSearch(const std::string& query)
    {
        da::SearchTaskInfo task;
        task.name = "search";
        task.query = query;
        const std::optional<std::int32_t> made =
            shipped->create().area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 1);
        EXPECT_TRUE(made);
        const std::int32_t id = made.value_or(-1);
        return id;
    }

    std::unique_ptr<SteppedSearch> open(int id, bool restart)
    {
        auto task = std::make_unique<SteppedSearch>(id, restart, vqtest::searchTaskData(*shipped), log, *configuration,
                                                    shipped->statementsHandler(), utils::defaultTimeSource());
        auto stored = shipped->create().area<da::IBackgroundTasksData>()->getBackgroundTask(id, true);
        task->initialize(stored.get(), restart);
        return task;
    }

    static std::string value(const std::string& sql)
    {
        std::string text = shipped->query(sql);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    static std::string column(int id, const std::string& name)
    {
        return value("SELECT " + name + " FROM background_tasks WHERE id = " + std::to_string(id));
    }
    static std::string results(int id)
    {
        return value("SELECT GROUP_CONCAT(object_type, ':', object_id ORDER BY object_id) FROM search_results WHERE "
                     "task_id = " +
                     std::to_string(id));
    }

    static std::unique_ptr<SearchDatabase> shipped;
    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
};

std::unique_ptr<SearchDatabase> SearchTaskTest::shipped;

const std::string kHost2 =
    R"({"simple": {"lookup": "Computers", "attribute": "Name", "value": "host-2"}, "display": "Computers"})";

TEST_F(SearchTaskTest, BatchesWalkTheIdsStoringProgressAndResults)
{
    addComputers(1, 250);
    const int id = storeSearch(kHost2);
    auto task = open(id, false);
    EXPECT_EQ(column(id, "first_object_id"), "1");
    EXPECT_EQ(column(id, "last_object_id"), "251");
    EXPECT_NE(column(id, "from_date"), "NULL");

    EXPECT_TRUE(task->runLoopBody());
    EXPECT_EQ(column(id, "progress"), "40");
    EXPECT_EQ(column(id, "current_object_id"), "101");
    // host-2 and host-20..29 so far.
    EXPECT_EQ(column(id, "items_found"), "11");
    EXPECT_TRUE(task->runLoopBody());
    EXPECT_EQ(column(id, "progress"), "80");
    EXPECT_EQ(column(id, "state"), "0");
    EXPECT_FALSE(task->runLoopBody());
    EXPECT_EQ(column(id, "progress"), "100");
    EXPECT_EQ(column(id, "state"), "3");
    EXPECT_NE(column(id, "to_date"), "NULL");
    // host-2, host-20..29, host-200..250
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_results WHERE object_type = 3 AND task_id = " + std::to_string(id)),
              "62");
    EXPECT_EQ(column(id, "items_found"), "62");
    task->finish(utils::Ticks(25'000'000));
    EXPECT_TRUE(log.contains("Basic search (ID: " + std::to_string(id) + ") finished in 2.5s"));
}

TEST_F(SearchTaskTest, LikeWildcardsInTheValueAreSearchedLiterally)
{
    addComputers(1, 10);
    shipped->query("UPDATE clients_groups SET name = 'web_1' WHERE id = 7; UPDATE clients_groups SET name = 'webx1' "
                   "WHERE id = 8; UPDATE clients_groups SET name = '50%off' WHERE id = 9");
    struct Case
    {
        const char* value;
        const char* found;
    };
    for (const Case& c : {Case{"web_1", "3:7"}, Case{"WEB_", "3:7"}, Case{"0%", "3:9"}, Case{"%", "3:9"}})
    {
        SCOPED_TRACE(c.value);
        const int id =
            storeSearch(std::string(R"({"simple": {"lookup": "Computers", "attribute": "Name", "value": ")") + c.value +
                        R"("}, "display": "Computers"})");
        auto task = open(id, false);
        while (task->runLoopBody())
        {
        }
        EXPECT_EQ(results(id), c.found);
    }
}

TEST_F(SearchTaskTest, AResumedSearchKeepsItsIntervalAndARestartSearchesTheTableAnew)
{
    addComputers(1, 250);
    const int id = storeSearch(kHost2);
    {
        auto task = open(id, false);
        EXPECT_TRUE(task->runLoopBody());
    }
    // Rows added while paused lie outside the interval the search started with.
    addComputers(251, 300);
    {
        auto task = open(id, false);
        EXPECT_EQ(column(id, "last_object_id"), "251");
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_EQ(column(id, "progress"), "80");
        EXPECT_FALSE(task->runLoopBody());
    }
    EXPECT_EQ(column(id, "items_found"), "62");

    shipped->query("DELETE FROM search_results");
    auto again = open(id, true);
    EXPECT_EQ(column(id, "progress"), "0");
    EXPECT_EQ(column(id, "last_object_id"), "301");
    EXPECT_EQ(column(id, "to_date"), "NULL");
    while (again->runLoopBody())
    {
    }
    // host-2, 20..29, 200..299
    EXPECT_EQ(column(id, "items_found"), "111");
}

TEST_F(SearchTaskTest, ADefinitionOfNoKindCompletesAtOnceWithoutResults)
{
    addComputers(1, 10);
    const int id = storeSearch(R"({"simple": {"lookup": "Nothing", "attribute": "Name", "value": "host"}})");
    auto task = open(id, false);
    EXPECT_FALSE(task->runLoopBody());
    EXPECT_EQ(column(id, "state"), "3");
    EXPECT_EQ(results(id), "NULL");
    EXPECT_TRUE(log.contains("Unknown query object!"));
}

// The searches' area of a data access whose count of stored results gives no answer, as a step whose
// results cannot be confirmed.
class CountRefusingSearchData final : public da::EventSearchDataAccess
{
public:
    explicit CountRefusingSearchData(const std::shared_ptr<da::DataAccessCore>& core)
        : da::DataAccessArea(core), da::EventSearchDataAccess(core)
    {
    }
    std::optional<std::int64_t> getSearchRowsFound(std::int32_t) override { return std::nullopt; }
};

TEST_F(SearchTaskTest, AStepWhoseResultsCannotBeConfirmedEndsTheSearchFailedNotCompleted)
{
    addComputers(1, 250);
    const int id = storeSearch(kHost2);
    tasks::SearchTask::Data data = vqtest::searchTaskData(*shipped);
    data.areas = [this] {
        const da::DataAreas areas = shipped->create();
        return std::make_tuple(
            areas.area<da::IBackgroundTasksData>(),
            std::shared_ptr<da::IEventSearchData>(std::make_shared<CountRefusingSearchData>(areas.sharedCore())),
            areas.area<da::IDatabaseServerData>());
    };
    SteppedSearch task(id, false, std::move(data), log, *configuration, shipped->statementsHandler(),
                       utils::defaultTimeSource());
    auto stored = shipped->create().area<da::IBackgroundTasksData>()->getBackgroundTask(id, true);
    task.initialize(stored.get(), false);
    EXPECT_FALSE(task.runLoopBody());
    EXPECT_EQ(column(id, "state"), "6");
    EXPECT_EQ(column(id, "flags"), "1");
    EXPECT_EQ(column(id, "progress"), "40");
    EXPECT_NE(column(id, "to_date"), "NULL");
}

TEST_F(SearchTaskTest, TheManagerRunsASearchAndRemovesOneOnRequest)
{
    addComputers(1, 250);
    tasks::UsersTasksManager manager(vqtest::usersTasksData(*shipped), log, *configuration, 10);
    manager.registerTaskFactory(da::SearchTaskInfo::type,
                                std::make_unique<tasks::SearchTaskFactory>(vqtest::searchTaskData(*shipped),
                                                                           shipped->statementsHandler(),
                                                                           utils::defaultTimeSource()));
    const int done = storeSearch(kHost2);
    ASSERT_TRUE(manager.startTask(da::SearchTaskInfo::type, done, false));
    ASSERT_TRUE(vqtest::eventually([&] { return column(done, "state") == "3"; }));
    EXPECT_EQ(column(done, "items_found"), "62");

    const int removed = storeSearch(kHost2);
    ASSERT_TRUE(manager.startTask(da::SearchTaskInfo::type, removed, false));
    manager.deleteTask(removed, nullptr).wait();
    EXPECT_EQ(column(removed, "state"), "5");
    EXPECT_EQ(results(removed), "NULL");
    EXPECT_EQ(column(done, "items_found"), "62");
    manager.shutdown();
}

}  // namespace

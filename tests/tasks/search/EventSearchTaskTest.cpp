// Searches of stored events over MariaDB: each kind of place a value is found in, the maximum count of
// results, and a resumed search whose stored count already lies above a lowered maximum.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/SearchTaskInfo.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "support/UsersTaskData.h"
#include "tasks/search/SearchTask.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace event_search_task_test
{

class SteppedEventSearch : public tasks::SearchTask
{
public:
    using SearchTask::initialize;
    using SearchTask::runLoopBody;
    using SearchTask::SearchTask;
};

// The definition the console stores, with the value as a JSON string.
std::string eventsQuery(const std::string& value)
{
    std::string quoted;
    for (const char c : value)
    {
        if (c == '\\' || c == '"')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    return R"({"simple": {"lookup": "Events", "attribute": "Argument", "value": ")" + quoted +
           R"("}, "display": "Events"})";
}

class EventSearchTaskTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        shipped = std::make_unique<vqtest::ShippedDataAccess>("evsearch");
        // Windows paths are kept lower-cased below their location; "%SYSTEM%" is location kind 1.
        shipped->query("INSERT INTO files (fileId, fileName) VALUES (1, 'notepad.exe'), (2, 'notes.txt'), (3, "
                       "'hosts'), (4, 'report_1.doc')");
        shipped->query("INSERT INTO directories (dirId, dirName) VALUES (1, 'c:\\\\windows\\\\'), (2, "
                       "'c:\\\\users\\\\bob\\\\notepad\\\\'), (3, 'drivers\\\\etc\\\\')");
        shipped->query(
            "INSERT INTO events (eventId, client, timestamp, opcode, locationKind, dirId, fileId) VALUES (101, 100, "
            "'2026-01-01 00:00:01', 21, 0, 1, 1), (102, 100, '2026-01-01 00:00:02', 21, 0, 2, 2), (103, 100, "
            "'2026-01-01 00:00:03', 21, 1, 3, 3), (104, 100, '2026-01-01 00:00:04', 21, 0, 2, 4), (105, 100, "
            "'2026-01-01 00:00:05', 60, NULL, NULL, NULL), (106, 100, '2026-01-01 00:00:06', 61, NULL, NULL, NULL)");
        shipped->query("INSERT INTO dns_replies (replyId, replyHash, reply) VALUES (1, UNHEX(SHA2('a', 256)), "
                       "'evil.example'); INSERT INTO events_dns_reply (eventId, replyOrder, timestamp, replyType, "
                       "replyId) VALUES (105, 0, '2026-01-01 00:00:05', 5, 1)");
        shipped->query("INSERT INTO process_owners (ownerId, clientId, username) VALUES (1, 100, 'Mallory'); INSERT "
                       "INTO events_user_data (eventId, timestamp, targetUserId) VALUES (106, '2026-01-01 "
                       "00:00:06', 1)");
    }
    static void TearDownTestSuite() { shipped.reset(); }

    void SetUp() override
    {
        shipped->query("DELETE FROM background_tasks; DELETE FROM search_results");
        configure("");
    }

    void configure(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    int storeSearch(const std::string& value)
    {
        da::SearchTaskInfo task;
        task.name = "events";
        task.query = eventsQuery(value);
        const std::optional<std::int32_t> made =
            shipped->create().area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 1);
        EXPECT_TRUE(made);
        const std::int32_t id = made.value_or(-1);
        return id;
    }

    std::unique_ptr<SteppedEventSearch> open(int id, bool restart = false)
    {
        auto task =
            std::make_unique<SteppedEventSearch>(id, restart, vqtest::searchTaskData(*shipped), log, *configuration,
                                                 shipped->statementsHandler(), utils::defaultTimeSource());
        auto stored = shipped->create().area<da::IBackgroundTasksData>()->getBackgroundTask(id, true);
        task->initialize(stored.get(), restart);
        return task;
    }

    // Runs the search to its end; the number of slices it took.
    static int runToEnd(SteppedEventSearch& task)
    {
        int slices = 1;
        while (task.runLoopBody())
            ++slices;
        return slices;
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

    bool hasErrors() const
    {
        for (const auto& [level, text] : log.lines())
            if (level >= Error)
                return true;
        return false;
    }

    static inline std::unique_ptr<vqtest::ShippedDataAccess> shipped;
    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
};

TEST_F(EventSearchTaskTest, EachPlaceAValueIsKeptInFindsItsEvents)
{
    struct Case
    {
        const char* value;
        const char* found;
    };
    const Case cases[] = {
        // File names: exact, leading and middle, whatever the case.
        {"NOTEPAD.EXE", "8:101"},
        {"note", "8:101,8:102,8:104"},
        // Directory names: a directory's last component, its start and its middle.
        {"notepad", "8:101,8:102,8:104"},
        {"windows", "8:101"},
        // A path joined from directory and file; a leading separator is not part of the value.
        {R"(C:\Windows\notepad.exe)", "8:101"},
        {R"(\C:\Users\Bob\notepad\notes)", "8:102"},
        // A path below a location the events keep apart from their directory.
        {R"(%SYSTEM%\drivers\etc\hosts)", "8:103"},
        {R"(%WINDIR%\drivers\etc\hosts)", "NULL"},
        // '_' is no wildcard.
        {"report_1", "8:104"},
        {"report%1", "NULL"},
        // A DNS answer and a user name.
        {"evil.exa", "8:105"},
        {"mallory", "8:106"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const int id = storeSearch(c.value);
        auto task = open(id);
        runToEnd(*task);
        EXPECT_EQ(column(id, "state"), "3");
        EXPECT_EQ(column(id, "flags"), "0");
        EXPECT_EQ(column(id, "progress"), "100");
        EXPECT_EQ(results(id), c.found);
    }
    EXPECT_FALSE(hasErrors());
}

TEST_F(EventSearchTaskTest, ASearchStopsAtTheMaximumCountOfResults)
{
    configure("[SearchTask]\nMaxResultsCount=2\n");
    // "notepad" finds three events by its directories alone; no step is allowed more than is left.
    const int id = storeSearch("notepad");
    auto task = open(id);
    runToEnd(*task);
    EXPECT_EQ(column(id, "state"), "3");
    EXPECT_EQ(column(id, "flags"), "2");
    EXPECT_EQ(column(id, "items_found"), "2");
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_results WHERE task_id = " + std::to_string(id)), "2");
}

TEST_F(EventSearchTaskTest, AResumedSearchAboveALoweredMaximumIsAllowedNothingAndEndsTruncated)
{
    const int id = storeSearch("notepad");
    {
        auto task = open(id);
        // The exact file name finds nothing, the directory's last component two events, the leading file
        // name one more; the search goes on.
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_EQ(column(id, "items_found"), "3");
        EXPECT_EQ(column(id, "state"), "0");
    }
    configure("[SearchTask]\nMaxResultsCount=1\n");
    log.clear();
    auto resumed = open(id);
    EXPECT_FALSE(resumed->runLoopBody());
    EXPECT_EQ(column(id, "state"), "3");
    EXPECT_EQ(column(id, "flags"), "2");
    EXPECT_EQ(column(id, "items_found"), "3");
    EXPECT_FALSE(hasErrors());
}

TEST_F(EventSearchTaskTest, ResumingContinuesAtTheStoredStepAndPosition)
{
    configure("[SearchTask]\nEnableAnyMatchSteps=0\n");
    const int id = storeSearch("note");
    {
        auto task = open(id);
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_TRUE(task->runLoopBody());
    }
    EXPECT_EQ(column(id, "step_index"), "3");
    EXPECT_EQ(column(id, "progress"), "50");
    EXPECT_EQ(results(id), "8:101,8:102");
    auto resumed = open(id);
    EXPECT_EQ(runToEnd(*resumed), 3);
    EXPECT_EQ(column(id, "state"), "3");
    EXPECT_EQ(results(id), "8:101,8:102,8:104");
}

}  // namespace event_search_task_test

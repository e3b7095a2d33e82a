// Search tasks over fakes of the areas they call: the stored definition, the batches and their stored progress,
// pausing and resuming, restarting, a search whose results cannot be stored, and the task manager running a
// search. What the search statements find in a real database is tested with the area (DataAccessEventSearchTest).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/vocabulary/tasks/TaskVocabulary.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/SearchTaskInfo.h"
#include "support/Eventually.h"
#include "support/FakeActionHistoryData.h"
#include "support/RecordingReporter.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/search/SearchDefinition.h"
#include "tasks/search/SearchTaskFactory.h"
#include "tests/tasks/search/FoundSearchRows.h"
#include "tests/tasks/search/SearchTaskOnFakes.h"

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

using State = da::BackgroundTaskState;
using Search = vqtest::FoundSearchRows::Search;

class SearchTaskTest : public vqtest::SearchTaskOnFakes
{
protected:
    void SetUp() override
    {
        configure("[SearchTask]\nQueryStepSize=100\n");
        computers(1, 250);
    }

    // The ids of the stored computers.
    void computers(std::int64_t first, std::int64_t last) { tableIds(first, last); }

    // What the slice of computers beginning at each id finds.
    void finding(std::map<std::int64_t, std::int64_t> bySlice)
    {
        rows->finds = [bySlice = std::move(bySlice)](const Search& search) {
            const auto found = bySlice.find(search.from);
            return found == bySlice.end() ? 0 : found->second;
        };
    }
};

const std::string kHost2 =
    R"({"simple": {"lookup": "Computers", "attribute": "Name", "value": "host-2"}, "display": "Computers"})";

// host-2 and host-20..29 in the first hundred ids, host-200 in the second, host-201..250 in the rest.
const std::map<std::int64_t, std::int64_t> kHost2Slices{{1, 11}, {101, 1}, {201, 50}};

TEST_F(SearchTaskTest, BatchesWalkTheIdsStoringProgressAndResults)
{
    finding(kHost2Slices);
    const int id = stored->add(kHost2);
    auto task = open(id, false);
    EXPECT_EQ(server->script.count("getMinMax"), 1u);
    EXPECT_EQ(stored->record(id).firstObjectId, 1);
    EXPECT_EQ(stored->record(id).lastObjectId, 251);
    EXPECT_TRUE(stored->record(id).fromDate.has_value());
    EXPECT_TRUE(rows->searches().empty());

    EXPECT_TRUE(task->runLoopBody());
    EXPECT_EQ(stored->record(id).progress, 40u);
    EXPECT_EQ(stored->record(id).currentObjectId, 101);
    EXPECT_EQ(stored->record(id).itemsFound, 11u);
    EXPECT_TRUE(task->runLoopBody());
    EXPECT_EQ(stored->record(id).progress, 80u);
    EXPECT_TRUE(stored->states(id).empty()) << "still running";
    EXPECT_FALSE(task->runLoopBody());
    EXPECT_EQ(stored->record(id).progress, 100u);
    EXPECT_EQ(stored->states(id), std::vector<State>{State::Completed});
    EXPECT_TRUE(stored->record(id).toDate.has_value());
    EXPECT_EQ(stored->record(id).itemsFound, 62u);

    // Slices of the step size over the computers' table, the last one stopping at the end of the interval;
    // the value goes to the statement as it was written.
    const std::vector<Search> searches = rows->searches();
    ASSERT_EQ(searches.size(), 3u);
    const std::int64_t from[] = {1, 101, 201};
    const std::int64_t to[] = {101, 201, 251};
    for (std::size_t i = 0; i < searches.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(searches[i].operation, "searchActionsDirect");
        EXPECT_EQ(searches[i].statement, dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NAME">());
        EXPECT_EQ(searches[i].repeats, std::vector<std::int32_t>{2});
        EXPECT_EQ(searches[i].taskId, id);
        EXPECT_EQ(searches[i].from, from[i]);
        EXPECT_EQ(searches[i].to, to[i]);
        EXPECT_EQ(searches[i].text, "host-2");
    }
    // Each step moves its buffer into the results before it counts them; the last one counts the kind's results
    // into the task once.
    const std::vector<std::string> step{"searchActionsDirect", "copySearchBufferToSearchResults", "getSearchRowsFound"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), step.begin(), step.end());
    expected.push_back("updateBackgroundTaskSearchResults");
    EXPECT_EQ(rows->script.calls(), expected);

    // Each step's buffer lives on its connection, its results and progress are stored in one transaction, and
    // the buffer is emptied for the connection's next step.
    ASSERT_EQ(connections().size(), 3u);
    for (const auto& connection : connections())
    {
        const std::vector<std::string> texts = connection->texts();
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_TRUE(texts[0].starts_with("CREATE TEMPORARY TABLE IF NOT EXISTS `background_task_search_buffer` ("))
            << texts[0];
        EXPECT_EQ(texts[1], statements->getStatement(dbc::sqlStatement<"START_TRANSACTION">()).text);
        EXPECT_EQ(texts[2], statements->getStatement(dbc::sqlStatement<"COMMIT">()).text);
        EXPECT_EQ(texts[3], "TRUNCATE TABLE `background_task_search_buffer`");
        EXPECT_EQ(connection->nestingDepth(), 0u);
    }

    task->finish(utils::Ticks(25'000'000));
    EXPECT_TRUE(log.contains("Basic search (ID: " + std::to_string(id) + ") finished in 2.5s"));
}

TEST_F(SearchTaskTest, AResumedSearchKeepsItsIntervalAndARestartSearchesTheTableAnew)
{
    finding(kHost2Slices);
    const int id = stored->add(kHost2);
    {
        auto task = open(id, false);
        EXPECT_TRUE(task->runLoopBody());
    }
    // Rows added while paused lie outside the interval the search started with.
    computers(1, 300);
    {
        auto task = open(id, false);
        EXPECT_EQ(stored->record(id).lastObjectId, 251);
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_EQ(stored->record(id).progress, 80u);
        EXPECT_FALSE(task->runLoopBody());
    }
    EXPECT_EQ(stored->record(id).itemsFound, 62u);
    const std::vector<Search> resumed = rows->searches();
    ASSERT_EQ(resumed.size(), 3u);
    EXPECT_EQ(resumed[1].from, 101) << "the resumed search goes on where it stopped";
    EXPECT_EQ(resumed[2].to, 251);

    // The results dropped, as the manager's resume of a completed search drops them.
    rows = std::make_shared<vqtest::FoundSearchRows>();
    finding({{1, 11}, {101, 1}, {201, 99}});
    auto again = open(id, true);
    EXPECT_EQ(stored->record(id).progress, 0u);
    EXPECT_EQ(stored->record(id).lastObjectId, 301);
    EXPECT_FALSE(stored->record(id).toDate.has_value());
    while (again->runLoopBody())
    {
    }
    // host-2, 20..29, 200..299
    EXPECT_EQ(stored->record(id).itemsFound, 111u);
    const std::vector<Search> anew = rows->searches();
    ASSERT_EQ(anew.size(), 3u);
    EXPECT_EQ(anew[0].from, 1);
    EXPECT_EQ(anew[2].to, 301);
}

TEST_F(SearchTaskTest, ADefinitionOfNoKindCompletesAtOnceWithoutResults)
{
    const int id = stored->add(R"({"simple": {"lookup": "Nothing", "attribute": "Name", "value": "host"}})");
    auto task = open(id, false);
    EXPECT_FALSE(task->runLoopBody());
    EXPECT_EQ(stored->states(id), std::vector<State>{State::Completed});
    EXPECT_TRUE(rows->searches().empty());
    EXPECT_EQ(stored->record(id).itemsFound, 0u);
    EXPECT_TRUE(log.contains("Unknown query object!"));
}

TEST_F(SearchTaskTest, AStepWhoseResultsCannotBeConfirmedEndsTheSearchFailedNotCompleted)
{
    rows->refuseCount = true;
    const int id = stored->add(kHost2);
    auto task = open(id, false);
    EXPECT_FALSE(task->runLoopBody());
    EXPECT_EQ(stored->states(id), std::vector<State>{State::Failed});
    EXPECT_EQ(stored->record(id).flags, 1u);
    EXPECT_EQ(stored->record(id).progress, 40u);
    EXPECT_TRUE(stored->record(id).toDate.has_value());
}

TEST_F(SearchTaskTest, TheManagerRunsASearchAndRemovesOneOnRequest)
{
    finding(kHost2Slices);
    const auto history = std::make_shared<vqtest::FakeActionHistoryData>();
    tasks::UsersTasksManager manager(
        [this, history] {
            return std::make_tuple(std::shared_ptr<da::IBackgroundTasksData>(stored),
                                   std::shared_ptr<da::IActionHistoryData>(history));
        },
        log, *configuration, 10);
    manager.registerTaskFactory(da::SearchTaskInfo::type,
                                std::make_unique<tasks::SearchTaskFactory>(data(), *statements, clock));
    const int done = stored->add(kHost2);
    ASSERT_TRUE(manager.startTask(da::SearchTaskInfo::type, done, false));
    ASSERT_TRUE(vqtest::eventually([&] { return stored->stateOf(done) == State::Completed; }));
    EXPECT_EQ(stored->record(done).itemsFound, 62u);

    const int removed = stored->add(kHost2);
    ASSERT_TRUE(manager.startTask(da::SearchTaskInfo::type, removed, false));
    manager.deleteTask(removed, nullptr).wait();
    EXPECT_EQ(stored->stateOf(removed), State::Removed);
    // The stored task goes with its results; the other search's stay.
    EXPECT_EQ(stored->script.count("deleteBackgroundTask"), 1u);
    EXPECT_EQ(stored->stateOf(done), State::Completed);
    EXPECT_EQ(stored->record(done).itemsFound, 62u);
    manager.shutdown();
}

}  // namespace

// The search statements of the searches' area on MariaDB: what a slice of ids finds into the connection's search
// buffer, moving the buffer into the task's stored results, and counting them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IEventSearchData.h"
#include "db/access/SearchTaskInfo.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class DataAccessEventSearch : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM search_results; DELETE FROM background_tasks; DELETE FROM clients;"
              "DELETE FROM clients_groups WHERE id <> 1");
    }

    // Computers first + 1000 to last + 1000 named "host-<first>" to "host-<last>".
    static void addComputers(int first, int last)
    {
        const std::string seq = "seq_" + std::to_string(first + 1000) + "_to_" + std::to_string(last + 1000);
        query("INSERT INTO clients_groups (id, parent_id, name, is_group) SELECT seq, 1, CONCAT('host-', seq - 1000), 0 "
              "FROM " +
              seq + "; INSERT INTO clients (client_id) SELECT seq FROM " + seq);
    }

    std::int32_t storeTask(da::DataAreas& data)
    {
        da::SearchTaskInfo task;
        task.name = "search";
        task.query = "{}";
        const std::optional<std::int32_t> id =
            data.area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 1);
        EXPECT_TRUE(id);
        return id.value_or(-1);
    }

    // The buffer the search statements fill, on the connection the areas of data run on, as the task makes it.
    static void createBuffer(da::DataAreas& data)
    {
        const std::shared_ptr<dbc::Connection> connection = data.core().getConnection();
        connection->createStatement()->execute(
            dbc::SqlRequest(0, "CREATE TEMPORARY TABLE IF NOT EXISTS background_task_search_buffer (task_id INT NOT "
                               "NULL, object_type INT NOT NULL, object_id BIGINT NOT NULL, PRIMARY KEY (task_id, "
                               "object_type, object_id))"));
    }

    static std::string results(std::int32_t id)
    {
        std::string text = query(
            "SELECT GROUP_CONCAT(object_type, ':', object_id - 1000 ORDER BY object_id) FROM search_results WHERE "
            "task_id = " +
            std::to_string(id));
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
};

TEST_F(DataAccessEventSearch, ASliceOfComputersFindsItsNamesIntoTheResultsOfTheTask)
{
    addComputers(1, 250);
    auto data = make();
    createBuffer(data);
    const std::int32_t id = storeTask(data);
    const auto search = data.area<da::IEventSearchData>();
    EXPECT_EQ(search->getSearchRowsFound(id), std::optional<std::int64_t>(0)) << "no results yet: a count of 0";

    // host-2 and host-20..29 in the first slice, host-200 in the second, host-201..250 in the rest: each slice
    // finds only its own ids, and moving the buffer again stores nothing twice.
    struct Slice
    {
        std::int64_t first;
        std::int32_t step;
        std::int64_t found;
    };
    for (const Slice& slice : {Slice{1001, 100, 11}, Slice{1101, 100, 12}, Slice{1201, 50, 62}})
    {
        SCOPED_TRACE(slice.first);
        search->searchActionsDirect(dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NAME">(), {2}, id, slice.first, "host-2",
                                    slice.step);
        search->copySearchBufferToSearchResults();
        EXPECT_EQ(search->getSearchRowsFound(id), std::optional<std::int64_t>(slice.found));
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM search_results WHERE object_type = 3 AND task_id = " + std::to_string(id)),
              "62\n");
    EXPECT_EQ(search->updateBackgroundTaskSearchResults(id, dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">()),
              1u);
    EXPECT_EQ(query("SELECT items_found FROM background_tasks WHERE id = " + std::to_string(id)), "62\n");
}

TEST_F(DataAccessEventSearch, LikeWildcardsInTheValueAreSearchedLiterally)
{
    addComputers(1, 10);
    query("UPDATE clients_groups SET name = 'web_1' WHERE id = 1007; UPDATE clients_groups SET name = 'webx1' "
          "WHERE id = 1008; UPDATE clients_groups SET name = '50%off' WHERE id = 1009");
    struct Case
    {
        const char* value;
        const char* found;
    };
    for (const Case& c : {Case{"web_1", "3:7"}, Case{"WEB_", "3:7"}, Case{"0%", "3:9"}, Case{"%", "3:9"}})
    {
        SCOPED_TRACE(c.value);
        auto data = make();
        createBuffer(data);
        const std::int32_t id = storeTask(data);
        const auto search = data.area<da::IEventSearchData>();
        search->searchActionsDirect(dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NAME">(), {2}, id, 1001, c.value, 100);
        search->copySearchBufferToSearchResults();
        EXPECT_EQ(results(id), c.found);
    }
}

}  // namespace

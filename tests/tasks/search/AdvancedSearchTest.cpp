// What the rows an advanced search's statements select come to: each process once, by its first match,
// across slices; every match of a per-event rule; and the event before a paired one along with it.
#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

#include "db/access/SearchResultRow.h"
#include "tasks/search/AdvancedSearch.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace advanced_search_test
{

std::vector<std::int64_t> idsOf(const std::vector<da::SearchResultRow>& rows)
{
    std::vector<std::int64_t> ids;
    for (const da::SearchResultRow& row : rows)
    {
        EXPECT_EQ(row.taskId, 7);
        EXPECT_EQ(row.objectType, da::kStoredEventSearchResult);
        ids.push_back(row.objectId);
    }
    return ids;
}

TEST(AdvancedSearchTest, AProcessIsReportedOnceAcrossSlicesUnlessTheRuleIsPerEvent)
{
    std::unordered_set<std::int64_t> reported;
    // Slice one: process 1 twice, process 2 once.
    EXPECT_EQ(idsOf(tasks::AdvancedSearch::reduceSqlRows({10, 11, 12}, {1, 1, 2}, {21, 21, 21}, false, reported, 7)),
              (std::vector<std::int64_t>{10, 12}));
    // Slice two: process 1 again is left out, process 3 is new.
    EXPECT_EQ(idsOf(tasks::AdvancedSearch::reduceSqlRows({20, 21}, {1, 3}, {21, 21}, false, reported, 7)),
              (std::vector<std::int64_t>{21}));

    std::unordered_set<std::int64_t> perEvent;
    EXPECT_EQ(idsOf(tasks::AdvancedSearch::reduceSqlRows({10, 11, 12}, {1, 1, 2}, {21, 21, 21}, true, perEvent, 7)),
              (std::vector<std::int64_t>{10, 11, 12}));
    EXPECT_EQ(perEvent, (std::unordered_set<std::int64_t>{1, 2}));
}

TEST(AdvancedSearchTest, APairedOpcodeBringsTheEventBeforeItAfterTheKeptRows)
{
    std::unordered_set<std::int64_t> reported;
    EXPECT_EQ(idsOf(tasks::AdvancedSearch::reduceSqlRows({30, 40, 50, 60}, {1, 2, 3, 1}, {201, 21, 203, 201}, false,
                                                         reported, 7)),
              (std::vector<std::int64_t>{30, 40, 50, 29, 49}));
}

}  // namespace advanced_search_test

/*
 * Runs the save of one computer's module figures step by step against a real database. A batch
 * supplies its records through a callback, prepareToSave() turns them into a table, and SQL
 * statements mark in it which modules this computer sees or executes for the first time.
 * upsertStatistics() then merges the figures into modules_statistics, and the marks are read back
 * for comparison.
 */
#include "eventwriter/delayed/ISqlModulesStatisticsWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DelayedWritersDb.h"
#include "db/ResultSet.h"
#include "events/sql/TempTableHandler.h"
#include "eventwriter/delayed/IModuleStatistics.h"

namespace
{

// 2026-12-01 10:00:00 UTC.
constexpr std::int64_t kStatementsDay = 17961192000000000;

// Sets no sightings, so first_seen stays NULL in the stored row. Index 5 ends up in
// starts_and_loads and index 9 in all_events.
class StatementsModuleStatistics : public eventwriter::IModuleStatistics
{
public:
    StatementsModuleStatistics(std::int64_t moduleId, std::int64_t starts) : m_moduleId(moduleId)
    {
        m_seen.firstRegistered = kStatementsDay;
        m_seen.signType = 2;
        m_counters[5] = starts;
        m_counters[9] = 10;
    }
    std::int64_t moduleId() const override { return m_moduleId; }
    std::int32_t groupId() const override { return 10; }
    const eventwriter::ModuleSeenData& seenData() const override { return m_seen; }
    const eventwriter::ModuleCounters& counters() const override { return m_counters; }
    // Zero although the test expects marks of 1, which shows that the marks come from the SQL
    // statements and not from the record.
    std::int32_t seenCount() const override { return 0; }
    std::int32_t executedCount() const override { return 0; }

private:
    std::int64_t m_moduleId;
    eventwriter::ModuleSeenData m_seen;
    // The braces zero all counters before the constructor body sets two of them; without them the
    // others would hold undefined values.
    eventwriter::ModuleCounters m_counters{};
};

// The per-computer figures of one batch, as the writer's worker hands them over.
class BatchModulesStatistics : public eventwriter::ISqlModulesStatisticsWriter
{
public:
    using eventwriter::ISqlModulesStatisticsWriter::ISqlModulesStatisticsWriter;

    void forEachStatistics(const StatisticsCallback& callback) const override
    {
        for (const auto& record : records)
            callback(record);
    }
    std::size_t statisticsCount() const override { return records.size(); }

    // Public so that a test can swap the records between saves while using the same writer.
    std::vector<StatementsModuleStatistics> records;
};

class ISqlModulesStatisticsWriterTest : public vqtest::DelayedWritersDb
{
protected:
    // The per-computer save: mark first sightings and executions, merge, read the marks back.
    std::map<std::int64_t, std::pair<int, int>> save(const BatchModulesStatistics& batch)
    {
        // All steps share this connection, since a MySQL temporary table can be seen only by the
        // session that created it.
        auto connection = connections->getConnection(1);
        auto table = batch.prepareToSave(*connection);
        // Without a table there is nothing to mark or merge, and the pointer is dereferenced right
        // below.
        if (!table)
            return {};
        const dbc::SqlIdentifier name(table->tableName());
        auto statement = connection->createStatement();
        // Must run before the merge: once the batch's rows are in modules_statistics, a new module
        // could no longer be told from a known one.
        statement->executeUpdate(
            catalogue->formatStatement(dbc::sqlStatement<"UPDATE_MODULES_STATISTICS_TEMPTABLE">(), name));
        batch.upsertStatistics(*table, *connection);
        std::map<std::int64_t, std::pair<int, int>> marks;
        auto rows = statement->executeQuery(
            catalogue->formatStatement(dbc::sqlStatement<"GET_UPDATED_SEEN_AND_EXECUTED_COUNT">(), name));
        // A module with neither mark gives no row here, so it is missing from the map instead of
        // appearing as {0, 0}.
        while (rows->next())
            marks[rows->getInt64(0)] = {rows->getInt32(1), rows->getInt32(2)};
        return marks;
    }
};

TEST_F(ISqlModulesStatisticsWriterTest, AComputerCountsAsSeeingAndExecutingAModuleOnlyTheFirstTime)
{
    BatchModulesStatistics batch(log, *catalogue, nullptr);
    EXPECT_TRUE(save(batch).empty());
    EXPECT_EQ(query("SELECT COUNT(*) FROM modules_statistics"), "0");

    batch.records = {StatementsModuleStatistics(1, 0), StatementsModuleStatistics(2, 3)};
    EXPECT_EQ(save(batch), (std::map<std::int64_t, std::pair<int, int>>{{1, {1, 0}}, {2, {1, 1}}}));
    // Module 1 was seen before but starts for the first time, giving {0, 1}. Module 2 had 3 starts
    // in the first save, so nothing is new and it has no entry.
    batch.records = {StatementsModuleStatistics(1, 1), StatementsModuleStatistics(2, 1)};
    EXPECT_EQ(save(batch), (std::map<std::int64_t, std::pair<int, int>>{{1, {0, 1}}}));
    // The figures add up whether or not a mark was set: module 2 has 3 + 1 starts, and both
    // modules have 10 + 10 events.
    EXPECT_EQ(query("SELECT module_id, starts_and_loads, all_events, sign_type, first_seen IS NULL FROM "
                    "modules_statistics ORDER BY module_id"),
              "1\t1\t20\t2\t1\n2\t4\t20\t2\t1");
}

}  // namespace

#include "eventwriter/SqlCycleLedger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "support/ShippedDataAccess.h"

namespace
{

// The ledger over a database with the shipped schema, and rows written as a cycle writes them: the computer's
// events, processes and alarms and the rows of other tables that point at them.
class SqlCycleLedgerDb : public ::testing::Test
{
protected:
    class Data : public vqtest::ShippedDataAccess
    {
    public:
        Data() : ShippedDataAccess("cycle_ledger") {}
        dbc::IConnectionManager& connections() { return *ShippedDatabase::m_connections; }
    };

    eventwriter::SqlCycleLedger ledger()
    {
        return eventwriter::SqlCycleLedger(data.log, data.connections(), data.statementsHandler(),
                                           da::supplyDataArea<da::IDatabaseServerData>(data));
    }

    // One event with its rename row, one process with a loaded module row and one alarm of that process with
    // its risk score row; the ids of the event and the process are given.
    void writeRows(int client, std::int64_t eventId, std::int64_t processId)
    {
        data.query(fmt::format("INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, "
                               "p_last_used, processId) VALUES (1, 1, {}, '2024-01-01', 1, 1, '2024-01-01', {})",
                               client, processId));
        data.query(fmt::format("INSERT INTO loaded_modules (processId, moduleId, mfId, mdId, mountPoint) VALUES "
                               "({}, 1, 1, 1, 1)",
                               processId));
        data.query(fmt::format("INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES ({}, {}, "
                               "'2024-01-01', 1, {})",
                               eventId, client, processId));
        data.query(
            fmt::format("INSERT INTO events_file_rename (eventId, timestamp) VALUES ({}, '2024-01-01')", eventId));
        data.query(fmt::format("INSERT INTO alarms (created, client_id, process_id, event_id) VALUES "
                               "(UTC_TIMESTAMP(3), {}, {}, {}); INSERT INTO alarm_risk_scores (alarm_id, process_id, "
                               "score_increase, action_flag) VALUES (LAST_INSERT_ID(), 1, 1, 1)",
                               client, processId, eventId));
    }

    // The answer without its line end.
    std::string one(const std::string& sql)
    {
        std::string text = data.query(sql);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    // Rows of each table.
    std::string counts()
    {
        return one("SELECT (SELECT COUNT(*) FROM events), (SELECT COUNT(*) FROM events_file_rename), "
                   "(SELECT COUNT(*) FROM processes), (SELECT COUNT(*) FROM loaded_modules), "
                   "(SELECT COUNT(*) FROM alarms), (SELECT COUNT(*) FROM alarm_risk_scores)");
    }

    std::int64_t recorded(const char* column, int client)
    {
        return std::stoll(one(fmt::format("SELECT {} FROM ingestion_cycles WHERE client = {}", column, client)));
    }

    Data data;
};

TEST_F(SqlCycleLedgerDb, ARecoveryRemovesWhatAnUnfinishedCycleWroteAndNothingElse)
{
    // Rows stored before the cycle, of the computer and of another one.
    // (Below the first id the server hands out, whatever database the process-wide numbering saw first.)
    writeRows(7, 1, 1);
    writeRows(8, 2, 2);
    const std::string before = counts();

    eventwriter::SqlCycleLedger cycles = ledger();
    cycles.beginCycle(7);
    const std::int64_t firstEvent = recorded("firstEventId", 7);
    const std::int64_t firstProcess = recorded("firstProcessId", 7);
    // The cycle writes; another computer's cycle writes after it, with later ids.
    writeRows(7, firstEvent, firstProcess);
    writeRows(7, firstEvent + 5, firstProcess + 5);
    writeRows(8, firstEvent + 6, firstProcess + 6);
    ASSERT_NE(counts(), before);

    // The server died: a start removes the cycle's rows, and only them.
    EXPECT_TRUE(ledger().recover().empty());
    EXPECT_EQ(one("SELECT COUNT(*) FROM ingestion_cycles"), "0");
    EXPECT_EQ(one("SELECT GROUP_CONCAT(eventId ORDER BY eventId) FROM events"), fmt::format("1,2,{}", firstEvent + 6));
    EXPECT_EQ(one("SELECT GROUP_CONCAT(eventId ORDER BY eventId) FROM events_file_rename"),
              fmt::format("1,2,{}", firstEvent + 6));
    EXPECT_EQ(one("SELECT GROUP_CONCAT(processId ORDER BY processId) FROM processes"),
              fmt::format("1,2,{}", firstProcess + 6));
    EXPECT_EQ(one("SELECT GROUP_CONCAT(processId ORDER BY processId) FROM loaded_modules"),
              fmt::format("1,2,{}", firstProcess + 6));
    EXPECT_EQ(one("SELECT GROUP_CONCAT(client_id ORDER BY id) FROM alarms"), "7,8,8");
    EXPECT_EQ(one("SELECT COUNT(*) FROM alarm_risk_scores a JOIN alarms b ON b.id = a.alarm_id"), "3");
    EXPECT_EQ(one("SELECT COUNT(*) FROM alarm_risk_scores"), "3");
    EXPECT_TRUE(data.log.contains("Removed what an interrupted processing cycle of computer 7 stored (2 events, 2 "
                                  "processes, 2 alarms)"));
}

TEST_F(SqlCycleLedgerDb, AnEndedCycleKeepsItsRowsAndNamesItsBundlesUntilTheyAreForgotten)
{
    eventwriter::SqlCycleLedger cycles = ledger();
    cycles.beginCycle(7);
    writeRows(7, recorded("firstEventId", 7), recorded("firstProcessId", 7));
    cycles.completeCycle(7, {u"UnprocessedEvents/pc/1.bin", u"", u"UnprocessedEvents/pc/\u00e9.bin"});
    const std::string stored = counts();

    // Stored but maybe not archived: a start archives them without storing them again.
    EXPECT_EQ(ledger().recover(),
              (std::unordered_set<std::u16string>{u"UnprocessedEvents/pc/1.bin", u"UnprocessedEvents/pc/\u00e9.bin"}));
    EXPECT_EQ(counts(), stored);

    cycles.forgetBundles({u"UnprocessedEvents/pc/1.bin"});
    EXPECT_EQ(ledger().recover(), (std::unordered_set<std::u16string>{u"UnprocessedEvents/pc/\u00e9.bin"}));

    // A failed cycle keeps what it wrote: its processed bundles are archived as they are.
    cycles.beginCycle(9);
    writeRows(9, recorded("firstEventId", 9) + 100, recorded("firstProcessId", 9) + 100);
    cycles.abandonCycle(9);
    const std::string kept = counts();
    ledger().recover();
    EXPECT_EQ(counts(), kept);
}

TEST_F(SqlCycleLedgerDb, AFailedCycleRemovesItsRowsAtOnceOrBeforeTheComputersNextCycle)
{
    writeRows(7, 1, 1);
    const std::string before = counts();
    eventwriter::SqlCycleLedger cycles = ledger();

    // Rolled back at once: the rows go, and the cycle is no longer open.
    cycles.beginCycle(7);
    writeRows(7, recorded("firstEventId", 7), recorded("firstProcessId", 7));
    EXPECT_TRUE(cycles.rollbackCycle(7));
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(one("SELECT COUNT(*) FROM ingestion_cycles"), "0");
    // Nothing open: as when the end was stored although its caller did not hear so.
    EXPECT_FALSE(cycles.rollbackCycle(7));

    // A rollback that could not run leaves the cycle open: the computer's next cycle removes its rows before
    // it marks its own start, so the bundles read again are stored once.
    cycles.beginCycle(7);
    writeRows(7, recorded("firstEventId", 7) + 3, recorded("firstProcessId", 7) + 3);
    writeRows(8, recorded("firstEventId", 7) + 4, recorded("firstProcessId", 7) + 4);
    const std::string otherComputer = counts();
    cycles.beginCycle(7);
    EXPECT_EQ(one("SELECT COUNT(*) FROM events WHERE client = 7"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM events WHERE client = 8"), "1");
    EXPECT_NE(counts(), otherComputer);
    cycles.completeCycle(7, {});
    EXPECT_FALSE(cycles.rollbackCycle(7));
}

}  // namespace

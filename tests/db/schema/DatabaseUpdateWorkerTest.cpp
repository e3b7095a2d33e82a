/*
 * Runs the database update worker against real MariaDB databases and checks what it leaves behind:
 * tables, indexes, config rows, debug rows and log lines. A test makes its own database, brings it
 * to a starting state by SQL or by a first run, calls the worker and then queries the result. The
 * program version decides whether the update script runs at all, and the stored dbVersion label
 * decides which migration steps act, so tests that want a second update change one or both.
 * Expected labels are read from the shipped scripts, so a new migration moves the expectations
 * along with it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "db/schema/DatabaseUpdateWorker.h"
#include "db/schema/SchemaScript.h"
#include "db/schema/ServerDatabaseUpdateReporter.h"
#include "support/FakeConnectionManager.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

namespace
{

// The build has to define VQ_SOURCE_DIR; the scripts are read from the source tree, so a change to
// them is tested as it stands there.
const std::filesystem::path kShippedSchema = std::filesystem::path(VQ_SOURCE_DIR) / "db/data/schema";

// The schema as it stood before the schema version was kept: the first version of the database.
constexpr const char* kFirstVersionSchema = R"sql(
CREATE TABLE config (name VARCHAR(255) NOT NULL, value MEDIUMTEXT NULL, PRIMARY KEY (name))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
CREATE TABLE policy_config (name VARCHAR(255) NOT NULL, value MEDIUMTEXT NULL, PRIMARY KEY (name))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
CREATE TABLE daily_events (client_id INT NOT NULL, day DATE NOT NULL, all_events BIGINT NOT NULL DEFAULT 0,
  stored_events BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (client_id, day), KEY daily_events_day (day))
  ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
INSERT INTO config (name, value) VALUES ('kept', 'yes');
INSERT INTO daily_events (client_id, day, all_events, stored_events) VALUES (7, '2026-12-01', 10, 4);
)sql";

// The migration labels of the shipped update script, oldest first.
std::vector<std::string> migrationLabels()
{
    // Loading takes the files in name order and leaves out subfolders, so the labels come out in
    // the order in which the script calls the steps. The comparisons with the debug rows rely on
    // that order.
    const auto update = dbc::SchemaScript::loadDirectory(kShippedSchema / "mysql/update");
    // A call with the arguments '1.2' and '2026-12-19' gives the label V1.2-20261219: the dashes
    // of the date are dropped by capturing year, month and day apart. The spacing has to match
    // exactly, with one blank after the comma, or the call is missing from the list.
    const std::regex call(R"(CALL proc_execute_update_procedures\('(\d+)\.(\d+)', '(\d{4})-(\d{2})-(\d{2})')");
    std::vector<std::string> labels;
    // An item may hold several calls, so it is searched to its end. The match iterator refers to
    // both the item and the expression, which is why both are named objects that outlive the inner
    // loop.
    for (const auto& item : update.items())
        for (std::sregex_iterator m(item.begin(), item.end(), call), end; m != end; ++m)
            labels.push_back("V" + (*m)[1].str() + "." + (*m)[2].str() + "-" + (*m)[3].str() + (*m)[4].str() +
                             (*m)[5].str());
    return labels;
}

// Gives an empty string when the scripts hold no matching call, instead of reading the last
// element of an empty list.
std::string newestMigrationLabel()
{
    const auto labels = migrationLabels();
    return labels.empty() ? std::string() : labels.back();
}

// The alarms table's indexes, column by column.
const std::string alarmsIndexes =
    "SELECT INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE FROM information_schema.STATISTICS "
    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'alarms' ORDER BY INDEX_NAME, SEQ_IN_INDEX";

// The framework builds a new fixture for each test, so the log and the catalogue start afresh
// there, while several runs inside one test share them.
class DatabaseUpdateWorkerTest : public ::testing::Test
{
protected:
    // Runs the worker once with its own connection manager and report, both gone when the call
    // returns or throws. The report writes its closing lines on destruction, so m_log is complete
    // for the run as soon as the caller goes on. The default version is what most second runs must
    // differ from, as an equal one ends the run early.
    dbc::DatabaseUpdateResult runWorker(vqtest::MariaDbDatabase& database, bool recreate,
                                        const std::string& version = "3.2.6164.0",
                                        const std::filesystem::path& schema = kShippedSchema, bool cloud = false)
    {
        vqtest::FakeConnectionManager connections(database.serverSettings());
        dbc::ServerDatabaseUpdateReporter report(m_log, database.name(), "MariaDB", "127.0.0.1", 3306,
                                                 dbc::EDbmsType_MySQL, utils::defaultTimeSource());
        dbc::DatabaseUpdateArgs args;
        args.databaseName = database.name();
        args.recreate = recreate;
        args.schemaDirectory = schema;
        args.programVersion = version;
        args.cloud = cloud;
        return dbc::databaseUpdateWorker(&report, &connections, m_catalogue.get(), args);
    }

    // Reads one config value as text. A missing row and an empty value both give an empty string,
    // so a comparison with "" shows only that nothing is stored. The name goes into the statement
    // unescaped and must be a plain word.
    static std::string configValue(vqtest::MariaDbDatabase& database, const std::string& name)
    {
        auto text = database.query("SELECT value FROM config WHERE name = '" + name + "'");
        // The query's text ends each row with a line feed, which would otherwise spoil the
        // comparison with a bare value.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // Counts the lines that hold the fragment, once per line and at whatever level. It covers
    // everything logged since the last clear, so after a second run the lines of the first still
    // count unless the log was cleared between them.
    int countLines(const std::string& fragment) const
    {
        int count = 0;
        for (const auto& [level, text] : m_log.lines())
            count += text.find(fragment) != std::string::npos ? 1 : 0;
        return count;
    }

    // The report writes into this log by reference, so it has to outlive each run.
    vqtest::RecordingReporter m_log;
    // The fixture keeps ownership; the worker gets a plain pointer for the length of a call.
    std::unique_ptr<dbc::SqlStatementsHandler> m_catalogue = vqtest::shippedMySqlCatalogue();
};

TEST_F(DatabaseUpdateWorkerTest, MissingDatabaseIsCreatedAtTheNewestVersionAndUpdatedWithoutMigrating)
{
    // The fixture object creates the database, so it is dropped again to let the worker find none.
    // The object keeps the name and can query the database once the worker has made it.
    vqtest::MariaDbDatabase database("create");
    vqtest::MariaDbDatabase::queryServer("DROP DATABASE `" + database.name() + "`");

    EXPECT_TRUE(runWorker(database, false).success);

    const std::string label = newestMigrationLabel();
    // Without this check an empty label would equal the empty text that configValue gives for a
    // missing row, and the next line would pass for a database without any version.
    ASSERT_FALSE(label.empty());
    EXPECT_EQ(configValue(database, "dbVersion"), label);
    EXPECT_EQ(configValue(database, "lastUsedServerAppVersion"), "3.2.6164.0");
    EXPECT_EQ(database.query("SELECT @@collation_database"), "utf8mb4_general_ci\n");
    // The update script ran after the creation, and its migration step saw nothing to do.
    EXPECT_NE(database.query("SELECT COUNT(*) FROM debug_table WHERE message = 'Update to " + label +
                             " skipped. Current dbVersion is " + label + "'"),
              "0\n");
    // The label was written by the creation scripts, so no step may report having set it.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM debug_table WHERE message LIKE 'dbVersion set to%'"), "0\n");
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM update_progress"), "0\n");

    EXPECT_EQ(countLines("Executing 'c' query"), 0) << "the create statement has no position";
    EXPECT_EQ(countLines("Executing CREATE DATABASE"), 1);
    EXPECT_EQ(countLines("Creating Korvan Sentivar database."), 1);
    // One progress line per item of each script: with more than 100 items several read 0%.
    const auto creation = dbc::SchemaScript::loadDirectory(kShippedSchema / "mysql");
    // The percentage is cut to a whole number, so it reads 0% while 100 * position is below the
    // item count. With 150 items that holds for positions 0 and 1, and (150 + 99) / 100 = 2; with
    // 80 items only position 0 is left, and (80 + 99) / 100 = 1. The blank before the 0 in the
    // fragment keeps 10% or 20% from being counted.
    EXPECT_EQ(countLines("Preparing database tables: 0%"), static_cast<int>((creation.size() + 99) / 100));
    // The percentage counts the items before the current one, so even the last item stays below
    // 100: the last of 50 reads 98%.
    EXPECT_EQ(countLines("Preparing database tables: 100%"), 0);
    const auto updateItems = dbc::SchemaScript::loadDirectory(kShippedSchema / "mysql/update").size();
    EXPECT_EQ(countLines("Updating database: 0%"), static_cast<int>((updateItems + 99) / 100));
    // A database that the worker has just created already has the wanted collation, so the step
    // that changes it must not run.
    EXPECT_EQ(countLines("ALTER DATABASE"), 0);
    // The log counts positions from 1. The slash after the number keeps items 10, 11 and so on out
    // of the count.
    EXPECT_EQ(countLines("Executing 't' query 1/" + std::to_string(creation.size()) + ": "), 1);
    EXPECT_EQ(countLines("Preparing database tables: "), static_cast<int>(creation.size()));
}

TEST_F(DatabaseUpdateWorkerTest, SameProgramVersionRunsNothingAndNewerVersionMigratesNothingTwice)
{
    vqtest::MariaDbDatabase database("same");
    ASSERT_TRUE(runWorker(database, true).success);
    // This row shows later that the updates kept the data: had a run rebuilt the tables, the count
    // of 1 below would fail.
    database.query("INSERT INTO daily_events (client_id, day) VALUES (1, '2026-12-02')");

    // The first run logged its own statements, which would spoil the count of zero below.
    m_log.clear();
    // The first run stored 3.2.6164.0 and this one passes the same default, so the worker ends
    // before it executes a statement.
    EXPECT_TRUE(runWorker(database, false).success);
    EXPECT_EQ(countLines("Executing"), 0);
    EXPECT_EQ(countLines("Same version of application detected, no need to refresh database"), 1);

    m_log.clear();
    // Debug rows stay in the table from run to run, so the old ones are removed to leave only what
    // the next update writes.
    database.query("DELETE FROM debug_table");
    EXPECT_TRUE(runWorker(database, false, "3.3.7000.0").success);
    // The bound only shows that the script really ran; it is no exact item count and need not
    // follow each change of the scripts.
    EXPECT_GT(countLines("Executing 'u' query"), 10);
    EXPECT_EQ(configValue(database, "lastUsedServerAppVersion"), "3.3.7000.0");
    // The newer program version starts the script again, but the stored label is already the
    // newest, so the steps report a skip instead of setting a version.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM debug_table WHERE message LIKE 'dbVersion set to%'"), "0\n");
    EXPECT_NE(database.query("SELECT COUNT(*) FROM debug_table WHERE message LIKE 'Update to % skipped.%'"), "0\n");
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM daily_events"), "1\n");
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM debug_table WHERE message = 'Update finished; cloud upgrade: 0'"),
              "1\n");

    // The cloud flag reaches the database before the update script.
    database.query("DELETE FROM debug_table");
    // The version has to move once more, as a repeat of 3.3.7000.0 would end the run before the
    // script and leave no message to check.
    EXPECT_TRUE(runWorker(database, false, "3.3.7001.0", kShippedSchema, true).success);
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM debug_table WHERE message = 'Update finished; cloud upgrade: 1'"),
              "1\n");
}

TEST_F(DatabaseUpdateWorkerTest, FirstVersionDatabaseIsUpgradedByTheMigrationStep)
{
    vqtest::MariaDbDatabase database("upgrade");
    // This schema has neither a dbVersion row nor a stored program version, so the run is not cut
    // short and the migration starts with its first step.
    database.query(kFirstVersionSchema);

    EXPECT_TRUE(runWorker(database, false).success);

    const std::string label = newestMigrationLabel();
    EXPECT_EQ(configValue(database, "dbVersion"), label);
    // The first schema has no such row, so the update itself has to write it.
    EXPECT_EQ(configValue(database, "rulesToTargetConverted"), "1");
    EXPECT_EQ(configValue(database, "kept"), "yes");
    // The row inserted with the first schema must come through the table changes with its counts
    // unchanged.
    EXPECT_EQ(database.query("SELECT client_id, all_events, stored_events FROM daily_events"), "7\t10\t4\n");
    // The first step made the update tables; each step's label is written to them, in order.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM update_progress"), "0\n");
    // The expected text is built as the query prints it, one message per row with a line feed
    // after it. Ordering by id gives the order of writing, so a missing, repeated or misplaced
    // step makes the two texts differ.
    std::string labelLines;
    for (const auto& each : migrationLabels())
        labelLines += "dbVersion set to " + each + "\n";
    EXPECT_EQ(database.query("SELECT message FROM debug_table WHERE message LIKE 'dbVersion set to%' ORDER BY id"),
              labelLines);
    // The steps' procedures are temporary.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
                             "AND ROUTINE_NAME IN ('update_1_1_update_support_tables', "
                             "'disable_rule_target_conversion', 'update_1_2_agent_detections_global', "
                             "'update_1_2_alarms_flood_indexes')"),
              "0\n");

    // The upgraded database is the one the creation builds: the same tables with the same columns.
    vqtest::MariaDbDatabase fresh("fresh");
    // A separate database is created from nothing, so that the upgraded one can be compared with
    // what the current creation scripts build.
    ASSERT_TRUE(runWorker(fresh, true).success);
    // The position is used for sorting but not printed; a column in another place still changes
    // the order of the rows, so the comparison covers column order too. Defaults and collations
    // are not part of it.
    const std::string columns =
        "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE FROM information_schema.COLUMNS "
        "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, ORDINAL_POSITION";
    EXPECT_EQ(database.query(columns), fresh.query(columns));
    EXPECT_EQ(database.query(alarmsIndexes), fresh.query(alarmsIndexes));
}

// The detections' flood counters read only the rows they count: a database of the version before the
// counters' indexes gets them on the update, with its rows, and the counters use them.
TEST_F(DatabaseUpdateWorkerTest, AnOlderDatabaseGetsTheFloodCountersIndexesOnTheUpdate)
{
    vqtest::MariaDbDatabase fresh("floodfresh");
    ASSERT_TRUE(runWorker(fresh, true).success);
    // The index list of a new database is taken as the expectation, so the update is measured
    // against the creation scripts and not against a copy written here.
    const std::string created = fresh.query(alarmsIndexes);
    // The query separates columns with tabs. With the tab in the search text, alarms_flood_kind is
    // not found merely because alarms_flood_kind_everywhere begins the same way.
    for (const char* index : {"alarms_flood_kind", "alarms_flood_kind_everywhere", "alarms_flood_rule"})
        EXPECT_NE(created.find(std::string(index) + "\t"), std::string::npos) << index;

    vqtest::MariaDbDatabase database("floodindexes");
    ASSERT_TRUE(runWorker(database, true).success);
    // The database starts out current, so the indexes are taken away to give the table the shape
    // it had before them.
    for (const char* index : {"alarms_flood_kind", "alarms_flood_kind_everywhere", "alarms_flood_rule"})
        database.query(std::string("DROP INDEX ") + index + " ON alarms");
    // Enough detections of many kinds, computers and rules that a read of the whole table costs more.
    database.query("INSERT INTO alarms (created, alarm_time, client_id, alarm_type, family_id, rule_id) SELECT "
                   "UTC_TIMESTAMP(3), UTC_TIMESTAMP() - INTERVAL seq MINUTE, seq % 10, seq % 3, seq % 20, seq % 30 "
                   "FROM seq_1_to_3000");
    // Moving the label back makes the later step due again; with the newest label it would be
    // skipped and the indexes would stay away.
    database.query("UPDATE config SET value = 'V1.2-20261219' WHERE name = 'dbVersion'");

    // The program version must differ from the default of the first run, or the script would not
    // start, whatever label is stored.
    ASSERT_TRUE(runWorker(database, false, "3.3.7000.0").success);
    EXPECT_EQ(configValue(database, "dbVersion"), newestMigrationLabel());
    EXPECT_EQ(database.query(alarmsIndexes), created);
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM alarms"), "3000\n");
    // Refreshes the index statistics after the bulk insert, so that the optimizer's choice below
    // does not rest on outdated estimates.
    database.query("ANALYZE TABLE alarms");
    // Each counter's plan names its index: a range over it, not a read of the whole table.
    const auto plan = [&](const std::string& select) { return database.query("EXPLAIN FORMAT=JSON " + select); };
    // The rows lie one minute apart over 3000 minutes, or 50 hours, so an hour's window holds
    // about 60 of them and a range over an index is clearly cheaper than the whole table.
    const std::string since = "UTC_TIMESTAMP() - INTERVAL 1 HOUR";
    // In the filled rows seq % 30 = 3 implies seq % 10 = 3, so rule 3 occurs on computer 3 and the
    // condition meets real rows.
    EXPECT_NE(plan("SELECT COUNT(*) FROM alarms WHERE rule_id = 3 AND client_id = 3 AND alarm_time >= " + since)
                  .find("\"key\": \"alarms_flood_rule\""),
              std::string::npos);
    // The same counter is planned for one computer and for all of them, since the two forms may
    // need different indexes.
    for (const std::string& computer : {std::string(" AND a.client_id = 1"), std::string()})
    {
        const std::string kind = plan("SELECT COUNT(*) FROM alarms a WHERE a.alarm_type = 1 AND a.family_id = 1 "
                                      "AND COALESCE(a.detection_code, 0) = 0 AND a.alarm_time >= " +
                                      since + computer);
        // The fragment has no closing quote, so either alarms_flood_kind or
        // alarms_flood_kind_everywhere satisfies it; which of them the optimizer takes is left
        // open.
        EXPECT_NE(kind.find("\"key\": \"alarms_flood_kind"), std::string::npos) << kind;
    }
}

// A cluster's nodes apply each other's row changes by primary key and replicate InnoDB tables only: a new
// database has no other kind of table, and an update gives a key to the tables that had none, keeping their rows.
TEST_F(DatabaseUpdateWorkerTest, EveryTableIsInnoDbWithAPrimaryKeyAfterCreationAndAfterAnUpdate)
{
    // Lists each table that is not InnoDB or lacks a primary key, so an empty result means that
    // all tables pass. The restriction to BASE TABLE leaves out views, which have neither.
    const std::string withoutKey =
        "SELECT t.TABLE_NAME, t.ENGINE FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = DATABASE() AND "
        "t.TABLE_TYPE = 'BASE TABLE' AND (t.ENGINE <> 'InnoDB' OR NOT EXISTS (SELECT 1 FROM "
        "information_schema.TABLE_CONSTRAINTS c WHERE c.TABLE_SCHEMA = t.TABLE_SCHEMA AND c.TABLE_NAME = t.TABLE_NAME "
        "AND c.CONSTRAINT_TYPE = 'PRIMARY KEY')) ORDER BY t.TABLE_NAME";
    vqtest::MariaDbDatabase database("keys");
    ASSERT_TRUE(runWorker(database, true).success);
    EXPECT_EQ(database.query(withoutKey), "");

    // The tables as databases of earlier versions have them, with rows that no natural key tells apart.
    for (const std::string table : {"ipv4_addresses", "ipv6_addresses", "closed_announcements", "update_progress"})
        database.query("ALTER TABLE " + table + " DROP COLUMN id");
    // Dropping id removed the primary key built on it, so two equal rows can be stored. Only a
    // newly numbered column can tell them apart again.
    database.query("INSERT INTO ipv4_addresses (interface_id, address, mask) VALUES (1, '10.0.0.1', '255.0.0.0'), "
                   "(1, '10.0.0.1', '255.0.0.0')");
    database.query("INSERT INTO ipv6_addresses (interface_id, address) VALUES (1, 'fe80::1'), (1, 'fe80::1')");
    // The user and the announcement are NULL in both rows, and primary key columns cannot hold
    // NULL, so the update cannot build a key from them.
    database.query("INSERT INTO closed_announcements (user_uuid, public_id, closed) VALUES (NULL, NULL, "
                   "'2026-12-01'), (NULL, NULL, '2026-12-02')");
    // Confirms that the setup worked and that the query does find such tables; otherwise the empty
    // result after the update would prove nothing.
    EXPECT_EQ(
        database.query(withoutKey),
        "closed_announcements\tInnoDB\nipv4_addresses\tInnoDB\nipv6_addresses\tInnoDB\nupdate_progress\tInnoDB\n");

    // The dbVersion label was not moved back here, so the versioned steps are skipped. The keys
    // have to come from script items that act whatever the label is.
    EXPECT_TRUE(runWorker(database, false, "3.3.7000.0").success);
    EXPECT_EQ(database.query(withoutKey), "");
    // Two distinct ids show both that no duplicate was dropped and that each row got its own
    // number.
    EXPECT_EQ(database.query("SELECT COUNT(DISTINCT id) FROM ipv4_addresses WHERE address = '10.0.0.1'"), "2\n");
    EXPECT_EQ(database.query("SELECT COUNT(DISTINCT id) FROM ipv6_addresses WHERE address = 'fe80::1'"), "2\n");
    EXPECT_EQ(database.query("SELECT COUNT(DISTINCT id) FROM closed_announcements"), "2\n");
}

// Agents' detections stored before the server made them global become global once, on the update from the
// version that stored them private; a background task's stay private, and a later update changes nothing.
TEST_F(DatabaseUpdateWorkerTest, AgentDetectionsOfAnOlderDatabaseBecomeGlobalOnceAndTaskDetectionsStayPrivate)
{
    vqtest::MariaDbDatabase database("global");
    ASSERT_TRUE(runWorker(database, true).success);
    // Both detections start private and differ only in origin: 0 for an agent's, 7 for a
    // background task's.
    database.query("INSERT INTO alarms (created, alarm_time, client_id, origin, is_global) VALUES "
                   "(UTC_TIMESTAMP(3), UTC_TIMESTAMP(3), 1, 0, 0), (UTC_TIMESTAMP(3), UTC_TIMESTAMP(3), 1, 7, 0)");
    // With the label back at V1.1 the step that makes detections global is due on the next update.
    database.query("UPDATE config SET value = 'V1.1-20261216' WHERE name = 'dbVersion'");

    ASSERT_TRUE(runWorker(database, false, "3.3.7000.0").success);
    EXPECT_EQ(database.query("SELECT origin, is_global FROM alarms ORDER BY origin"), "0\t1\n7\t0\n");
    EXPECT_EQ(configValue(database, "dbVersion"), newestMigrationLabel());

    // A detection the console left private after the step is not touched by the next update.
    database.query("UPDATE alarms SET is_global = 0 WHERE origin = 0");
    // The new program version lets the script run, while the label now stops the step. A step that
    // went by the rows alone would set the agent's detection back to 1 here.
    ASSERT_TRUE(runWorker(database, false, "3.3.7001.0").success);
    EXPECT_EQ(database.query("SELECT origin, is_global FROM alarms ORDER BY origin"), "0\t0\n7\t0\n");
}

TEST_F(DatabaseUpdateWorkerTest, RecreateDropsTheExistingDatabaseFirst)
{
    vqtest::MariaDbDatabase database("recreate");
    database.query(kFirstVersionSchema);
    // The shipped scripts know no such table, so its absence afterwards shows that the database
    // was dropped and not updated in place.
    database.query("CREATE TABLE stray (a INT)");

    EXPECT_TRUE(runWorker(database, true).success);
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                             "TABLE_NAME = 'stray'"),
              "0\n");
    // The empty text stands for a missing row: the value stored by the first schema went with the
    // old database.
    EXPECT_EQ(configValue(database, "kept"), "");
    EXPECT_EQ(countLines("Dropping the existing Korvan Sentivar database \"" + database.name() + "\"."), 1);
    EXPECT_EQ(countLines("Executing DROP DATABASE `" + database.name() + "`"), 1);
    EXPECT_EQ(countLines("Executing CREATE DATABASE `" + database.name() + "`"), 1);
}

TEST_F(DatabaseUpdateWorkerTest, OtherCollationIsChangedOnUpdate)
{
    vqtest::MariaDbDatabase database("collation");
    // The tables of the first schema name their own character set, so only the default of the
    // database differs here.
    database.query("ALTER DATABASE `" + database.name() + "` CHARACTER SET latin1 COLLATE latin1_swedish_ci");
    database.query(kFirstVersionSchema);

    EXPECT_TRUE(runWorker(database, false).success);
    EXPECT_EQ(database.query("SELECT @@collation_database"), "utf8mb4_general_ci\n");
    EXPECT_EQ(countLines("setting character set to utf8mb4"), 1);
    EXPECT_EQ(countLines("Executing ALTER DATABASE `" + database.name() +
                         "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"),
              1);
}

TEST_F(DatabaseUpdateWorkerTest, FailingStatementIsReportedAndStopsTheRun)
{
    // A copy of the shipped scripts with one more update item that the server refuses.
    const auto schema = std::filesystem::temp_directory_path() / ("vq_schema_fail_" + std::to_string(::getpid()));
    // A folder left over under the same name would make the copy fail, since existing files are
    // not overwritten.
    std::filesystem::remove_all(schema);
    std::filesystem::copy(kShippedSchema, schema, std::filesystem::copy_options::recursive);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the worker reads it. The prefix 995 sorts it behind the migration step, which the
    // dbVersion check below depends on.
    std::ofstream(schema / "mysql/update/995_broken.sql") << "INSERT INTO no_such_table VALUES (1)\n";

    vqtest::MariaDbDatabase database("failing");
    database.query(kFirstVersionSchema);
    try
    {
        runWorker(database, false, "3.2.6164.0", schema);
        ADD_FAILURE() << "the refused statement did not fail the run";
    }
    catch (const dbc::SQLException& e)
    {
        // 1146 is the server's error code for a table that does not exist, so the run failed on
        // the added statement and not on another one.
        EXPECT_EQ(e.getErrorCode(), 1146);
    }
    std::filesystem::remove_all(schema);

    EXPECT_EQ(countLines("\"error_source\":\"sql\",\"error_code\":1146,"), 1);
    // The migration before the failure stays; the version is not committed, so the next run tries again.
    EXPECT_EQ(configValue(database, "dbVersion"), newestMigrationLabel());
    // The program version is stored only after the script has succeeded. Had it been written
    // earlier, the next run would take the database for current and do nothing.
    EXPECT_EQ(configValue(database, "lastUsedServerAppVersion"), "");
    // The report still closes.
    EXPECT_TRUE(m_log.lines().back().second.find("duration_msec") != std::string::npos);
}

TEST_F(DatabaseUpdateWorkerTest, RunsThroughTheServersConnectionManager)
{
    vqtest::MariaDbDatabase database("manager");
    database.query(kFirstVersionSchema);
    auto settings = database.settings();
    // Without a default database the connection reaches the server only, so the worker has to
    // address the database by the name in its arguments.
    settings.database.clear();
    // The manager gets a log of its own, which keeps its lines out of the report's log; it is
    // declared first because the manager refers to it.
    vqtest::RecordingReporter managerLog;
    dbc::ConnectionManager connections(managerLog, std::make_unique<dbc::my_sql::DriverImpl>(), settings, nullptr, true,
                                       false, false, utils::defaultTimeSource());
    {
        // The inner block ends the report before the database is checked.
        dbc::ServerDatabaseUpdateReporter report(m_log, database.name(), "MariaDB", "127.0.0.1", 3306,
                                                 dbc::EDbmsType_MySQL, utils::defaultTimeSource());
        dbc::DatabaseUpdateArgs args;
        args.databaseName = database.name();
        args.schemaDirectory = kShippedSchema;
        EXPECT_TRUE(dbc::databaseUpdateWorker(&report, &connections, m_catalogue.get(), args).success);
    }
    EXPECT_EQ(configValue(database, "dbVersion"), newestMigrationLabel());
    // The arguments above set no program version, so the stored one is their default, the full
    // version of the product.
    EXPECT_EQ(configValue(database, "lastUsedServerAppVersion"), std::string(utils::kProductFullVersion));
}

TEST_F(DatabaseUpdateWorkerTest, NameThatIsNoPlainIdentifierChangesNothing)
{
    vqtest::MariaDbDatabase database("badname");
    vqtest::FakeConnectionManager connections(database.serverSettings());
    dbc::ServerDatabaseUpdateReporter report(m_log, "x", "MariaDB", "127.0.0.1", 3306, dbc::EDbmsType_MySQL,
                                             utils::defaultTimeSource());
    // The names hold a backquote, an apostrophe, nothing at all and a dot. Each has to be refused
    // by itself, as the loop expects a throw for every one.
    for (const std::string name : {"x`; DROP DATABASE mysql; -- ", "a'b", "", "mysql.user"})
    {
        dbc::DatabaseUpdateArgs args;
        args.databaseName = name;
        // With recreate set, a name that was let through would lead to a DROP DATABASE, so this is
        // the case in which the check matters most.
        args.recreate = true;
        args.schemaDirectory = kShippedSchema;
        EXPECT_THROW(dbc::databaseUpdateWorker(&report, &connections, m_catalogue.get(), args), std::runtime_error)
            << name;
    }
    // One log covers all four calls, so the check of the name comes before the first statement in
    // each of them.
    EXPECT_EQ(countLines("Executing"), 0);
}

}  // namespace

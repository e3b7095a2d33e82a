/*
 * Lets a real server check the shipped SQL catalogue against a database built from the shipped
 * schema scripts. One connection carries the whole test, because the temporary tables made along
 * the way live in its session. Two maps steer the loop at the end: samples yields a request to
 * prepare, runs executes a statement's effect for real, and a statement in neither is prepared as
 * stored. Map entries are functions called when the loop reaches their id, so set-up SQL runs in
 * id order, not in list order, and entries have to create the tables they need themselves.
 */
#include <gtest/gtest.h>

#include <map>

#include "common/utils/Ticks.h"
#include "db/SQLException.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/ESqlStatement.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"

namespace
{

// Every non-empty statement of the shipped catalogue must be accepted by the server against the shipped
// schema, so a statement naming a missing table or column fails here. Statements with placeholders are
// formatted with sample values first.
TEST(CatalogueAgainstSchema, EveryStatementPreparesOnAFreshDatabase)
{
    // The declaration order matters for the end of the test: locals are destroyed in reverse, so
    // the connection goes before the reporter and driver it was created with, and the database it
    // is connected to goes last.
    vqtest::MariaDbDatabase database("schema");
    dbc::my_sql::DriverImpl driver;
    vqtest::RecordingReporter reporter;
    // The helpers and map entries below capture this connection by reference and share it. A
    // temporary table is visible to the session that created it and to no other, so a second
    // connection would not find the sample tables and the statements naming them would fail to
    // prepare.
    auto connection = driver.createConnection(database.settings(), reporter, vqtest::realTime());
    // The tables have to exist before the loop starts: preparing a statement makes the server
    // resolve the tables and columns it names, and on an empty database almost the whole catalogue
    // would be reported as broken.
    vqtest::createShippedMySqlSchemaWithUpdate(*connection);
    // Running the scripts again on an existing schema changes nothing and fails nothing.
    vqtest::createShippedMySqlSchemaWithUpdate(*connection);
    // The catalogue is asked for text in two ways below: getStatement gives a statement as stored,
    // formatStatement fills its {} placeholders with the values passed. The ? marks are a
    // different thing, the parameters of the prepared statement, and they stay in the text that
    // goes to the server.
    auto catalogue = vqtest::shippedMySqlCatalogue();

    // A small table for statements that work on whatever table they are given. It is made once
    // here, without IF NOT EXISTS, and used by the samples for inserting, dropping, counting
    // columns and LENGTH and by the bulk load. It outlives the DROP_TEMPORARY_TABLE sample because
    // that request is prepared and not executed. Changing its columns means changing the rows
    // written for it below: a takes a number, b a short string.
    connection->createStatement()->execute(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "CREATE TEMPORARY TABLE sample_t (a INT, b VARCHAR(10))"));
    using dbc::SqlFragment;
    using dbc::SqlIdentifier;
    // The alarm exclusion statements with the condition of a look-back window over two computers.
    const auto alarmExclusionSample = [&](ESqlStatement id) {
        // The condition goes in as a fragment, so its two ? marks become parameters of the
        // prepared statement, while 10 fills the placeholder after it. The column names are
        // qualified with alarms, so the four statements using this sample have to expose a table
        // under that name.
        return catalogue->formatStatement(id,
                                          SqlFragment("alarms.rule_id = ? AND alarms.alarm_time > "
                                                      "DATE_SUB(UTC_TIMESTAMP(), INTERVAL ? SECOND) AND "
                                                      "alarms.client_id IN(4,7)"),
                                          10);
    };
    // The noisy clients' statements over their temporary table, made from its own column list.
    const auto noisyClientsTable = [&] {
        // The create is executed, not prepared, because the statements prepared afterwards need
        // the table to be there. Three samples and one entry of runs call this helper; the later
        // calls find noisy_t in place and IF NOT EXISTS turns them into no-ops. The column list is
        // a catalogue entry of its own, so a mistake in it shows up here as a failed create.
        connection->createStatement()->execute(catalogue->formatStatement(
            dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("noisy_t"),
            SqlFragment(catalogue->getStatement(dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_COLUMNS">()).text)));
    };
    // Event rows: the statements over the events' temporary table find it made from its own column list.
    const auto writerEventsTempSample = [&](ESqlStatement id, auto... leading) {
        // Built in two steps: the column list is formatted with the two numbers 330 and 260, and
        // its text then becomes the column part of the create statement. The inner call has to be
        // finished first, since the outer one inserts the list as it is.
        connection->createStatement()->execute(catalogue->formatStatement(
            dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_events_t"),
            SqlFragment(catalogue->formatStatement(dbc::sqlStatement<"EVENTS_TEMPTABLE_COLUMNS">(), 330, 260).text)));
        // Values a statement needs ahead of the table name are passed as leading. INSERT_EVENTS is
        // called with 7 and gets (7, sample_events_t); INSERT_FILES is called without extra values
        // and gets (sample_events_t). A statement that wants a value after the table name cannot
        // use this helper.
        return catalogue->formatStatement(id, leading..., SqlIdentifier("sample_events_t"));
    };
    // Per-kind event data: the statements over a temporary table find it made from its column list
    // (formatted with the widths the writer gives it).
    const auto writerEventDataSample = [&](ESqlStatement columns, const char* table, ESqlStatement id) {
        // The first call for a table name decides its columns, since a later create with the same
        // name does nothing. Samples sharing a table must therefore pass the same column list: the
        // five WMI samples all name sample_wmi_query_t with EVENTS_WMI_QUERY_TEMP_TABLE_COLUMNS,
        // and the five registry samples share sample_registry_t in the same way.
        connection->createStatement()->execute(catalogue->formatStatement(
            dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier(table),
            SqlFragment(catalogue->formatStatement(columns, 768).text)));
        // The table name is the one value filled in here. A statement with further placeholders
        // needs a sample of its own instead of this helper.
        return catalogue->formatStatement(id, SqlIdentifier(table));
    };
    // A statement of the module statistics over a temporary table made from the catalogue's column list.
    auto modulesStatisticsSample = [&](ESqlStatement id) {
        // The column list is taken with getStatement because it is used without filling in values.
        // The three statements prepared through this helper share sample_modstats_t, whichever of
        // them the loop reaches first creates it.
        connection->createStatement()->execute(catalogue->formatStatement(
            dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_modstats_t"),
            SqlFragment(catalogue->getStatement(dbc::sqlStatement<"MODULES_STATISTICS_TEMPTABLE_COLUMNS">()).text)));
        return catalogue->formatStatement(id, SqlIdentifier("sample_modstats_t"));
    };
    // Makes the pair of tables that the threshold insert and the computers query read together.
    // Both samples call it, so neither depends on the other having run before it, and calling it
    // twice changes nothing.
    const auto thresholdsTables = [&] {
        connection->createStatement()->execute(catalogue->formatStatement(
            dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_thresholds_t"),
            SqlFragment(catalogue->getStatement(dbc::sqlStatement<"EVENTS_THRESHOLDS_TABLE_COLUMNS">()).text)));
        // The subgroups table has no column list in the catalogue calls here, so its single column
        // is written out. The name groupId has to match what the two statements read from it.
        connection->createStatement()->execute(
            catalogue->formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(),
                                       SqlIdentifier("sample_subgroups_t"), SqlFragment("groupId INT PRIMARY KEY")));
    };
    // The stored-event reader's stages: each statement over the temporary table its stage makes.
    const auto storedEventsStageSample = [&](ESqlStatement id, const char* table, const char* columns) {
        // Unlike the helpers above, this one takes the columns as literal text from the caller. If
        // a statement starts to read another column of its stage table, the text passed for it has
        // to grow as well, or the prepare fails with an unknown column.
        connection->createStatement()->execute(catalogue->formatStatement(
            dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier(table), SqlFragment(columns)));
        // The returned request names the table just created. Some callers want nothing but the
        // table and drop this result, as the INSERT_MODULE_HASHES_TEMP sample does.
        return catalogue->formatStatement(id, SqlIdentifier(table));
    };
    // Shared by the six stages that collect events. Their tables have the same columns but
    // different names, so the stages do not depend on each other. The process and module stages
    // collect other things and pass their own columns.
    const char* const storedEventColumns = "id INT PRIMARY KEY, eventId BIGINT, processId BIGINT";
    const auto searchBuffer = [&] {
        // The table name is fixed, not a sample name: the search statements are formatted with an
        // escape character and no table, so they carry the buffer's name in their own text.
        // Renaming it here would leave them without a table to write to.
        const auto create = catalogue->formatStatement(
            dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("background_task_search_buffer"),
            SqlFragment(catalogue->getStatement(dbc::sqlStatement<"SEARCH_BUFFER_TEMP_TABLE_COLUMNS">()).text));
        connection->createStatement()->execute(create);
        // The create request is returned after it has been executed, so this helper can also serve
        // directly as the sample for SEARCH_BUFFER_TEMP_TABLE_COLUMNS. Preparing it once more is
        // harmless, as IF NOT EXISTS accepts the existing table. The other callers ignore the
        // result.
        return create;
    };
    const auto searchSample = [&](ESqlStatement statement) {
        // The buffer has to exist before the search statement is prepared. Which search statement
        // comes first depends on the ids, so each call makes sure of it and the repeats cost one
        // no-op create.
        searchBuffer();
        return catalogue->formatStatement(statement, SqlFragment("@"));
    };
    // Keyed by statement, with a function as the value so that nothing runs while the map is
    // built. Set-up SQL inside an entry is executed when the loop calls it, within the loop's try
    // block, so a failing set-up is reported under the id it belongs to. A std::map keeps the
    // first of two entries with the same key and drops the second silently, so check for an
    // existing entry before adding one.
    const std::map<ESqlStatement, std::function<dbc::SqlRequest()>> samples = {
        {dbc::sqlStatement<"GET_PROCESSES_DATA">(),
         [&] {
             // This stage joins on processes instead of events, so its table has no eventId and
             // does not use the shared column text.
             return storedEventsStageSample(dbc::sqlStatement<"GET_PROCESSES_DATA">(), "processes_to_collect_temp",
                                            "id INT PRIMARY KEY, processId BIGINT");
         }},
        {dbc::sqlStatement<"GET_MODULES_METADATA">(),
         [&] {
             // The module stage needs nothing but the module id, hence a table with a single
             // column and no key.
             return storedEventsStageSample(dbc::sqlStatement<"GET_MODULES_METADATA">(), "modules_to_collect_temp",
                                            "moduleId BIGINT");
         }},
        {dbc::sqlStatement<"GET_FILE_RENAME_EVENTS_DATA">(),
         [&] {
             return storedEventsStageSample(dbc::sqlStatement<"GET_FILE_RENAME_EVENTS_DATA">(), "file_rename_events_to_collect",
                                            storedEventColumns);
         }},
        {dbc::sqlStatement<"GET_ADDITIONAL_MODULE_AND_FLAGS_EVENTS_DATA">(),
         [&] {
             return storedEventsStageSample(dbc::sqlStatement<"GET_ADDITIONAL_MODULE_AND_FLAGS_EVENTS_DATA">(),
                                            "additional_module_events_to_collect", storedEventColumns);
         }},
        {dbc::sqlStatement<"GET_USER_INFO_EVENTS_DATA">(),
         [&] {
             return storedEventsStageSample(dbc::sqlStatement<"GET_USER_INFO_EVENTS_DATA">(), "user_info_events_to_collect",
                                            storedEventColumns);
         }},
        {dbc::sqlStatement<"GET_REGISTRY_EVENTS_DATA">(),
         [&] {
             return storedEventsStageSample(dbc::sqlStatement<"GET_REGISTRY_EVENTS_DATA">(), "registry_values_to_collect",
                                            storedEventColumns);
         }},
        {dbc::sqlStatement<"GET_WMI_QUERY_EVENTS_DATA">(),
         [&] {
             return storedEventsStageSample(dbc::sqlStatement<"GET_WMI_QUERY_EVENTS_DATA">(), "wmi_query_events_to_collect",
                                            storedEventColumns);
         }},
        {dbc::sqlStatement<"GET_ADDITIONAL_MODULE_FILE_DIR_EVENTS_DATA">(),
         [&] {
             return storedEventsStageSample(dbc::sqlStatement<"GET_ADDITIONAL_MODULE_FILE_DIR_EVENTS_DATA">(),
                                            "module_files_dirs_to_collect", storedEventColumns);
         }},
        {dbc::sqlStatement<"INSERT_VALUES">(),
         [&] {
             // Filled in two rounds. formatInsertValues puts in the target, sample_t (a, b), and
             // leaves a placeholder for the rows; the next line fills that with (1, 'x'), (2,
             // NULL). The result is one insert of two rows, and the NULL shows that a nullable
             // column takes one. r is a copy, so changing its text leaves the catalogue untouched.
             auto r = catalogue->formatInsertValues(SqlFragment("sample_t (a, b)"));
             // fmt::runtime is needed because the format string is known at run time only; fmt
             // otherwise wants a constant it can check while compiling.
             r.text = fmt::format(fmt::runtime(r.text), "(1, 'x'), (2, NULL)");
             return r;
         }},
        {dbc::sqlStatement<"GET_VARIABLE">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_VARIABLE">(), SqlFragment("wait_timeout")); }},
        {dbc::sqlStatement<"GET_RULE_MATCHING_TASK_INFO">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_RULE_MATCHING_TASK_INFO">(), 1); }},
        {dbc::sqlStatement<"GET_RESOLVE_EXCLUSIONS_TASK_RULES">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_RESOLVE_EXCLUSIONS_TASK_RULES">(), 0); }},
        {dbc::sqlStatement<"DROP_TEMPORARY_TABLE">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"DROP_TEMPORARY_TABLE">(), SqlIdentifier("sample_t")); }},
        {dbc::sqlStatement<"TRUNCATE_TABLE">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"TRUNCATE_TABLE">(), SqlIdentifier("config")); }},
        {dbc::sqlStatement<"EMPTY_TEMPORARY_TABLE">(),
         [&] {
             // The table to empty is created for this sample under a name no other entry uses, so
             // it does not matter where in the id order the statement comes.
             connection->createStatement()->execute(
                 catalogue->formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(),
                                            SqlIdentifier("sample_empty_t"), SqlFragment("groupId INT PRIMARY KEY")));
             return catalogue->formatStatement(dbc::sqlStatement<"EMPTY_TEMPORARY_TABLE">(), SqlIdentifier("sample_empty_t"));
         }},
        {dbc::sqlStatement<"WRITER_INSERT_DIRECTORY_NAMES">(),
         [&] {
             // The backslash is escaped twice. Four of them in the C++ source are two in the SQL
             // text, and the server reads those two inside a string literal as one, giving
             // C:\Windows. The fragment is a whole row in brackets, because the statement inserts
             // rows.
             return catalogue->formatStatement(dbc::sqlStatement<"WRITER_INSERT_DIRECTORY_NAMES">(),
                                               SqlFragment("('C:\\\\Windows', UTC_DATE())"));
         }},
        {dbc::sqlStatement<"WRITER_SELECT_DIRECTORY_IDS">(),
         [&] {
             // A plain list of quoted strings, not rows as in the insert above, since this
             // statement looks names up. The second name, D:, covers a path that is a bare drive.
             return catalogue->formatStatement(dbc::sqlStatement<"WRITER_SELECT_DIRECTORY_IDS">(),
                                               SqlFragment("'C:\\\\Windows', 'D:'"));
         }},
        {dbc::sqlStatement<"WRITER_INSERT_FILE_NAMES">(),
         [&] {
             // Two rows in one fragment: the writer's insert takes a row list of variable length
             // through one placeholder, so the brackets and commas belong to the fragment.
             return catalogue->formatStatement(dbc::sqlStatement<"WRITER_INSERT_FILE_NAMES">(),
                                               SqlFragment("('a.exe', UTC_DATE()), ('b.exe', UTC_DATE())"));
         }},
        {dbc::sqlStatement<"WRITER_SELECT_FILE_IDS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"WRITER_SELECT_FILE_IDS">(), SqlFragment("'a.exe'")); }},
        {dbc::sqlStatement<"WRITER_UPDATE_DIRECTORIES_DATE_BY_ID">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"WRITER_UPDATE_DIRECTORIES_DATE_BY_ID">(),
                                               SqlFragment("1,2"));
         }},
        {dbc::sqlStatement<"WRITER_UPDATE_FILES_DATE_BY_ID">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"WRITER_UPDATE_FILES_DATE_BY_ID">(), SqlFragment("3"));
         }},
        {dbc::sqlStatement<"INSERT_SEEN_MODULES">(),
         [&] {
             // One bracketed group per module, joined with OR. Two groups of four comparisons give
             // eight ? parameters, which shows that the statement still parses when the condition
             // is repeated for a batch.
             return catalogue->formatStatement(
                 dbc::sqlStatement<"INSERT_SEEN_MODULES">(),
                 SqlFragment("(moduleId = ? AND mdId = ? AND mfId = ? AND mountPoint = ?) OR (moduleId = ? AND mdId "
                             "= ? AND mfId = ? AND mountPoint = ?)"));
         }},
        {dbc::sqlStatement<"INGESTION_UNDO_EVENT_ROWS">(),
         [&] {
             // Table and key column are both filled in, so the statement can be aimed at different
             // tables. They have to fit together: the prepare fails if events_file_rename has no
             // eventId column. The process and alarm variants below pair loaded_modules with
             // processId and alarm_risk_scores with alarm_id.
             return catalogue->formatStatement(dbc::sqlStatement<"INGESTION_UNDO_EVENT_ROWS">(),
                                               SqlIdentifier("events_file_rename"), SqlIdentifier("eventId"));
         }},
        {dbc::sqlStatement<"INGESTION_UNDO_PROCESS_ROWS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"INGESTION_UNDO_PROCESS_ROWS">(),
                                               SqlIdentifier("loaded_modules"), SqlIdentifier("processId"));
         }},
        {dbc::sqlStatement<"INGESTION_UNDO_ALARM_ROWS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"INGESTION_UNDO_ALARM_ROWS">(),
                                               SqlIdentifier("alarm_risk_scores"), SqlIdentifier("alarm_id"));
         }},
        {dbc::sqlStatement<"GET_PROCESS_TREE_CHILD_NODES">(),
         [&] {
             // The ids are larger than 4294967295, so they do not fit 32 bits and stand for 64-bit
             // process ids. The second fragment starts with a space because it is appended
             // straight after the statement's text; LIMIT 0, 5 means skip nothing and return at
             // most five rows.
             return catalogue->formatStatement(dbc::sqlStatement<"GET_PROCESS_TREE_CHILD_NODES">(),
                                               SqlFragment("10000000001,10000000002"),
                                               SqlFragment(" ORDER BY processes.processId LIMIT 0, 5"));
         }},
        {dbc::sqlStatement<"GET_PROCESS_TREE_ALARM_INFO">(),
         [&] {
             // The fragment continues an existing WHERE, so it starts with AND. It uses the alias
             // a, which the statement has to define; the count statement below takes the same two
             // conditions without an alias, so the fragments cannot be swapped freely.
             return catalogue->formatStatement(
                 dbc::sqlStatement<"GET_PROCESS_TREE_ALARM_INFO">(),
                 SqlFragment(" AND a.is_global = 1 AND a.is_silent = 0 ORDER BY a.event_id, a.id LIMIT 0, 300"));
         }},
        {dbc::sqlStatement<"GET_PROCESS_TREE_ALARM_COUNT">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"GET_PROCESS_TREE_ALARM_COUNT">(),
                                               SqlFragment(" AND is_global = 1 AND is_silent = 0"));
         }},
        {dbc::sqlStatement<"GET_PROCESSES_KELVO_UUID_BY_ID">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"GET_PROCESSES_KELVO_UUID_BY_ID">(),
                                               SqlFragment("10000000001,10000000002"));
         }},
        {dbc::sqlStatement<"GET_PROCESS_IDS_BY_KELVO_UUIDS">(),
         [&] {
             // One row of three values to compare against: a number, a date with time, and a
             // binary literal. The 32 hex digits after 0x make 16 bytes, the size of a UUID. More
             // processes would be further bracketed rows separated by commas.
             return catalogue->formatStatement(
                 dbc::sqlStatement<"GET_PROCESS_IDS_BY_KELVO_UUIDS">(),
                 SqlFragment("(4242, '2026-12-01 10:00:00', 0x00000000000000000000000000000000)"));
         }},
        {dbc::sqlStatement<"SELECT_ALL_FROM">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"SELECT_ALL_FROM">(), SqlIdentifier("daily_events")); }},
        {dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(),
         [&] {
             // This request is prepared and not executed, so sample_new does not come into being.
             // The helpers above execute the same statement when they really want a table.
             return catalogue->formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(),
                                               SqlIdentifier("sample_new"), SqlFragment("a INT, b VARCHAR(10)"));
         }},
        {dbc::sqlStatement<"DROP_FUNCTION">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"DROP_FUNCTION">(), SqlIdentifier("no_such_function")); }},
        {dbc::sqlStatement<"CREATE_DATABASE">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"CREATE_DATABASE">(), SqlIdentifier("sample_db")); }},
        {dbc::sqlStatement<"DROP_DATABASE">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"DROP_DATABASE">(), SqlIdentifier("sample_db")); }},
        {dbc::sqlStatement<"DETECTIONS_DETAILS_TELEMETRY">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"DETECTIONS_DETAILS_TELEMETRY">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"SELECT_OBJECT_ID_RANGE">(),
         [&] {
             // The column comes first and the table second, the same order as in SELECT_MAX_VALUE
             // below. Swapped, the server would look for a table called client_id.
             return catalogue->formatStatement(dbc::sqlStatement<"SELECT_OBJECT_ID_RANGE">(), SqlIdentifier("client_id"),
                                               SqlIdentifier("daily_events"));
         }},
        // The grid queries' session table: made from a column list, its highest id and its columns read.
        {dbc::sqlStatement<"CREATE_TEMPORARY_TABLE">(),
         [&] {
             // This create has no IF NOT EXISTS, which is fine because it is prepared and not run;
             // sample_session_t is not created and cannot collide with anything.
             return catalogue->formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE">(), SqlIdentifier("sample_session_t"),
                                               SqlFragment("ID BIGINT PRIMARY KEY"));
         }},
        {dbc::sqlStatement<"SELECT_MAX_VALUE">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"SELECT_MAX_VALUE">(), SqlIdentifier("client_id"),
                                               SqlIdentifier("daily_events"));
         }},
        {dbc::sqlStatement<"GET_COLUMNS_COUNT">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_COLUMNS_COUNT">(), SqlIdentifier("sample_t")); }},
        // A function call, not a statement: prepared inside a select.
        {dbc::sqlStatement<"LENGTH">(),
         [&] {
             // The formatted text is a bare expression over column b, so it is placed between
             // SELECT and FROM to become something the server can prepare. b is the VARCHAR column
             // of sample_t, which is there from the start of the test. The request keeps the
             // LENGTH id.
             return dbc::SqlRequest(dbc::sqlStatement<"LENGTH">(),
                                    "SELECT " +
                                        catalogue->formatStatement(dbc::sqlStatement<"LENGTH">(), SqlFragment("b")).text +
                                        " FROM sample_t");
         }},
        {dbc::sqlStatement<"PROC_GET_SETTINGS_STORAGE_DAYS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"PROC_GET_SETTINGS_STORAGE_DAYS">(), 1); }},
        {dbc::sqlStatement<"UPDATE_MACHINES_ISOLATION_STATUS">(),
         [&] {
             // Written as a 0x literal with 32 digits, 16 bytes, so it needs no quotes and
             // compares as binary. Several computers would be several such literals separated by
             // commas.
             return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_MACHINES_ISOLATION_STATUS">(),
                                               SqlFragment("0x000102030405060708090a0b0c0d0e0f"));
         }},
        {dbc::sqlStatement<"GET_MACHINE">(), [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_MACHINE">(), 3); }},
        // The dashboard's buckets: a thresholds table made from the catalogue's columns beside the subgroups.
        {dbc::sqlStatement<"EVENTS_THRESHOLDS_TABLE_COLUMNS">(),
         [&] {
             // A column list is no statement on its own, so what gets prepared is the create
             // statement around it. That makes the server parse the types and names in the list.
             // It does not matter whether thresholdsTables has already made the table, because the
             // create is conditional.
             return catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_thresholds_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"EVENTS_THRESHOLDS_TABLE_COLUMNS">()).text));
         }},
        {dbc::sqlStatement<"INSERT_INTO_EVENTS_THRESHOLDS_TABLE">(),
         [&] {
             // Both tables have to exist before the prepare, the target as well as the one read.
             // Here the thresholds table is the first argument and the subgroups table the second.
             thresholdsTables();
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_INTO_EVENTS_THRESHOLDS_TABLE">(),
                                               SqlIdentifier("sample_thresholds_t"),
                                               SqlIdentifier("sample_subgroups_t"));
         }},
        {dbc::sqlStatement<"GET_COMPUTERS_BY_RECEIVED_EVENTS">(),
         [&] {
             thresholdsTables();
             // The arguments are in the opposite order to the insert above: subgroups first,
             // thresholds second. Both are identifiers, so the compiler does not notice a swap;
             // the server would, if the columns do not match.
             return catalogue->formatStatement(dbc::sqlStatement<"GET_COMPUTERS_BY_RECEIVED_EVENTS">(),
                                               SqlIdentifier("sample_subgroups_t"),
                                               SqlIdentifier("sample_thresholds_t"));
         }},
        {dbc::sqlStatement<"GET_GROUPS_NAMES">(),
         [&] {
             // The id list is passed twice, once to select the groups and once to order them.
             // FIELD(groupId, 1,2) gives the position in the list, 1 for group 1 and 2 for group
             // 2, so sorting by it returns the groups in the order asked for. The two lists have
             // to stay the same: an id missing from the second gives 0 and sorts to the front.
             return catalogue->formatStatement(dbc::sqlStatement<"GET_GROUPS_NAMES">(), SqlFragment("1,2"),
                                               SqlFragment("FIELD (groupId, 1,2)"));
         }},
        {dbc::sqlStatement<"GET_OBJECTS_FOR_TARGETS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_OBJECTS_FOR_TARGETS">(), 5, SqlFragment("1,2")); }},
        {dbc::sqlStatement<"GET_RULES_BASIC_INFO">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_RULES_BASIC_INFO">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"GET_ACTIVE_RULE_IDS_FOR_FAMILY_IDS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"GET_ACTIVE_RULE_IDS_FOR_FAMILY_IDS">(), SqlFragment("1,2"));
         }},
        {dbc::sqlStatement<"UPDATE_RULES_REVISIONS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_RULES_REVISIONS">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"UPDATE_BANNED_VERSIONS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_BANNED_VERSIONS">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"GET_RULE_IDS_BY_UUIDS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"GET_RULE_IDS_BY_UUIDS">(),
                                               SqlFragment("0x000102030405060708090A0B0C0D0E0F"));
         }},
        {dbc::sqlStatement<"UPDATE_ACCESS_GROUPS_ON_GROUP_REMOVAL">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_ACCESS_GROUPS_ON_GROUP_REMOVAL">(),
                                               SqlFragment("3,4"));
         }},
        {dbc::sqlStatement<"UPDATE_PENDING_DETECTION_EVENTS">(),
         [&] {
             // One row of three values, a 16-byte literal, a number and another 16-byte literal.
             // The brackets are part of the fragment, so several rows can be passed through the
             // same placeholder.
             return catalogue->formatStatement(
                 dbc::sqlStatement<"UPDATE_PENDING_DETECTION_EVENTS">(),
                 SqlFragment("(0x000102030405060708090a0b0c0d0e0f,1,0x000102030405060708090a0b0c0d0e0f)"));
         }},
        {dbc::sqlStatement<"GET_DB_DEBUG_INFO">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_DB_DEBUG_INFO">(), SqlFragment("0,3")); }},
        {dbc::sqlStatement<"REMOVE_GROUP">(), [&] { return catalogue->formatStatement(dbc::sqlStatement<"REMOVE_GROUP">(), 7); }},
        {dbc::sqlStatement<"GET_ALARM">(), [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_ALARM">(), 1); }},
        {dbc::sqlStatement<"GET_TEMP_RESOLVED_ALARMS_BATCH">(),
         [&] {
             // The name tmp_alarms_to_resolve is not free to choose: the statement below is
             // fetched as stored, with no table name passed, so it carries the name itself. The
             // table is made from the resolver's own column list, so a column missing from that
             // list shows up when the statement is prepared.
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("tmp_alarms_to_resolve"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"ALARM_RESOLVER_COLUMNS">()).text)));
             return catalogue->getStatement(dbc::sqlStatement<"GET_TEMP_RESOLVED_ALARMS_BATCH">());
         }},
        {dbc::sqlStatement<"UPDATE_CLIENT_REMOVED_FLAG">(),
         [&] {
             connection->createStatement()->execute(dbc::SqlRequest(
                 dbc::sqlStatement<"MISC">(), "CREATE TEMPORARY TABLE IF NOT EXISTS removed_t (group_id INT PRIMARY KEY)"));
             // The column of removed_t is written out above with the name group_id, with an
             // underscore, unlike the groupId of the subgroup tables. The statement reads it under
             // that name.
             return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_CLIENT_REMOVED_FLAG">(), SqlIdentifier("removed_t"));
         }},
        {dbc::sqlStatement<"UPDATE_NOTIFICATION">(),
         [&] {
             // The first fragment extends the SET list and so starts with a comma, the last one
             // extends the WHERE and so starts with AND. With both in place the statement gains
             // two ? parameters, which is its longest form. The number 1 goes between them, in the
             // order of the placeholders.
             return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_NOTIFICATION">(),
                                               SqlFragment(", secondary_object_id = ?"), 1,
                                               SqlFragment("AND object_id = ?"));
         }},
        {dbc::sqlStatement<"RESOLVE_NOTIFICATIONS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"RESOLVE_NOTIFICATIONS">(), 3, SqlFragment("1,2")); }},
        {dbc::sqlStatement<"PURGE_ANNOUNCEMENTS_BY_PUBLIC_ID">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"PURGE_ANNOUNCEMENTS_BY_PUBLIC_ID">(),
                                               SqlFragment("0x000102030405060708090A0B0C0D0E0F"));
         }},
        {dbc::sqlStatement<"GET_NUMBER_OF_ACCESSIBLE_ACTIVE_NOTIFICATIONS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"GET_NUMBER_OF_ACCESSIBLE_ACTIVE_NOTIFICATIONS">(),
                                               SqlFragment("1,2"));
         }},
        {dbc::sqlStatement<"UPDATE_EXCLUSIONS_ENABLED">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_EXCLUSIONS_ENABLED">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"GET_NEXT_AH_INCIDENT_BY_ID">(),
         [&] {
             // Six values in the order of the placeholders: list, three numbers, list, number. The
             // lists are fragments because a comma-separated list has to reach the server as SQL
             // and not as one value.
             return catalogue->formatStatement(dbc::sqlStatement<"GET_NEXT_AH_INCIDENT_BY_ID">(), SqlFragment("102,103"), 3, 1,
                                               13, SqlFragment("3,2,100,101,104,102,103"), 0);
         }},
        {dbc::sqlStatement<"COPY_TAGS_TO_NEW_RULE">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"COPY_TAGS_TO_NEW_RULE">(), 5); }},
        {dbc::sqlStatement<"INSERT_UPDATE_RULE_TAGS_LOCALIZATION">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_UPDATE_RULE_TAGS_LOCALIZATION">(),
                                               SqlFragment("(1,0,'x')"));
         }},
        {dbc::sqlStatement<"INSERT_VALUES_INTO_RULE_LOCALIZATION">(),
         [&] {
             // A short binary literal is enough. Preparing checks that the row has the right
             // number of values for the statement's columns, but stores nothing.
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_VALUES_INTO_RULE_LOCALIZATION">(),
                                               SqlFragment("(0x0A,1,0,'x')"));
         }},
        {dbc::sqlStatement<"INSERT_VALUES_INTO_MITRE_TECHNIQUES">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_VALUES_INTO_MITRE_TECHNIQUES">(),
                                               SqlFragment("('T1','x')"));
         }},
        {dbc::sqlStatement<"RECREATE_TRANSLATION_RESOURCE_TABLE">(),
         [&] {
             // Prepared here without effect. The same statement is executed for real in the
             // UPDATE_TRANSLATIONS entry of runs, which needs the staging table to exist.
             return catalogue->formatStatement(dbc::sqlStatement<"RECREATE_TRANSLATION_RESOURCE_TABLE">(),
                                               SqlIdentifier("translation_resources_new"));
         }},
        {dbc::sqlStatement<"GET_ALL_RULE_IDS_BY_FAMILY_IDS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_ALL_RULE_IDS_BY_FAMILY_IDS">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"MARK_EXCLUSIONS_WITH_STATE">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"MARK_EXCLUSIONS_WITH_STATE">(), SqlFragment("1, 2")); }},
        {dbc::sqlStatement<"INSERT_EXCLUSION_TO_RULE">(),
         [&] {
             // The target table is a parameter of the statement. The shipped exclusions_to_rule is
             // given here, so the row (1, 2) is checked against the real table's layout.
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_EXCLUSION_TO_RULE">(),
                                               SqlIdentifier("exclusions_to_rule"), SqlFragment("(1, 2)"));
         }},
        {dbc::sqlStatement<"UPDATE_EXCLUSIONS_VERSIONS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_EXCLUSIONS_VERSIONS">(), SqlFragment("1, 2")); }},
        {dbc::sqlStatement<"INSERT_RESOLVE_EXCLUSIONS_TASK_TEMP_ALARMS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_RESOLVE_EXCLUSIONS_TASK_TEMP_ALARMS">(),
                                               SqlFragment("1,2"));
         }},
        {dbc::sqlStatement<"SET_RESOLVE_TASK_ID_FOR_ALARMS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"SET_RESOLVE_TASK_ID_FOR_ALARMS">(), SqlFragment("1,2")); }},
        // Module information and the audit records' staging.
        {dbc::sqlStatement<"GET_TAGS_FOR_MODULE_BY_HASH">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_TAGS_FOR_MODULE_BY_HASH">(), 0); }},
        {dbc::sqlStatement<"STORE_ACTION_HISTORY_FROM_TEMPTABLE">(),
         [&] {
             // The staging table is made from the catalogue's own column list, so the prepare also
             // checks that the list offers the columns the store statement reads.
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_ah_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"ACTION_HISTORY_TEMPTABLE_COLUMNS">()).text)));
             return catalogue->formatStatement(dbc::sqlStatement<"STORE_ACTION_HISTORY_FROM_TEMPTABLE">(),
                                               SqlIdentifier("sample_ah_t"));
         }},
        {dbc::sqlStatement<"INSERT_VALUES_INTO_ACTION_HISTORY">(),
         [&] {
             // The template is the inside of one row, without brackets. Two copies are wrapped and
             // joined, (row),(row), to check the insert with more than one row; the entry in runs
             // covers the single row. The reference is good for as long as the catalogue lives,
             // which is until the end of the test.
             const auto& row = catalogue->getStatement(dbc::sqlStatement<"ACTION_HISTORY_VALUES_TEMPLATE">()).text;
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_VALUES_INTO_ACTION_HISTORY">(),
                                               SqlFragment("(" + row + "),(" + row + ")"));
         }},
        // The file and directory id cache's popularity read over its temporary id table.
        {dbc::sqlStatement<"UPDATE_LAST_EVENTS_FILE_DIRECTORY_IDS">(),
         [&] {
             // popular_t is shared by three samples with the same two columns, and each creates it
             // if it is missing, since the id order decides which runs first. If one of them needs
             // another column, all three creates have to change, because the first one executed
             // fixes the layout.
             connection->createStatement()->execute(dbc::SqlRequest(
                 dbc::sqlStatement<"MISC">(), "CREATE TEMPORARY TABLE IF NOT EXISTS popular_t (fileId BIGINT, dirId BIGINT)"));
             return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_LAST_EVENTS_FILE_DIRECTORY_IDS">(),
                                               SqlIdentifier("popular_t"), 1000000);
         }},
        {dbc::sqlStatement<"GET_MOST_POPULAR_FILES">(),
         [&] {
             connection->createStatement()->execute(dbc::SqlRequest(
                 dbc::sqlStatement<"MISC">(), "CREATE TEMPORARY TABLE IF NOT EXISTS popular_t (fileId BIGINT, dirId BIGINT)"));
             return catalogue->formatStatement(dbc::sqlStatement<"GET_MOST_POPULAR_FILES">(), SqlIdentifier("popular_t"), 100);
         }},
        {dbc::sqlStatement<"GET_MOST_POPULAR_DIRECTORIES">(),
         [&] {
             connection->createStatement()->execute(dbc::SqlRequest(
                 dbc::sqlStatement<"MISC">(), "CREATE TEMPORARY TABLE IF NOT EXISTS popular_t (fileId BIGINT, dirId BIGINT)"));
             return catalogue->formatStatement(dbc::sqlStatement<"GET_MOST_POPULAR_DIRECTORIES">(), SqlIdentifier("popular_t"),
                                               100);
         }},
        {dbc::sqlStatement<"BUMP_MOST_POPULAR_FILES_LAST_USE_DATE">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"BUMP_MOST_POPULAR_FILES_LAST_USE_DATE">(),
                                               SqlFragment("1,2"));
         }},
        {dbc::sqlStatement<"BUMP_MOST_POPULAR_DIRECTORIES_LAST_USE_DATE">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"BUMP_MOST_POPULAR_DIRECTORIES_LAST_USE_DATE">(),
                                               SqlFragment("1,2"));
         }},
        // Alarm lookups: UUID literals, id lists, a computer filter and the global marks' id table.
        {dbc::sqlStatement<"GET_ALARMS_TRIGGER_TIME_BY_UUIDS">(),
         [&] {
             return catalogue->formatStatement(
                 dbc::sqlStatement<"GET_ALARMS_TRIGGER_TIME_BY_UUIDS">(),
                 SqlFragment("0x000102030405060708090A0B0C0D0E0F,0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));
         }},
        {dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD">(),
         [&] {
             // An optional filter that extends the WHERE, hence the AND at its start. The list
             // IN(4,7) is the look-back over two computers, the same pair as in the alarm
             // exclusion sample.
             return catalogue->formatStatement(dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD">(),
                                               SqlFragment("AND client_id IN(4,7)"));
         }},
        {dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_UPDATE">(),
         [&] {
             // The table has to be made before the format result is prepared. This statement takes
             // two values after the table name, a floating-point number and a 64-bit count, in
             // contrast to the list statement below, which takes the table alone.
             noisyClientsTable();
             return catalogue->formatStatement(dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_UPDATE">(), SqlIdentifier("noisy_t"),
                                               3.0F, std::uint64_t{10});
         }},
        {dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_LIST">(),
         [&] {
             noisyClientsTable();
             return catalogue->formatStatement(dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_LIST">(), SqlIdentifier("noisy_t"));
         }},
        {dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_MODULES_AND_EVENTS_STATS">(),
         [&] {
             noisyClientsTable();
             return catalogue->formatStatement(dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_MODULES_AND_EVENTS_STATS">(),
                                               SqlIdentifier("noisy_t"), 0.1F);
         }},
        {dbc::sqlStatement<"INSERT_LEARNING_MODE_COMPUTERS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_LEARNING_MODE_COMPUTERS">(), SqlFragment("(3),(5)"));
         }},
        {dbc::sqlStatement<"GET_ALARM_UUIDS_BY_IDS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_ALARM_UUIDS_BY_IDS">(), SqlFragment("3,8")); }},
        {dbc::sqlStatement<"UPDATE_ALARMS_PRIORITY">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_ALARMS_PRIORITY">(), 2, SqlFragment("3,8")); }},
        {dbc::sqlStatement<"GET_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">(),
         [&] { return alarmExclusionSample(dbc::sqlStatement<"GET_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">()); }},
        {dbc::sqlStatement<"GET_WMI_QUERY_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">(),
         [&] {
             return alarmExclusionSample(dbc::sqlStatement<"GET_WMI_QUERY_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">());
         }},
        {dbc::sqlStatement<"GET_OPEN_PROCESS_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">(),
         [&] {
             return alarmExclusionSample(dbc::sqlStatement<"GET_OPEN_PROCESS_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">());
         }},
        {dbc::sqlStatement<"GET_DLL_LOAD_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">(),
         [&] { return alarmExclusionSample(dbc::sqlStatement<"GET_DLL_LOAD_ALARM_EXCLUSION_PROPERTIES_FOR_GIVEN_PERIOD">()); }},
        {dbc::sqlStatement<"GET_ALARMS_EXCLUSION">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_ALARMS_EXCLUSION">(), SqlFragment("3,8")); }},
        {dbc::sqlStatement<"GET_SCRIPTS_EXCLUSION">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_SCRIPTS_EXCLUSION">(), SqlFragment("3,8")); }},
        {dbc::sqlStatement<"GET_SCRIPT_RULE">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_SCRIPT_RULE">(), 2u); }},
        {dbc::sqlStatement<"UPDATE_ALARMS_AS_GLOBAL">(),
         [&] {
             // As with the alarm resolver, the statement is fetched as stored and contains the
             // table name, so tmp_alarms_global and its column alarm_id have to be spelled exactly
             // as the statement has them.
             connection->createStatement()->execute(dbc::SqlRequest(
                 dbc::sqlStatement<"MISC">(),
                 "CREATE TEMPORARY TABLE IF NOT EXISTS tmp_alarms_global (alarm_id BIGINT PRIMARY KEY)"));
             return catalogue->getStatement(dbc::sqlStatement<"UPDATE_ALARMS_AS_GLOBAL">());
         }},
        // The writer's alarm steps: rule family ids, the LIKE escape character and the day of a trigger.
        {dbc::sqlStatement<"GET_EXCLUSIONS_FOR_RULE_IDS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_EXCLUSIONS_FOR_RULE_IDS">(), SqlFragment("7,8")); }},
        {dbc::sqlStatement<"GET_RULE_GUID_BY_ID_AND_NAME">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_RULE_GUID_BY_ID_AND_NAME">(), SqlFragment("@")); }},
        {dbc::sqlStatement<"PROC_GET_PARTITION_FOR_TIMESTAMP">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"PROC_GET_PARTITION_FOR_TIMESTAMP">(), 20261217); }},
        // Event store references: the flags update takes an empty fragment before it is prepared.
        {dbc::sqlStatement<"UPDATE_MODULE_FLAGS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_MODULE_FLAGS">(), SqlFragment("")); }},
        {dbc::sqlStatement<"GET_NEXT_AH_ALARM_BY_ID">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_NEXT_AH_ALARM_BY_ID">(), 1, 10, 12); }},
        // Event rows.
        {dbc::sqlStatement<"UPDATE_TEMP_DIRECTORIES">(),
         [&] { return writerEventsTempSample(dbc::sqlStatement<"UPDATE_TEMP_DIRECTORIES">()); }},
        {dbc::sqlStatement<"INSERT_DIRECTORIES">(), [&] { return writerEventsTempSample(dbc::sqlStatement<"INSERT_DIRECTORIES">()); }},
        {dbc::sqlStatement<"UPDATE_DIRECTORIES_DATE">(),
         [&] { return writerEventsTempSample(dbc::sqlStatement<"UPDATE_DIRECTORIES_DATE">()); }},
        {dbc::sqlStatement<"UPDATE_TEMP_FILES">(), [&] { return writerEventsTempSample(dbc::sqlStatement<"UPDATE_TEMP_FILES">()); }},
        {dbc::sqlStatement<"INSERT_FILES">(), [&] { return writerEventsTempSample(dbc::sqlStatement<"INSERT_FILES">()); }},
        {dbc::sqlStatement<"UPDATE_FILES_DATE">(), [&] { return writerEventsTempSample(dbc::sqlStatement<"UPDATE_FILES_DATE">()); }},
        {dbc::sqlStatement<"INSERT_EVENTS">(), [&] { return writerEventsTempSample(dbc::sqlStatement<"INSERT_EVENTS">(), 7); }},
        {dbc::sqlStatement<"EVENTS_TEMPTABLE_COLUMNS">(),
         [&] {
             // Called for its side effect: the helper creates sample_events_t from the column list
             // under test, and the insert request it returns is dropped. INSERT_EVENTS with 7 is
             // just a valid way to call it. The count prepared next then succeeds only if the
             // table really exists.
             writerEventsTempSample(dbc::sqlStatement<"INSERT_EVENTS">(), 7);
             return dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT COUNT(*) FROM sample_events_t");
         }},
        // Per-kind event data.
        {dbc::sqlStatement<"INSERT_EVENTS_FILE_RENAME">(),
         [&] {
             // The three arguments are the column list, the table to make from it, and the
             // statement to prepare over that table. The list comes first and the statement last;
             // both are statement ids, so swapping them compiles but fails on the server.
             return writerEventDataSample(dbc::sqlStatement<"EVENTS_FILE_RENAME_TEMP_COLUMNS">(), "sample_rename_t",
                                          dbc::sqlStatement<"INSERT_EVENTS_FILE_RENAME">());
         }},
        {dbc::sqlStatement<"INSERT_DNS_REPLIES_FROM_TEMP">(),
         [&] {
             // The two DNS inserts read the same rows and so share sample_dns_t. Whichever has the
             // lower id creates it, and the other finds it in place.
             return writerEventDataSample(dbc::sqlStatement<"EVENTS_DNS_TEMP_TABLE_COLUMNS">(), "sample_dns_t",
                                          dbc::sqlStatement<"INSERT_DNS_REPLIES_FROM_TEMP">());
         }},
        {dbc::sqlStatement<"INSERT_EVENTS_DNS_REPLY_FROM_TEMP">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"EVENTS_DNS_TEMP_TABLE_COLUMNS">(), "sample_dns_t",
                                          dbc::sqlStatement<"INSERT_EVENTS_DNS_REPLY_FROM_TEMP">());
         }},
        {dbc::sqlStatement<"FETCH_MISSING_WMI_STRING_IDS_TO_TEMP_TABLE">(),
         [&] {
             // The first of five WMI statements over one table. They look up and insert strings
             // and finally the events, so the shared column list has to offer the columns that
             // each of the five uses.
             return writerEventDataSample(dbc::sqlStatement<"EVENTS_WMI_QUERY_TEMP_TABLE_COLUMNS">(), "sample_wmi_query_t",
                                          dbc::sqlStatement<"FETCH_MISSING_WMI_STRING_IDS_TO_TEMP_TABLE">());
         }},
        {dbc::sqlStatement<"FETCH_MISSING_WMI_CLIENT_MACHINES_STRING_IDS_TO_TEMP_TABLE">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"EVENTS_WMI_QUERY_TEMP_TABLE_COLUMNS">(), "sample_wmi_query_t",
                                          dbc::sqlStatement<"FETCH_MISSING_WMI_CLIENT_MACHINES_STRING_IDS_TO_TEMP_TABLE">());
         }},
        {dbc::sqlStatement<"INSERT_MISSING_WMI_STRINGS_FROM_TEMP_TABLE">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"EVENTS_WMI_QUERY_TEMP_TABLE_COLUMNS">(), "sample_wmi_query_t",
                                          dbc::sqlStatement<"INSERT_MISSING_WMI_STRINGS_FROM_TEMP_TABLE">());
         }},
        {dbc::sqlStatement<"INSERT_MISSING_WMI_CLIENT_MACHINES_STRINGS_FROM_TEMP_TABLE">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"EVENTS_WMI_QUERY_TEMP_TABLE_COLUMNS">(), "sample_wmi_query_t",
                                          dbc::sqlStatement<"INSERT_MISSING_WMI_CLIENT_MACHINES_STRINGS_FROM_TEMP_TABLE">());
         }},
        {dbc::sqlStatement<"INSERT_WMI_QUERY_EVENTS_FROM_TEMP_TABLE">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"EVENTS_WMI_QUERY_TEMP_TABLE_COLUMNS">(), "sample_wmi_query_t",
                                          dbc::sqlStatement<"INSERT_WMI_QUERY_EVENTS_FROM_TEMP_TABLE">());
         }},
        {dbc::sqlStatement<"INSERT_PROTOCOL_EVENTS">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"EVENTS_PROTOCOL_COLUMNS">(), "sample_protocol_t",
                                          dbc::sqlStatement<"INSERT_PROTOCOL_EVENTS">());
         }},
        {dbc::sqlStatement<"INSERT_BITS_JOB_ADD_FILE_EVENTS">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"EVENTS_BITS_JOB_ADD_FILE_TEMP_COLUMNS">(), "sample_bits_t",
                                          dbc::sqlStatement<"INSERT_BITS_JOB_ADD_FILE_EVENTS">());
         }},
        {dbc::sqlStatement<"INSERT_REGISTRY_STRING_VALUES">(),
         [&] {
             // The first of five registry statements over sample_registry_t. String, binary and
             // integer values come from one temporary table, so its column list has to serve all
             // three kinds.
             return writerEventDataSample(dbc::sqlStatement<"REGISTRY_VALUES_TABLE_TEMP_COLUMNS">(), "sample_registry_t",
                                          dbc::sqlStatement<"INSERT_REGISTRY_STRING_VALUES">());
         }},
        {dbc::sqlStatement<"INSERT_REGISTRY_STRING_ENTRIES">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"REGISTRY_VALUES_TABLE_TEMP_COLUMNS">(), "sample_registry_t",
                                          dbc::sqlStatement<"INSERT_REGISTRY_STRING_ENTRIES">());
         }},
        {dbc::sqlStatement<"INSERT_REGISTRY_BINARY_VALUES">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"REGISTRY_VALUES_TABLE_TEMP_COLUMNS">(), "sample_registry_t",
                                          dbc::sqlStatement<"INSERT_REGISTRY_BINARY_VALUES">());
         }},
        {dbc::sqlStatement<"INSERT_REGISTRY_BINARY_ENTRIES">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"REGISTRY_VALUES_TABLE_TEMP_COLUMNS">(), "sample_registry_t",
                                          dbc::sqlStatement<"INSERT_REGISTRY_BINARY_ENTRIES">());
         }},
        {dbc::sqlStatement<"INSERT_REGISTRY_INTEGER_ENTRIES">(),
         [&] {
             return writerEventDataSample(dbc::sqlStatement<"REGISTRY_VALUES_TABLE_TEMP_COLUMNS">(), "sample_registry_t",
                                          dbc::sqlStatement<"INSERT_REGISTRY_INTEGER_ENTRIES">());
         }},
        // Delayed writers: their statements read temporary tables made from the catalogue's column lists.
        {dbc::sqlStatement<"UPDATE_MANY">(),
         [&] {
             // Six parts in order: table, column to set, the WHEN arms, key column, key list,
             // extra condition. Here the row of rules with id 1 would get hitCount + 2, and the
             // key list holds that same 1. The arm starts with a space because it follows other
             // text directly, and 1 = 1 is a condition that is true for every row, used when there
             // is nothing to add.
             return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_MANY">(), SqlIdentifier("rules"),
                                               SqlIdentifier("hitCount"), SqlFragment(" WHEN id = 1 THEN hitCount + 2"),
                                               SqlIdentifier("id"), SqlFragment("1"), SqlFragment("1 = 1"));
         }},
        {dbc::sqlStatement<"UPDATE_LAST_USED_CMDLINES">(),
         [&] {
             connection->createStatement()->execute(
                 dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "CREATE TEMPORARY TABLE IF NOT EXISTS sample_cmdlines_t "
                                                      "(cmdLineId BIGINT NOT NULL, lastUsed DATE NOT NULL)"));
             return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_LAST_USED_CMDLINES">(),
                                               SqlIdentifier("sample_cmdlines_t"));
         }},
        // Process lifetime: the last-use update reads its temporary table; the end clear takes an id list.
        {dbc::sqlStatement<"UPDATE_LAST_USED_PROCESSES">(),
         [&] {
             // The same table and the same columns are created in the next sample as well. The two
             // texts have to stay alike, since the one reached second has no effect.
             connection->createStatement()->execute(
                 dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "CREATE TEMPORARY TABLE IF NOT EXISTS sample_last_used_t "
                                                      "(processId BIGINT, lastused DATE)"));
             return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_LAST_USED_PROCESSES">(),
                                               SqlIdentifier("sample_last_used_t"));
         }},
        {dbc::sqlStatement<"GET_LAST_USED_CMDLINES_TO_UPDATE">(),
         [&] {
             connection->createStatement()->execute(
                 dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "CREATE TEMPORARY TABLE IF NOT EXISTS sample_last_used_t "
                                                      "(processId BIGINT, lastused DATE)"));
             return catalogue->formatStatement(dbc::sqlStatement<"GET_LAST_USED_CMDLINES_TO_UPDATE">(),
                                               SqlIdentifier("sample_last_used_t"));
         }},
        {dbc::sqlStatement<"CLEAR_PROCESS_END">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"CLEAR_PROCESS_END">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"CLIENTS_STATUS_TEMP_TABLE_COLUMNS">(),
         [&] {
             // What is prepared is the create around the column list, not the list alone. The
             // update below executes the same create, so the two entries work in either order.
             return catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_status_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"CLIENTS_STATUS_TEMP_TABLE_COLUMNS">()).text));
         }},
        {dbc::sqlStatement<"UPDATE_CLIENTS_STATUS">(),
         [&] {
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_status_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"CLIENTS_STATUS_TEMP_TABLE_COLUMNS">()).text)));
             return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_CLIENTS_STATUS">(), SqlIdentifier("sample_status_t"));
         }},
        // The alarm dashboards: the resolved/unresolved counts are filled from the groups' table into the
        // counts' table, both temporary tables of the connection.
        {dbc::sqlStatement<"RESOLVED_UNRESOLVED_ALARMS_COLUMNS">(),
         [&] {
             return catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("res_unres_alarms"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"RESOLVED_UNRESOLVED_ALARMS_COLUMNS">()).text));
         }},
        {dbc::sqlStatement<"PROC_RESOLVED_UNRESOLVED_ALARMS">(),
         [&] {
             // The statement below is fetched as stored, so it refers to subgroups and
             // res_unres_alarms by those exact names. Both have to exist first: the groups are
             // read from one and the counts are written to the other.
             connection->createStatement()->execute(
                 catalogue->formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(),
                                            SqlIdentifier("subgroups"), SqlFragment("groupId INT PRIMARY KEY")));
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("res_unres_alarms"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"RESOLVED_UNRESOLVED_ALARMS_COLUMNS">()).text)));
             return catalogue->getStatement(dbc::sqlStatement<"PROC_RESOLVED_UNRESOLVED_ALARMS">());
         }},
        {dbc::sqlStatement<"GET_RESOLVED_UNRESOLVED_ALARMS">(),
         [&] {
             // The counts table is created again here, because this sample cannot rely on the one
             // above having run first. The reading statement takes the table name as a parameter,
             // unlike the one that fills it.
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("res_unres_alarms"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"RESOLVED_UNRESOLVED_ALARMS_COLUMNS">()).text)));
             return catalogue->formatStatement(dbc::sqlStatement<"GET_RESOLVED_UNRESOLVED_ALARMS">(),
                                               SqlIdentifier("res_unres_alarms"));
         }},
        {dbc::sqlStatement<"GET_ALARM_RESOLVED_INFO_BATCH">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_ALARM_RESOLVED_INFO_BATCH">(), 1); }},
        {dbc::sqlStatement<"DELETE_PENDING_ALARMS">(),
         [&] {
             return catalogue->formatStatement(
                 dbc::sqlStatement<"DELETE_PENDING_ALARMS">(),
                 SqlFragment("(0x0102030405060708090a0b0c0d0e0f10,1,0x0102030405060708090a0b0c0d0e0f10)"));
         }},
        {dbc::sqlStatement<"KORVAN_CONNECT_GET_ALARMS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"KORVAN_CONNECT_GET_ALARMS">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"GET_ERRORS_FOR_CLIENTS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_ERRORS_FOR_CLIENTS">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"GET_ERRORS_FOR_CLIENTS_COUNT">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_ERRORS_FOR_CLIENTS_COUNT">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"KORVAN_CONNECT_COUNT_ALARMS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"KORVAN_CONNECT_COUNT_ALARMS">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"GET_DETECTION_V2_ALARMS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_DETECTION_V2_ALARMS">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"GET_DETECTION_V2_ALARM_BATCH">(),
         [&] {
             // Two lists of different kinds: 16-byte literals first, plain numbers second. Both
             // are fragments, so the compiler does not catch them being exchanged.
             return catalogue->formatStatement(dbc::sqlStatement<"GET_DETECTION_V2_ALARM_BATCH">(),
                                               SqlFragment("0x0102030405060708090A0B0C0D0E0F10"), SqlFragment("1,2"));
         }},
        {dbc::sqlStatement<"KORVAN_CONNECT_GET_LATEST_ALARM_ID">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"KORVAN_CONNECT_GET_LATEST_ALARM_ID">(), SqlFragment("1,2"));
         }},
        {dbc::sqlStatement<"GET_ALARMS_MALICIOUS_TARGET">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_ALARMS_MALICIOUS_TARGET">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"GET_ALARM_RELATED_OBJECTS_INFO">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_ALARM_RELATED_OBJECTS_INFO">(), SqlFragment("1,2")); }},
        {dbc::sqlStatement<"GET_MODULES_BY_HASHES">(),
         [&] {
             // The sizes are those of the digests, 20 bytes for SHA-1 and 32 bytes for SHA-256.
             // Both columns allow NULL, so a row can hold a module known by one of the two hashes.
             return storedEventsStageSample(dbc::sqlStatement<"GET_MODULES_BY_HASHES">(), "sample_hashes_t",
                                            "sha1 BINARY(20) NULL, sha256 BINARY(32) NULL");
         }},
        {dbc::sqlStatement<"GET_MODULES_IDS_AND_NAMES">(),
         [&] {
             // Run for two results: the hashes table is created, and the formatted module query is
             // kept. The next line places that query's text inside the outer statement, so the
             // table has to exist for the outer one to prepare as well.
             const auto modules = storedEventsStageSample(dbc::sqlStatement<"GET_MODULES_BY_HASHES">(), "sample_hashes_t",
                                                          "sha1 BINARY(20) NULL, sha256 BINARY(32) NULL");
             return catalogue->formatStatement(dbc::sqlStatement<"GET_MODULES_IDS_AND_NAMES">(), SqlFragment(modules.text));
         }},
        {dbc::sqlStatement<"INSERT_INCIDENT_EDGES">(),
         [&] {
             // Two rows of seven ? marks, fourteen parameters in total. The mark count has to
             // follow the statement's column list; a row with six or eight would be refused as a
             // column count mismatch.
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_INCIDENT_EDGES">(),
                                               SqlFragment("(?, ?, ?, ?, ?, ?, ?),(?, ?, ?, ?, ?, ?, ?)"));
         }},
        {dbc::sqlStatement<"INSERT_MODULE_HASHES_TEMP">(),
         [&] {
             // Here the module query is of no interest and its request is dropped; the call is
             // made to create sample_hashes_t.
             storedEventsStageSample(dbc::sqlStatement<"GET_MODULES_BY_HASHES">(), "sample_hashes_t",
                                     "sha1 BINARY(20) NULL, sha256 BINARY(32) NULL");
             // Two marks per row for the two columns of the hashes table, and two rows, so four
             // parameters.
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_MODULE_HASHES_TEMP">(),
                                               SqlIdentifier("sample_hashes_t"), SqlFragment("(?, ?),(?, ?)"));
         }},
        {dbc::sqlStatement<"MODULES_STATISTICS_TEMPTABLE_COLUMNS">(),
         [&] {
             return catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_modstats_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"MODULES_STATISTICS_TEMPTABLE_COLUMNS">()).text));
         }},
        {dbc::sqlStatement<"UPDATE_MODULES_STATISTICS_TEMPTABLE">(),
         [&] { return modulesStatisticsSample(dbc::sqlStatement<"UPDATE_MODULES_STATISTICS_TEMPTABLE">()); }},
        {dbc::sqlStatement<"GET_UPDATED_SEEN_AND_EXECUTED_COUNT">(),
         [&] { return modulesStatisticsSample(dbc::sqlStatement<"GET_UPDATED_SEEN_AND_EXECUTED_COUNT">()); }},
        {dbc::sqlStatement<"UPSERT_MODULES_STATISTICS">(),
         [&] { return modulesStatisticsSample(dbc::sqlStatement<"UPSERT_MODULES_STATISTICS">()); }},
        {dbc::sqlStatement<"INSERT_LOADED_MODULE">(),
         [&] {
             // The columns are written out because no list for them is taken from the catalogue.
             // All five are NOT NULL, and their names have to be those the insert selects.
             connection->createStatement()->execute(dbc::SqlRequest(
                 dbc::sqlStatement<"MISC">(), "CREATE TEMPORARY TABLE IF NOT EXISTS sample_loaded_t (moduleId BIGINT NOT NULL, "
                                      "fileId INT NOT NULL, dirId INT NOT NULL, mountPoint INT NOT NULL, processId "
                                      "BIGINT NOT NULL)"));
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_LOADED_MODULE">(), SqlIdentifier("sample_loaded_t"));
         }},
        // The stored-event reader's statements: a process generation table, and the filters' joins and
        // conditions, order and page filled in.
        {dbc::sqlStatement<"GET_PROCESS_CHILDREN">(),
         [&] {
             // A generation table holds the process ids of one level of the tree; the statement
             // takes it as the table to start from. The event variant below needs event ids
             // instead, hence another table with an eventId column.
             connection->createStatement()->execute(
                 catalogue->formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(),
                                            SqlIdentifier("sample_generation_t"), SqlFragment("processId BIGINT")));
             return catalogue->formatStatement(dbc::sqlStatement<"GET_PROCESS_CHILDREN">(),
                                               SqlIdentifier("sample_generation_t"));
         }},
        {dbc::sqlStatement<"GET_EVENTS_FROM_PROCESS_TREE">(),
         [&] {
             connection->createStatement()->execute(
                 catalogue->formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(),
                                            SqlIdentifier("sample_process_tree_t"), SqlFragment("eventId BIGINT")));
             return catalogue->formatStatement(dbc::sqlStatement<"GET_EVENTS_FROM_PROCESS_TREE">(),
                                               SqlIdentifier("sample_process_tree_t"));
         }},
        // The cloud-owned blocked hashes that stay blocked, by module id.
        {dbc::sqlStatement<"UNBLOCK_NIMBRA_BLOCKED_HASHES">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"UNBLOCK_NIMBRA_BLOCKED_HASHES">(), SqlFragment("3,8")); }},
        // The cloud-owned rules and exclusions that stay, by cloud UUID.
        {dbc::sqlStatement<"REMOVE_NOT_PRESENT_NIMBRA_RULES">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"REMOVE_NOT_PRESENT_NIMBRA_RULES">(),
                                               SqlFragment("0x000102030405060708090A0B0C0D0E0F"));
         }},
        {dbc::sqlStatement<"REMOVE_NOT_PRESENT_NIMBRA_EXCLUSIONS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"REMOVE_NOT_PRESENT_NIMBRA_EXCLUSIONS">(),
                                               SqlFragment("0x000102030405060708090A0B0C0D0E0F"));
         }},
        {dbc::sqlStatement<"SELECT_EVENTS_BASIC_INFO">(),
         [&] {
             // Four parts: a number, then three fragments, the last two being the join and the
             // condition. The condition uses processes.moduleId, so it depends on the join that
             // brings in processes. The pieces end in a space because they are put together
             // without separators; without it the join's last word would run into WHERE.
             return catalogue->formatStatement(
                 dbc::sqlStatement<"SELECT_EVENTS_BASIC_INFO">(), std::int64_t{3000000}, SqlFragment(""),
                 SqlFragment("LEFT JOIN processes ON events.process = processes.processId "),
                 SqlFragment("WHERE (events.eventId > ?) AND (processes.moduleId = ?) "));
         }},
        {dbc::sqlStatement<"SELECT_EVENTS_BASIC_INFO_WITH_LIMIT">(),
         [&] {
             // The same four parts followed by two more, the sort direction and the page. The
             // filter here touches the events table alone and so needs no join. BETWEEN includes
             // both ends of the time range, and LIMIT 0, 100000 asks for the first hundred
             // thousand rows.
             return catalogue->formatStatement(dbc::sqlStatement<"SELECT_EVENTS_BASIC_INFO_WITH_LIMIT">(),
                                               std::int64_t{3000000}, SqlFragment(""), SqlFragment(""),
                                               SqlFragment("WHERE (events.timestamp BETWEEN ? AND ?) "),
                                               SqlFragment("DESC"), SqlFragment("LIMIT 0, 100000"));
         }},
        {dbc::sqlStatement<"SELECT_EVENTS_COUNT">(),
         [&] {
             // The count takes the same leading four parts as the two selects above, but no order
             // or page, which would be pointless for a total.
             return catalogue->formatStatement(dbc::sqlStatement<"SELECT_EVENTS_COUNT">(), std::int64_t{3000000},
                                               SqlFragment(""), SqlFragment(""),
                                               SqlFragment("WHERE (events.client = ?) "));
         }},
        // The search statements write into the connection's search buffer and use '@' as their LIKE escape.
        {dbc::sqlStatement<"SEARCH_BUFFER_TEMP_TABLE_COLUMNS">(), searchBuffer},
        {dbc::sqlStatement<"COPY_SEARCH_BUFFER_TO_SEARCH_RESULTS">(),
         [&] {
             // The statement is used as stored and names the buffer itself, so the buffer has to
             // be made first. Its other side, the search results, has to come from the shipped
             // schema, as no table is created for it here.
             searchBuffer();
             return catalogue->getStatement(dbc::sqlStatement<"COPY_SEARCH_BUFFER_TO_SEARCH_RESULTS">());
         }},
        {dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NAME">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NAME">()); }},
        {dbc::sqlStatement<"SEARCH_COMPUTERS_BY_DESCRIPTION">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_COMPUTERS_BY_DESCRIPTION">()); }},
        {dbc::sqlStatement<"SEARCH_COMPUTERS_BY_IPADDRESS">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_COMPUTERS_BY_IPADDRESS">()); }},
        {dbc::sqlStatement<"SEARCH_COMPUTERS_BY_MACADDRESS">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_COMPUTERS_BY_MACADDRESS">()); }},
        {dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NEW_COMMENT">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NEW_COMMENT">()); }},
        {dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_NAME">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_NAME">()); }},
        {dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_SHA1">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_SHA1">()); }},
        {dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_SIGNER">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_SIGNER">()); }},
        {dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_VERSIONINFO">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_VERSIONINFO">()); }},
        {dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_ORIGINS">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_ORIGINS">()); }},
        {dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_DROPPERSHA1">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_DROPPERSHA1">()); }},
        {dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_DROPPERSHA256">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_DROPPERSHA256">()); }},
        {dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_NEW_COMMENT">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_NEW_COMMENT">()); }},
        {dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_SHA256">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_SHA256">()); }},
        {dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_MD5">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_MD5">()); }},
        {dbc::sqlStatement<"SEARCH_PROCESSES_BY_COMMANDLINE">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_PROCESSES_BY_COMMANDLINE">()); }},
        {dbc::sqlStatement<"SEARCH_PROCESSES_BY_NEW_COMMENT">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_PROCESSES_BY_NEW_COMMENT">()); }},
        {dbc::sqlStatement<"SEARCH_PROCESSES_BY_NAME">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_PROCESSES_BY_NAME">()); }},
        {dbc::sqlStatement<"SEARCH_ALARMS_BY_RULENAME">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ALARMS_BY_RULENAME">()); }},
        {dbc::sqlStatement<"SEARCH_ALARMS_BY_NEW_COMMENT">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ALARMS_BY_NEW_COMMENT">()); }},
        {dbc::sqlStatement<"SEARCH_SCRIPTS_BY_COMMANDLINE">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_SCRIPTS_BY_COMMANDLINE">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_JOINED_DIRECTORY_FILE">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_JOINED_DIRECTORY_FILE">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_JOINED_MOUNTPOINT_DIRECTORY_FILE">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_JOINED_MOUNTPOINT_DIRECTORY_FILE">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_JOINED_MOUNTPOINT_DIRECTORY">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_JOINED_MOUNTPOINT_DIRECTORY">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_FILENAME">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_FILENAME">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_DIRNAME">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_DIRNAME">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_USERNAME">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_USERNAME">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_GROUPNAME">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_GROUPNAME">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_PERSISTENCE_STRING">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_PERSISTENCE_STRING">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_EXECUTION_STRING">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_EXECUTION_STRING">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_EXECUTION_PATH">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_EXECUTION_PATH">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_QUERY_STRING">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_WMI_QUERY_STRING">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_AMSI_SCRIPT_CONTENT">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_AMSI_SCRIPT_CONTENT">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_ARGUMENT">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_ARGUMENT">()); }},
        {dbc::sqlStatement<"SEARCH_ACTIONS_BY_DNS_REPLY">(),
         [&] { return searchSample(dbc::sqlStatement<"SEARCH_ACTIONS_BY_DNS_REPLY">()); }},
        {dbc::sqlStatement<"GET_INCIDENT_GRAPH">(),
         [&] {
             // Three table names, with the objects table given twice, before and after the edges.
             // The statement for objects not stored, further down, takes the same order.
             return catalogue->formatStatement(dbc::sqlStatement<"GET_INCIDENT_GRAPH">(), SqlIdentifier("incidents_objects"),
                                               SqlIdentifier("incident_edges"), SqlIdentifier("incidents_objects"));
         }},
        {dbc::sqlStatement<"GET_ALARMS_FOR_KELVO_INCIDENT_CONTEXT">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"GET_ALARMS_FOR_KELVO_INCIDENT_CONTEXT">(),
                                               SqlFragment("0x000102030405060708090A0B0C0D0E0F"));
         }},
        {dbc::sqlStatement<"GET_PROCESSES_FOR_KELVO_INCIDENT_CONTEXT">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"GET_PROCESSES_FOR_KELVO_INCIDENT_CONTEXT">(),
                                               SqlFragment("1,2"));
         }},
        // The graph of objects not stored reads temporary tables of the stored graph's columns.
        {dbc::sqlStatement<"GET_UNSTORED_INCIDENT_GRAPH_EDGES">(),
         [&] {
             // The shipped tables are passed in place of temporary ones. That is enough for a
             // prepare, because the statement cares about the columns and not about the kind of
             // table, and nothing is read or written.
             return catalogue->formatStatement(dbc::sqlStatement<"GET_UNSTORED_INCIDENT_GRAPH_EDGES">(),
                                               SqlIdentifier("incidents_objects"), SqlIdentifier("incident_edges"),
                                               SqlIdentifier("incidents_objects"));
         }},
        {dbc::sqlStatement<"GET_UNSTORED_INCIDENT_GRAPH_NODES">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"GET_UNSTORED_INCIDENT_GRAPH_NODES">(),
                                               SqlIdentifier("incidents_objects"), SqlIdentifier("incident_edges"));
         }},
        {dbc::sqlStatement<"INSERT_UNSTORED_INCIDENT_OBJECTS">(),
         [&] {
             // Five marks for an object row. The edge row below has seven, the same number as in
             // INSERT_INCIDENT_EDGES.
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_UNSTORED_INCIDENT_OBJECTS">(),
                                               SqlIdentifier("incidents_objects"), SqlFragment("(?, ?, ?, ?, ?)"));
         }},
        {dbc::sqlStatement<"INSERT_UNSTORED_INCIDENT_EDGES">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"INSERT_UNSTORED_INCIDENT_EDGES">(),
                                               SqlIdentifier("incident_edges"), SqlFragment("(?, ?, ?, ?, ?, ?, ?)"));
         }},
        {dbc::sqlStatement<"WRITER_UPDATE_MODULE_MAIN_FILES">(),
         [&] {
             // A small table built from parameters. In a UNION the column names come from the
             // first SELECT, so the second one needs no aliases. Each SELECT has three marks; two
             // modules make six parameters.
             return catalogue->formatStatement(
                 dbc::sqlStatement<"WRITER_UPDATE_MODULE_MAIN_FILES">(),
                 SqlFragment("SELECT ? AS moduleId, ? AS fileId, ? AS ofInterest UNION ALL SELECT ?, ?, ?"));
         }},
        {dbc::sqlStatement<"GET_MITRE_TECHNIQUES_FOR_DETECTIONS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"GET_MITRE_TECHNIQUES_FOR_DETECTIONS">(),
                                               SqlFragment("?, ?"));
         }},
        {dbc::sqlStatement<"GET_MODULE_COMPUTER_COUNT_ON_COMPUTERS_FOR_INCIDENT_CONTEXT">(),
         [&] {
             return catalogue->formatStatement(
                 dbc::sqlStatement<"GET_MODULE_COMPUTER_COUNT_ON_COMPUTERS_FOR_INCIDENT_CONTEXT">(), SqlFragment("?, ?"));
         }},
        {dbc::sqlStatement<"WRITER_GET_STORED_MODULE_IDS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"WRITER_GET_STORED_MODULE_IDS">(), SqlFragment("?, ?"));
         }},
        {dbc::sqlStatement<"WRITER_INSERT_MODULE_PATHS">(),
         [&] {
             // Two rows of four marks, eight parameters, to check the insert with a batch and not
             // just a single path.
             return catalogue->formatStatement(dbc::sqlStatement<"WRITER_INSERT_MODULE_PATHS">(),
                                               SqlFragment("(?, ?, ?, ?), (?, ?, ?, ?)"));
         }},
        {dbc::sqlStatement<"WRITER_GET_STORED_PATH_TOKEN_IDS">(),
         [&] {
             // Two separate lists of two marks each, so four parameters. They may differ in
             // length, as each has its own placeholder.
             return catalogue->formatStatement(dbc::sqlStatement<"WRITER_GET_STORED_PATH_TOKEN_IDS">(),
                                               SqlFragment("?, ?"), SqlFragment("?, ?"));
         }},
        {dbc::sqlStatement<"GET_ALARMS_FLOOD_COUNT_ROW">(),
         [&] {
             // One catalogue statement is placed inside another. The inner text keeps its ? marks,
             // which become parameters of the whole, and an error in the inner statement is
             // reported under this id as well as under its own.
             return catalogue->formatStatement(
                 dbc::sqlStatement<"GET_ALARMS_FLOOD_COUNT_ROW">(),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_GIVEN_PERIOD_AND_RULE">()).text));
         }},
        {dbc::sqlStatement<"GET_COMMENTS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_COMMENTS">(), SqlFragment("1,10")); }},
        {dbc::sqlStatement<"UPDATE_MODULES_SAFE_FLAG_VERSIONS">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"UPDATE_MODULES_SAFE_FLAG_VERSIONS">(), SqlFragment("1,10"));
         }},
        {dbc::sqlStatement<"GET_TOP_INCIDENT_COUNT_BY_AUTHOR">(),
         [&] {
             return catalogue->formatStatement(dbc::sqlStatement<"GET_TOP_INCIDENT_COUNT_BY_AUTHOR">(), SqlFragment("1,10"));
         }},
        {dbc::sqlStatement<"GET_DAILY_INCIDENTS_STATS">(),
         [&] { return catalogue->formatStatement(dbc::sqlStatement<"GET_DAILY_INCIDENTS_STATS">(), SqlFragment("1,10")); }},
    };
    // Statements the server does not take as prepared statements run for real instead.
    const std::map<ESqlStatement, std::function<void()>> runs = {
        // A stored function cannot be prepared; the ancestor check is created and dropped again.
        {dbc::sqlStatement<"CREATE_CHECK_ANCESTORS_FUNCTION">(),
         [&] {
             // The function is created for real, so a wrong table or clause in its body reaches
             // the server. The fragment supplies a join together with its condition, and the two
             // numbers fill the remaining placeholders after it.
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_CHECK_ANCESTORS_FUNCTION">(), SqlIdentifier("sample_check_ancestors"),
                 SqlFragment(" LEFT JOIN processes AS parent_event_processes ON (parent_event_processes.processId = "
                             "event_processes.parentId) WHERE (event_processes.depth > 1)"),
                 5u, 1));
             // Dropping the function keeps the database as it was and at the same time executes
             // DROP_FUNCTION on something that exists; its sample above is merely prepared, with a
             // name that does not. If the create throws, this line is not reached and there is
             // nothing to drop.
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"DROP_FUNCTION">(), SqlIdentifier("sample_check_ancestors")));
         }},
        // The alarm resolver's rows: the column list must create its table.
        {dbc::sqlStatement<"ALARM_RESOLVER_COLUMNS">(),
         [&] {
             // The table has a name of its own, apart from tmp_alarms_to_resolve, which the batch
             // sample makes from the same list. The create is therefore carried out and not
             // skipped because the table exists.
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_alarm_resolver_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"ALARM_RESOLVER_COLUMNS">()).text)));
         }},
        // Column lists of the event store's temporary rows: each must create its table.
        {dbc::sqlStatement<"EVENTS_FILE_RENAME_TEMP_COLUMNS">(),
         [&] {
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_rename_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"EVENTS_FILE_RENAME_TEMP_COLUMNS">()).text)));
         }},
        {dbc::sqlStatement<"REGISTRY_VALUES_TABLE_TEMP_COLUMNS">(),
         [&] {
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_registry_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"REGISTRY_VALUES_TABLE_TEMP_COLUMNS">()).text)));
         }},
        {dbc::sqlStatement<"EVENTS_PROTOCOL_COLUMNS">(),
         [&] {
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_protocol_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"EVENTS_PROTOCOL_COLUMNS">()).text)));
         }},
        {dbc::sqlStatement<"EVENTS_DNS_TEMP_TABLE_COLUMNS">(),
         [&] {
             // A separate table name, not the sample_dns_t of the insert samples, so that this
             // create is carried out whichever entry comes first.
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_dns_columns_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"EVENTS_DNS_TEMP_TABLE_COLUMNS">()).text)));
         }},
        {dbc::sqlStatement<"EVENTS_WMI_QUERY_TEMP_TABLE_COLUMNS">(),
         [&] {
             // Again a name used by no other entry. The list is formatted with 768, the value
             // writerEventDataSample passes for the same list, so both tables get the same layout.
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_wmi_columns_t"),
                 SqlFragment(catalogue->formatStatement(dbc::sqlStatement<"EVENTS_WMI_QUERY_TEMP_TABLE_COLUMNS">(), 768)
                                 .text)));
         }},
        {dbc::sqlStatement<"EVENTS_BITS_JOB_ADD_FILE_TEMP_COLUMNS">(),
         [&] {
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_bits_t"),
                 SqlFragment(
                     catalogue->getStatement(dbc::sqlStatement<"EVENTS_BITS_JOB_ADD_FILE_TEMP_COLUMNS">()).text)));
         }},
        // The newest event of a process reads one day partition of the events: prepared over a partitioned
        // copy of the table's layout, since the shipped table has no partitions until storage sets them up.
        {dbc::sqlStatement<"GET_LAST_EVENT_ID">(),
         [&] {
             // One statement object is used for the changes before and after the prepare. These
             // alter the real events table, so the entry has to put it back for the statements
             // with higher ids that follow.
             auto plain = connection->createStatement();
             // MySQL and MariaDB demand that the primary key of a partitioned table contains the
             // columns of the partitioning expression. The key is therefore widened from eventId
             // to (eventId, timestamp) in the same ALTER that adds the partition. A single
             // partition with LESS THAN MAXVALUE takes any date, so no row can fall outside it.
             plain->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(),
                                            "ALTER TABLE events DROP PRIMARY KEY, ADD PRIMARY KEY (eventId, timestamp) "
                                            "PARTITION BY RANGE (TO_DAYS(timestamp)) (PARTITION p20261217 VALUES "
                                            "LESS THAN MAXVALUE)"));
             // The partition is passed as an identifier and has to be the p20261217 created above;
             // the prepare fails if the server does not know that partition. The 64-bit types on
             // the last two values match ids that may exceed 32 bits.
             connection->prepareStatement(catalogue->formatStatement(dbc::sqlStatement<"GET_LAST_EVENT_ID">(),
                                                                     SqlIdentifier("p20261217"), 5, std::int64_t{12},
                                                                     std::int64_t{-1}));
             // The partitioning has to go before the key is narrowed. In the other order the
             // server would refuse the change, because a key on eventId alone lacks the timestamp
             // that the partitioning uses.
             plain->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "ALTER TABLE events REMOVE PARTITIONING"));
             // Restores the key on eventId alone. Later statements then meet the table as the
             // shipped scripts made it.
             plain->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(),
                                            "ALTER TABLE events DROP PRIMARY KEY, ADD PRIMARY KEY (eventId)"));
         }},
        // Two statements (the stored translations are replaced from the staging table), so it runs for real.
        {dbc::sqlStatement<"UPDATE_TRANSLATIONS">(),
         [&] {
             // The staging table has to be there before the replacement runs, and both calls have
             // to name the same one. It is freshly made and empty, which is enough to show that
             // the two statements are accepted.
             auto plain = connection->createStatement();
             plain->execute(catalogue->formatStatement(dbc::sqlStatement<"RECREATE_TRANSLATION_RESOURCE_TABLE">(),
                                                       SqlIdentifier("translation_resources_new")));
             plain->execute(catalogue->formatStatement(dbc::sqlStatement<"UPDATE_TRANSLATIONS">(),
                                                       SqlIdentifier("translation_resources_new")));
         }},
        // The noisy clients' columns are part of the statement that makes their table.
        {dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_COLUMNS">(), [&] { noisyClientsTable(); }},
        // The audit records' staging columns and row template are parts of other statements.
        {dbc::sqlStatement<"ACTION_HISTORY_TEMPTABLE_COLUMNS">(),
         [&] {
             // Created under its own name, apart from the sample_ah_t of the store sample, so the
             // column list is put to the server here in any case.
             connection->createStatement()->execute(catalogue->formatStatement(
                 dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), SqlIdentifier("sample_ah_columns_t"),
                 SqlFragment(catalogue->getStatement(dbc::sqlStatement<"ACTION_HISTORY_TEMPTABLE_COLUMNS">()).text)));
         }},
        {dbc::sqlStatement<"ACTION_HISTORY_VALUES_TEMPLATE">(),
         [&] {
             // A template is not a statement, so it is checked inside the insert that uses it.
             // Entries of runs have no request to return, so this one calls prepareStatement
             // itself. One bracketed row is used here, against two in the insert's sample.
             const auto& row = catalogue->getStatement(dbc::sqlStatement<"ACTION_HISTORY_VALUES_TEMPLATE">()).text;
             connection->prepareStatement(catalogue->formatStatement(
                 dbc::sqlStatement<"INSERT_VALUES_INTO_ACTION_HISTORY">(), SqlFragment("(" + row + ")")));
         }},
        {dbc::sqlStatement<"BULK_INSERT">(),
         [&] {
             // The bulk path is tested from end to end: rows are serialised into a file, and the
             // file is then loaded through the connection. A plain prepare of the stored text
             // would cover neither the file nor its format.
             dbc::BulkLoadFile file(*catalogue, nullptr);
             file.write([](dbc::SqlBulkSerializer* s) {
                 // The values are written in the order of the column list given to loadIntoTable:
                 // 1 for a, then x for b. The size 4 is that of an INT. Writing them the other way
                 // round would put the string in the number column.
                 s->writeInt(1, 4, false);
                 s->writeString("x", false);
                 // Closes the row. Values written after it would belong to the next one, so it has
                 // to follow the last column.
                 s->endRow();
                 return true;
             });
             // Table and columns are passed by the caller, since BULK_INSERT is the general load
             // statement. The file has to be written before this call.
             file.loadIntoTable(connection.get(), "sample_t", "a, b");
         }},
        {dbc::sqlStatement<"WRITER_LOAD_EVENTS">(),
         [&] {
             // The same steps as above, but for a load statement of its own instead of the general
             // one. The row therefore has to follow that statement's columns, as no column list is
             // given here.
             dbc::BulkLoadFile file(*catalogue, nullptr);
             file.write([](dbc::SqlBulkSerializer* s) {
                 // The sizes differ by column: 8 bytes for the first value, 4 for the second and 1
                 // for the one after the date. They have to agree with the columns the load
                 // statement fills.
                 s->writeInt(1, 8, false);
                 s->writeInt(7, 4, false);
                 // The time is handed over first and written by the next call, so the two lines
                 // cannot change places.
                 s->setDateTime(utils::TimePoint(utils::Ticks(0)), 0);
                 s->writeDateTime(false);
                 s->writeInt(1, 1, false);
                 // Seven nulls end the row. With the two numbers, the date and the one-byte number
                 // before them, that makes eleven values; a change in the load statement's columns
                 // has to be matched here.
                 for (int column = 0; column < 7; ++column)
                     s->writeNull(dbc::BulkColumnType_Int32);
                 s->endRow();
                 return true;
             });
             // The statement id replaces the table and column arguments of loadIntoTable, because
             // the target is part of this statement.
             file.loadWith(connection.get(), dbc::sqlStatement<"WRITER_LOAD_EVENTS">());
         }},
    };

    // Counts the statements that have text and are put to the test, so that the check after the
    // loop can tell a real pass from a loop that found nothing.
    int checked = 0;
    // Walks the ids upwards, the upper bound excluded. This order decides which entry creates a
    // shared temporary table, and it changes when statements are renumbered, so entries must not
    // depend on it.
    for (std::int32_t id = dbc::kFirstCatalogueStatement; id < dbc::kSqlStatementCount; ++id)
    {
        // The id range has gaps and holds ids that do not belong to the catalogue, such as those
        // for ad hoc SQL; they have no stored text to look up.
        if (!dbc::isCatalogueStatement(id))
            continue;
        const auto statement = static_cast<ESqlStatement>(id);
        // The dialect fragments (3 to 21) are parts of statements, checked through the statements using them.
        if (id < static_cast<std::int32_t>(dbc::sqlStatement<"START_TRANSACTION">()))
            continue;
        // A reference into the catalogue, not a copy. It stays good through the iteration because
        // the entries below change their own copies and leave the catalogue as it is.
        const dbc::SqlRequest& stored = catalogue->getStatement(statement);
        // A statement without text is passed over before the maps are consulted, so an entry for
        // it in samples or runs would not be called. It is not counted either.
        if (stored.text.empty())
            continue;
        // Counted before the attempt, so a statement that fails is included. The number says how
        // many were tried, not how many passed.
        ++checked;
        // The try block is inside the loop, so a refused statement is recorded and the next one is
        // still checked. One run of the test lists all the broken statements instead of stopping
        // at the first.
        try
        {
            // runs is searched first and wins: if a statement is in both maps, its sample is not
            // used. An entry here passes when it returns without throwing.
            if (auto run = runs.find(statement); run != runs.end())
            {
                run->second();
                // Leaves out the prepare below, since the server would refuse these statements
                // there even when they are correct.
                continue;
            }
            auto sample = samples.find(statement);
            if (sample == samples.end())
            {
                // Catches a new statement with placeholders that nobody wrote a sample for, and
                // names the cause. Without it the report would be a bare syntax error from the
                // server. The expectation does not stop the test, so the raw text still goes to
                // the prepare below and can add a second message under the same id.
                EXPECT_EQ(stored.text.find("{}"), std::string::npos)
                    << "statement " << id << " has placeholders but no sample values: " << stored.text;
            }
            // This is where the sample function is called, together with the set-up SQL inside it.
            // A statement without an entry is copied as stored, with its ? marks as they are.
            const dbc::SqlRequest request = sample != samples.end() ? sample->second() : stored;
            // Preparing has the server parse the text and resolve its names without executing it.
            // That is why samples such as DROP_DATABASE or TRUNCATE_TABLE on the config table can
            // be checked here without changing anything. The returned statement is not kept, so
            // prepared statements do not pile up over the loop.
            connection->prepareStatement(request);
        }
        catch (const dbc::SQLException& e)
        {
            // Records a failure and lets the loop go on. The id is printed as a number, the same
            // one the loop counts with, so the statement can be found from the report.
            ADD_FAILURE() << "statement " << id << ": " << e.describe(true);
        }
    }
    // Guards against a silent pass: if the catalogue came back empty or the filters above skipped
    // everything, no statement would fail and the test would look good. At least eleven have to be
    // tried; the bound is low on purpose, a sign of life and not the size of the catalogue.
    EXPECT_GT(checked, 10);
}

}  // namespace

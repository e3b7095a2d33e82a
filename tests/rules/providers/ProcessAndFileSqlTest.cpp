// The SQL of the process and file components, translated from compiled rule conditions and run on a
// real MariaDB over stored process rows.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/mysql/DriverImpl.h"
#include "rules/conditions/RuleSqlStatements.h"
#include "rules/sql/CommonSqlContext.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SqlJoinBuilder.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "tests/rules/providers/ProcessProviderTestSite.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"
#include "tests/support/RealTime.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace process_and_file_sql_test
{

using processprovidertest::ProcessProviderTestSite;
using rules::EOperationType;

// The test context with the macro expansion of the server's own translation context, which knows
// the rule macros (#STRLEN) besides the catalogue's.
class ProviderSqlContext final : public sqltest::TestSqlContext
{
public:
    using TestSqlContext::TestSqlContext;

    // Expands through the static function of the common context but with this context's own
    // statements, so the macros of the shipped catalogue stay available.
    std::string expandMacros(std::string_view text) const override
    {
        return rules::CommonSqlContext::expandMacros(text, statementsHandler());
    }
};

// Processes 10 to 13 of one computer, 11 the child of 10, 12 of 11 and 13 of 12. Process 12 runs
// from a Linux location (kind 256) and keeps its names' case; 13 has no image row.
class ProcessAndFileSqlTest : public ::testing::Test
{
protected:
    // Runs once for the suite, and the tests only read the rows. The order is fixed: the schema
    // needs the database, the connection needs the driver and the reporter, and the inserts need
    // the connection.
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("provsql");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
        reporter = std::make_unique<vqtest::RecordingReporter>(0);
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
        connection = driver->createConnection(database->settings(), *reporter, vqtest::realTime());
        catalogue = vqtest::shippedMySqlCatalogue();
        // The two dots in report.tar.gz show that the extension starts at the last one, and the
        // mixed case of Notes.TXT shows whether a comparison respects case.
        execute("INSERT INTO modules_file (mfId, mfName) VALUES (1, 'cmd.exe'), (2, 'report.tar.gz'), "
                "(3, 'Notes.TXT'), (4, 'app.lnk')");
        // Four backslashes in the source become two in the SQL text and one in the stored name.
        // Each directory ends with its separator, so a full path is the directory followed
        // directly by the file name.
        execute("INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'windows\\\\system32\\\\'), "
                "(2, 'home/Bob/'), (3, 'users\\\\bob\\\\desktop\\\\')");
        // The hash is taken of the id and not of the line. That is enough here, because the
        // conditions compare the text of the line.
        execute("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES "
                "(1, UNHEX(SHA2('1', 256)), 'cmd.exe /c whoami'), (2, UNHEX(SHA2('2', 256)), 'Report.exe -v')");
        execute("INSERT INTO process_owners (ownerId, clientId, sid, username) VALUES "
                "(1, 7, 'S-1-5-18', 'nt authority\\\\system'), (2, 7, 'S-1-5-21-1', 'CORP\\\\Bob')");
        // The nulls are deliberate: 11 has no integrity level, 13 has no flags, file or directory,
        // and 10 has no parent. Only 11 has a shortcut. Processes 10 and 13 share a command line
        // and an owner, as do 11 and 12, so many expected sets below are one of these pairs.
        execute("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, flags, "
                "fileId, dirId, mountPoint, cmdLineId, p_last_used, integrityLevel, lnkFileId, lnkDirId, "
                "lnkMountPoint) VALUES "
                "(10, 1, 1, 7, '2024-01-01', NULL, 1, 2, 1, 1, 0, 1, '2024-01-01', 16384, NULL, NULL, NULL), "
                "(11, 2, 1, 7, '2024-01-01', 10, 2, 0, 2, 3, 0, 2, '2024-01-01', NULL, 4, 3, 0), "
                "(12, 3, 1, 7, '2024-01-01', 11, 2, 0, 3, 2, 256, 2, '2024-01-01', 8192, NULL, NULL, NULL), "
                "(13, 4, 1, 7, '2024-01-01', 12, 1, NULL, NULL, NULL, 0, 1, '2024-01-01', 0, NULL, NULL, NULL)");
    }
    // The connection goes before the driver that created it, and the database they worked on goes
    // last.
    static void TearDownTestSuite()
    {
        connection.reset();
        driver.reset();
        catalogue.reset();
        database.reset();
    }

    static void execute(const std::string& sql)
    {
        connection->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
    }

    // The condition translated in the scope (0 the event's process, 1 its parent), as the rule SQL
    // would hold it.
    rules::RuleSqlStatements translate(rules::ConditionId id, std::int32_t scope)
    {
        // The translation reads the scope from the context, so it has to be set first. It stays
        // set afterwards, and a test that translates by other means must set its own.
        context.setConditionScope(scope);
        return site.table.at(id)->convertToSqlStatements(site.table, EOperationType::CreateProcess, &context);
    }

    // The processes a condition selects; `also` is ANDed with it, as another condition of the rule.
    std::set<long long> select(rules::ConditionId id, std::int32_t scope = rules::SqlConditionScope_EventProcess,
                               const std::string& also = "1 = 1")
    {
        const rules::RuleSqlStatements sql = translate(id, scope);
        // The parent's row is joined in every query, whether or not the condition uses it, so the
        // same frame serves both scopes. The joins of the condition follow it because they may
        // refer to the parent's alias.
        std::string query =
            "SELECT event_processes.processId FROM processes AS event_processes " + rules::parentProcessJoin();
        for (const std::string& join : sql.joins)
            query += " " + join;
        // The default "1 = 1" gives the WHERE clause a first term, so each condition can simply be
        // added with AND, even when there are none.
        query += " WHERE " + also;
        for (const std::string& condition : sql.conditions)
            query += " AND " + condition;
        auto rows = connection->createStatement()->executeQuery(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), query));
        // Rows are collected as a set: their order does not matter, and a process returned twice
        // would not be noticed.
        std::set<long long> ids;
        while (rows->next())
            ids.insert(rows->getInt64(0));
        return ids;
    }

    static inline std::unique_ptr<vqtest::RecordingReporter> reporter;
    static inline std::unique_ptr<vqtest::MariaDbDatabase> database;
    static inline std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    static inline std::unique_ptr<dbc::Connection> connection;
    static inline std::unique_ptr<dbc::SqlStatementsHandler> catalogue;
    // Dereferences the shared pointers while the fixture object is built. This works because
    // GoogleTest runs SetUpTestSuite before it creates the first test object.
    ProviderSqlContext context{*catalogue, *connection};
    ProcessProviderTestSite site;
};

// Each row compiles a condition, runs it and compares the processes found. Values match in any
// case except for CaseSensitiveCommandLine, where "Report" finds two processes and "report" none.
// A run of spaces in a command line counts as one.
TEST_F(ProcessAndFileSqlTest, ProcessInfoSelectsItsProcesses)
{
    // Some numbers behind the table: 'cmd.exe /c whoami' has 17 characters. The System level is
    // 16384, held by 10 alone, and below high (12288) lie 8192 of process 12 and 0 of process 13,
    // while the missing level of 11 is not counted as less.
    const struct
    {
        const char* property;
        const char* op;
        const char* value;
        std::int32_t scope;
        // In scope 1 these are the children whose parent matches, not the parents. The line with
        // whoami belongs to 10 and 13, but only 10 has a child, so 11 is the single result.
        std::set<long long> expected;
    } cases[] = {
        {"CommandLine", "contains", "WHOAMI", 0, {10, 13}},
        {"CommandLine", "is", "report.exe   -V", 0, {11, 12}},
        {"CaseSensitiveCommandLine", "starts", "Report", 0, {11, 12}},
        {"CaseSensitiveCommandLine", "starts", "report", 0, {}},
        {"CommandLineLength", "is", "17", 0, {10, 13}},
        {"ProcessOwner", "is", "CORP\\bob", 0, {11, 12}},
        // Stored SIDs keep the agent's upper case.
        {"ProcessOwnerSID", "is", "s-1-5-18", 0, {10, 13}},
        {"ProcessOwnerSID", "starts", "S-1-5-21", 0, {11, 12}},
        {"IntegrityLevel", "is", "System", 0, {10}},
        {"IntegrityLevel", "less", "high", 0, {12, 13}},
        // Empty as in memory: level 0 (13), or no level stored (11).
        {"IntegrityLevel", "isempty", "", 0, {11, 13}},
        {"Compromised", "is", "true", 0, {10}},
        // A row without flags (13) is not compromised.
        {"Compromised", "is", "false", 0, {11, 12, 13}},
        {"LnkPath", "ends", "\\desktop\\app.lnk", 0, {11}},
        // The parent's row: 11's parent runs whoami.
        {"CommandLine", "contains", "whoami", 1, {11}},
        {"Compromised", "is", "true", 1, {11}},
    };
    for (const auto& row : cases)
    {
        const rules::ConditionId id = site.condition("process", "ProcessInfo", row.property, row.op, row.value, 0);
        // The whole row is printed on failure, because the loop continues and several rows may
        // fail in one run.
        EXPECT_EQ(select(id, row.scope), row.expected)
            << row.property << " " << row.op << " " << row.value << " scope " << row.scope;
    }
}

// Checks the exact SQL text, and then the conditions that compile but cannot be turned into SQL.
TEST_F(ProcessAndFileSqlTest, ProcessInfoJoinsAndRefusals)
{
    const rules::ConditionId parentLine = site.condition("parentprocess", "ProcessInfo", "CommandLine", "is", "x");
    const rules::RuleSqlStatements sql = translate(parentLine, rules::SqlConditionScope_ParentProcess);
    // The parent_ prefix on the aliases keeps this join apart from the one for the event's own
    // process, so both can stand in one statement.
    EXPECT_EQ(sql.joins, (std::vector<std::string>{
                             "LEFT JOIN processes_command_lines AS parent_event_processes_command_lines ON "
                             "(parent_event_processes_command_lines.cmdLineId = parent_event_processes.cmdLineId)"}));
    EXPECT_EQ(sql.conditions, (std::vector<std::string>{"parent_event_processes_command_lines.cmdLineData = 'x'"}));

    // Both properties are accepted by the rule compiler. The refusal comes only on translation, at
    // the step that asks for the joins.
    const rules::ConditionId level = site.condition("process", "ProcessInfo", "ProcessLevel", "is", "1");
    const rules::ConditionId risk = site.condition("process", "ProcessInfo", "RiskScore", "is", "1");
    context.setConditionScope(rules::SqlConditionScope_EventProcess);
    EXPECT_EQ(site.sqlRefusal(level, EOperationType::CreateProcess, &context),
              "ProcessInfoProviderSQLTranslator::getPropertyTableJoinStatement not implemented");
    EXPECT_EQ(site.sqlRefusal(risk, EOperationType::CreateProcess, &context),
              "ProcessInfoProviderSQLTranslator::getPropertyTableJoinStatement not implemented");
    context.setConditionScope(rules::SqlConditionScope_Operation);
    // The condition translated above is refused once the scope is an operation, so the result
    // depends on the scope of the context and not only on the condition.
    EXPECT_EQ(site.sqlRefusal(parentLine, EOperationType::WriteFile, &context),
              "ProcessInfoProviderSQLTranslator can not provide statements for operations!");
    context.setConditionScope(rules::SqlConditionScope_EventProcess);
    // The client's component compiles like the others but has no translator, so the refusal names
    // the component and not a property.
    const rules::ConditionId client = site.condition("process", "ClientProcessInfo", "CommandLine", "is", "x");
    EXPECT_EQ(site.sqlRefusal(client, EOperationType::CreateProcess, &context),
              "Translator for provider ClientProcessInfo is not implemented!");
}

// The platform is part of the compiled condition and decides how names are compared: with 0
// "CMD.EXE" finds cmd.exe, while with 2 "notes.txt" does not find Notes.TXT.
TEST_F(ProcessAndFileSqlTest, FileItemSelectsProcessImages)
{
    const struct
    {
        std::int32_t platform;
        const char* property;
        const char* op;
        const char* value;
        std::int32_t scope;
        std::set<long long> expected;
    } cases[] = {
        {0, "FileName", "is", "CMD.EXE", 0, {10}},
        {0, "Extension", "is", "gz", 0, {11}},
        {0, "FileNameWithoutExtension", "is", "report.tar", 0, {11}},
        // The stored name is the value or the value followed by any extension.
        {0, "FileNameWithoutExtension", "is", "report", 0, {11}},
        {0, "FileNameWithoutExtension", "is", "repo", 0, {}},
        {0, "FileNameWithoutExtension", "starts", "rep", 0, {11}},
        {2, "FileName", "is", "Notes.TXT", 0, {12}},
        {2, "FileName", "is", "notes.txt", 0, {}},
        {2, "FileNameWithoutExtension", "is", "Notes", 0, {12}},
        {3, "FileName", "is", "Notes.TXT", 0, {12}},
        {0, "NameLength", "is", "10", 0, {11}},
        {0, "NameLength", "is", "3", 0, {10}},
        {0, "FullPath", "ends", "\\system32\\cmd.exe", 0, {10}},
        {0, "Path", "contains", "\\bob\\", 0, {11}},
        {0, "FileName", "is", "cmd.exe", 1, {11}},
        // A name that is empty (or absent) is the image of process 13 only.
        {0, "FileName", "isempty", "", 0, {13}},
    };
    for (const auto& row : cases)
    {
        // The platform is passed when the condition is compiled, so each row needs a condition of
        // its own.
        const rules::ConditionId id =
            site.condition("process", "FileItem", row.property, row.op, row.value, row.platform);
        EXPECT_EQ(select(id, row.scope), row.expected)
            << row.platform << " " << row.property << " " << row.op << " " << row.value << " scope " << row.scope;
    }

    // The comparator's texts may hold an OR (is-empty does); the file condition keeps it inside, so
    // the rule's other conditions still restrict the rows.
    const rules::ConditionId empty = site.condition("process", "FileItem", "FileName", "isempty", "", 0);
    // The condition alone selects only 13, and the added term excludes exactly that row. AND binds
    // tighter than OR, so without the enclosing parentheses the part after the OR would bring 13
    // back.
    EXPECT_EQ(select(empty, rules::SqlConditionScope_EventProcess, "event_processes.processId <> 13"),
              (std::set<long long>{}));
}

// The same component reads its file from different tables depending on the operation. The
// conversion is called directly here, because the fixture's translate always passes CreateProcess.
TEST_F(ProcessAndFileSqlTest, FileJoinsByOperation)
{
    context.setConditionScope(rules::SqlConditionScope_Operation);
    const rules::ConditionId write =
        site.condition("operation type='WriteFile'", "FileItem", "FullPath", "starts", "c:\\temp\\", 0);
    const rules::RuleSqlStatements written =
        site.table.at(write)->convertToSqlStatements(site.table, EOperationType::WriteFile, &context);
    // A full path needs both tables, and for a write the file and directory ids are in the event
    // row itself.
    EXPECT_EQ(written.joins,
              (std::vector<std::string>{
                  "LEFT JOIN files AS event_files ON (event_files.fileId = events.fileId)",
                  "LEFT JOIN directories AS event_directories ON (event_directories.dirId = events.dirId)"}));

    const rules::ConditionId injected =
        site.condition("operation type='CodeInjection'", "FileItem", "FileName", "is", "lsass.exe", 0);
    const rules::RuleSqlStatements injection =
        site.table.at(injected)->convertToSqlStatements(site.table, EOperationType::CodeInjection, &context);
    // For an injection the file is the image of the target process, so that process is joined
    // first and its file name after it. No directory is joined, because the condition asks only
    // for the name.
    EXPECT_EQ(injection.joins,
              (std::vector<std::string>{rules::targetProcessJoin(),
                                        "LEFT JOIN modules_file AS event_target_modules_files ON "
                                        "(event_target_modules_files.mfId = event_target_processes.fileId)"}));
    // Locations of kind 256 and above are compared separately from those below. The value is
    // already in lower case, so both halves hold the same text here. The outer parentheses keep
    // the OR from escaping into the rest of the rule.
    EXPECT_EQ(injection.conditions,
              (std::vector<std::string>{
                  "(event_target_processes.mountPoint >= 256 AND (event_target_modules_files.mfName = 'lsass.exe') "
                  "OR event_target_processes.mountPoint < 256 AND (event_target_modules_files.mfName = "
                  "'lsass.exe'))"}));

    const rules::ConditionId renamed =
        site.condition("operation type='RenameFile'", "DestFileItem", "FullPath", "is", "c:\\a.txt", 0);
    const rules::RuleSqlStatements rename =
        site.table.at(renamed)->convertToSqlStatements(site.table, EOperationType::RenameFile, &context);
    // The destination is kept in a table of its own, matched on both event id and timestamp. The
    // file and directory are then taken from that row, not from the event's, and so the rename
    // join must come first.
    EXPECT_EQ(rename.joins,
              (std::vector<std::string>{
                  "LEFT JOIN events_file_rename AS event_file_rename ON (event_file_rename.eventId = "
                  "events.eventId) AND (event_file_rename.timestamp = events.timestamp)",
                  "LEFT JOIN files AS event_file_rename_files ON (event_file_rename_files.fileId = "
                  "event_file_rename.fileId)",
                  "LEFT JOIN directories AS event_file_rename_directories ON (event_file_rename_directories.dirId = "
                  "event_file_rename.dirId)"}));

    const rules::ConditionId renamedInWrite =
        site.condition("operation type='WriteFile'", "DestFileItem", "FileName", "is", "a.txt", 0);
    // A write has no destination file. The rule still compiles, and the mismatch shows only on
    // translation.
    EXPECT_EQ(site.sqlRefusal(renamedInWrite, EOperationType::WriteFile, &context),
              "DestFileItemProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    const rules::ConditionId query =
        site.condition("operation type='WmiQuery'", "FileItem", "FileName", "is", "a.exe", 0);
    // A WMI query gives the translator no file to join, so even the plain file name is refused.
    EXPECT_EQ(site.sqlRefusal(query, EOperationType::WmiQuery, &context),
              "FileItemProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    // The full path was translated for the same operation above, so this refusal comes from the
    // property: isSelf has no SQL form here.
    const rules::ConditionId self = site.condition("operation type='WriteFile'", "FileItem", "isSelf", "is", "true");
    EXPECT_EQ(site.sqlRefusal(self, EOperationType::WriteFile, &context),
              "FileItemProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    const rules::ConditionId client =
        site.condition("operation type='WmiQuery'", "ClientFileItem", "FileName", "is", "a.exe", 0);
    // The refusal differs from the one for FileItem in the same operation: here the whole
    // component lacks a translator, so no property is looked at.
    EXPECT_EQ(site.sqlRefusal(client, EOperationType::WmiQuery, &context),
              "Translator for provider ClientFileItem is not implemented!");
}

}  // namespace process_and_file_sql_test

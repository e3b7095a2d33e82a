#include "app/essentials/DatabaseCreation.h"

#include <memory>
#include <string>

#include "app/essentials/DatabaseUpdateReportFile.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/ResultSet.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/ICloudExportData.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IConsoleUsersData.h"
#include "db/access/IGroupsData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/UserSettingsConversionAccess.h"
#include "db/decorators/StatementsStatisticsManager.h"
#include "db/manager/ConnectionManager.h"
#include "db/manager/ConnectionManagerAssembly.h"
#include "db/manager/DriverFactory.h"
#include "db/schema/DatabaseUpdateWorker.h"
#include "db/schema/ServerDatabaseUpdateReporter.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "rules/install/StoredRuleConverter.h"

namespace application
{

namespace
{

constexpr std::uint32_t kConnectionAttempts = 3;
constexpr const char* kDatabaseUpdateReportFileName = "database_preparation.log";

std::string fullServerVersion(dbc::ConnectionManager& connections, const dbc::ISqlStatementsHandler& statements)
{
    auto connection = connections.getConnection(kConnectionAttempts);
    auto statement =
        connection->prepareStatement(statements.getStatement(dbc::sqlStatement<"GET_DBMS_FULL_VERSION">()));
    auto result = statement->executeQuery();
    return result->next() && !result->isNull(0) ? result->getString(0) : std::string();
}

}  // namespace

std::filesystem::path schemaRootBeside(const std::filesystem::path& statementsRoot)
{
    return statementsRoot.lexically_normal().parent_path() / "schema";
}

bool createDatabase(IReporting& reporting, utils::ConfigurationManager& configuration, dbc::EDbmsType dbms,
                    const dbc::ISqlStatementsHandler& statements, bool create, bool cloud,
                    const std::filesystem::path& schemaRoot)
{
    dbc::StatementsStatisticsManager statistics(utils::defaultTimeSource());
    // The run connects to the server alone (the database may not exist yet), without throttling and with
    // statement reporting only when asked for.
    auto connections =
        dbc::assembleConnectionManager(configuration, dbms, dbc::ConnectionManagerPurpose::DatabaseUpdate, reporting,
                                       &statistics, &statements, utils::defaultTimeSource());

    const dbc::ConnectionSettings settings = dbc::loadConnectionSettings(configuration, dbms, false);
    const std::string version = fullServerVersion(*connections, statements);

    // The users' settings and presets are converted through the data access over the update's own
    // connections, which the run points at the database before it converts anything.
    const da::DataAreas data(std::make_shared<da::DataAccessCore>(connections.get(), &configuration, nullptr,
                                                                  static_cast<int>(kConnectionAttempts), &statements,
                                                                  reporting, utils::defaultTimeSource()));
    const auto [users, consoleRules, ruleVersions, storedRules, exclusions, targets, groups] =
        data.areas<da::IConsoleUsersData, da::IConsoleRulesData, da::ICloudExportData, da::IStoredRulesData,
                   da::IRulesEditingData, da::IHashBlockingData, da::IGroupsData>();
    da::UserSettingsConversionAccess userSettings(*users);

    dbc::DatabaseUpdateArgs args;
    args.userSettings = &userSettings;
    args.databaseName = settings.database;
    args.recreate = create;
    args.cloud = cloud;
    args.schemaDirectory = schemaRoot;
    // The stored rules are converted through the same data access, on the run's own connection.
    rulez::StoredRuleConverter rules(reporting, {*consoleRules, *ruleVersions, *storedRules, *exclusions, *targets},
                                     *groups);
    args.ruleConverter = &rules;
    // The report writes its closing when it goes, after the run whatever its outcome. It runs to thousands of
    // lines (every statement of the schema), so it has a file of its own beside the other database reports.
    DatabaseUpdateReportFile reportFile(reporting,
                                        configuration.appDataDirectory(false) / "Logs" / kDatabaseUpdateReportFileName);
    dbc::ServerDatabaseUpdateReporter report(reportFile, settings.database, version, settings.host, settings.port, dbms,
                                             utils::defaultTimeSource());
    return dbc::databaseUpdateWorker(&report, connections.get(), &statements, args).success;
}

}  // namespace application

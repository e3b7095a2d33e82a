#include "db/schema/DatabaseUpdateWorker.h"

#include <memory>
#include <stdexcept>

#include "common/localization/LocalizedStringContent.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/schema/ConfigDataAccess.h"
#include "db/schema/SchemaScript.h"
#include "db/schema/UpdateDatabaseHandler.h"
#include "db/schema/UpdateQueryRunner.h"
#include "db/statements/SqlIdentifier.h"

namespace dbc
{

namespace
{

constexpr std::int32_t kMessageCreatingDatabase = 67;
constexpr std::int32_t kMessageDroppingDatabase = 89;
constexpr std::int32_t kMessagePreparingTables = 183;
constexpr std::int32_t kMessageUpdatingDatabase = 307;
constexpr const char* kWantedCollation = "utf8mb4_general_ci";

std::filesystem::path scriptDirectory(const DatabaseUpdateArgs& args, EDbmsType dbms)
{
    switch (dbms)
    {
    case EDbmsType_MySQL:
        return args.schemaDirectory / "mysql";
    case EDbmsType_MicrosoftSQL:
        return args.schemaDirectory / "mssql";
    }
    throw std::runtime_error("Unsupported DBMS system");
}

bool databaseExists(dbc::Connection& connection, const ISqlStatementsHandler& statements, const std::string& name)
{
    // The name is bound, never formatted in: it cannot change what the check does.
    auto prepared = connection.prepareStatement(statements.getStatement(dbc::sqlStatement<"DOES_DATABASE_EXIST">()));
    prepared->setString(0, name);
    return prepared->executeQuery()->next();
}

void checkCharacterSet(IDatabaseUpdateReporter& reporter, dbc::Connection& connection, UpdateQueryRunner& runner,
                       EDbmsType dbms, const dbc::SqlIdentifier& database)
{
    if (dbms != EDbmsType_MySQL)
        return;
    reporter.debug("checking character set");
    auto rows = connection.createStatement()->executeQuery(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT @@collation_database"));
    if (!rows->next() || rows->getString(0) == kWantedCollation)
        return;
    reporter.debug("setting character set to utf8mb4");
    runner.run("ALTER DATABASE " + database.quoted(dbms) + " CHARACTER SET utf8mb4 COLLATE " + kWantedCollation, 'u', 0,
               0);
}

}  // namespace

DatabaseUpdateResult databaseUpdateWorker(IDatabaseUpdateReporter* reporter, dbc::IConnectionManager* connections,
                                          const ISqlStatementsHandler* statements, const DatabaseUpdateArgs& args)
{
    DatabaseUpdateResult result;
    const EDbmsType dbms = statements->getDbmsType();
    const std::filesystem::path scripts = scriptDirectory(args, dbms);
    if (!dbc::SqlIdentifier::isValid(args.databaseName) || args.databaseName.find('.') != std::string::npos)
        throw std::runtime_error("The database name \"" + args.databaseName + "\" is not a plain identifier");
    const dbc::SqlIdentifier database(args.databaseName);
    // Both scripts are read before anything changes, so a missing script fails the run untouched.
    const SchemaScript creation = SchemaScript::loadDirectory(scripts);
    const SchemaScript update = SchemaScript::loadDirectory(scripts / "update");

    auto connection = connections->getConnection(2);
    UpdateQueryRunner runner(*reporter, connection->createStatement());
    const std::string displayName(utils::productDisplayName());

    const bool exists = databaseExists(*connection, *statements, args.databaseName);
    bool create = !exists;
    if (exists && args.recreate)
    {
        reporter->progress({std::make_shared<utils::LocalizedStringContent<std::string, std::string>>(
            kMessageDroppingDatabase, displayName, args.databaseName)});
        runner.run(statements->formatStatement(dbc::sqlStatement<"DROP_DATABASE">(), database).text, 'd', 0, 0);
        create = true;
    }
    else if (exists)
        reporter->debug(
            "Started installation from command line, with providing name of DB which already exists, but without "
            "command (property) to delete this DB (or command wasn't provided proper value). It may fail if this DB "
            "is not the one of previous instance of this application.");

    ConfigDataAccess data(*connections, *statements, *reporter);
    if (create)
    {
        reporter->progress(
            {std::make_shared<utils::LocalizedStringContent<std::string>>(kMessageCreatingDatabase, displayName)});
        runner.run(statements->formatStatement(dbc::sqlStatement<"CREATE_DATABASE">(), database).text, 'c', 0, 0);
        connection->setSchema(args.databaseName);
        checkCharacterSet(*reporter, *connection, runner, dbms, database);
        reporter->debug("creating tables");
        runner.runScript(creation, kMessagePreparingTables, 't');
    }
    else
    {
        connection->setSchema(args.databaseName);
        checkCharacterSet(*reporter, *connection, runner, dbms, database);
        std::string committed;
        if (data.getLastCommittedServerVersion(committed) && committed == args.programVersion)
        {
            reporter->debug("Same version of application detected, no need to refresh database");
            result.success = true;
            return result;
        }
    }

    reporter->debug("updating the database");
    if (dbms == EDbmsType_MySQL)
    {
        auto cloud =
            connection->prepareStatement(statements->getStatement(dbc::sqlStatement<"SET_IS_CLOUD_UPGRADE">()));
        cloud->setBool(0, args.cloud);
        cloud->executeUpdate();
    }
    runner.runScript(update, kMessageUpdatingDatabase, 'u');

    UpdateDatabaseHandler(*reporter, data, args.userSettings, args.ruleConverter, args.cloud).run(result);

    data.commitLastServerVersion(args.programVersion);
    result.success = true;
    return result;
}

}  // namespace dbc

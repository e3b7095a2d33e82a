/*
 * Maps a database kind to its driver and its connection parameters; a kind other than MySQL and
 * Microsoft SQL gives a null driver and default settings rather than an error.
 */
#include "db/manager/DriverFactory.h"

#include "common/config/CredentialsStore.h"
#include "db/mssql/DriverImpl.h"
#include "db/mysql/DriverImpl.h"
#include "db/mysql/LibMariaDB.h"
#include "db/statements/ConnectionSettingsLoader.h"

namespace dbc
{

std::unique_ptr<Driver> createDriver(EDbmsType type)
{
    switch (type)
    {
    case EDbmsType_MySQL:
        return std::make_unique<my_sql::DriverImpl>(my_sql::kMariaDbLibraryName);
    case EDbmsType_MicrosoftSQL:
        return std::make_unique<ms_sql::DriverImpl>();
    }
    // assembleConnectionManager turns this null into an exception.
    return nullptr;
}

ConnectionSettings loadConnectionSettings(const utils::ConfigurationManager& configuration, EDbmsType type,
                                          bool withoutDatabase)
{
    // Checked here so that the process's credential store is not requested for a kind that has no
    // settings to load.
    if (type != EDbmsType_MySQL && type != EDbmsType_MicrosoftSQL)
        return ConnectionSettings();
    return loadConnectionSettings(configuration, type, withoutDatabase, utils::getCredentialsStore().get());
}

ConnectionSettings loadConnectionSettings(const utils::ConfigurationManager& configuration, EDbmsType type,
                                          bool withoutDatabase, utils::CredentialsStore* credentials)
{
    ConnectionSettings settings;
    switch (type)
    {
    case EDbmsType_MySQL:
        settings = loadMySqlSettings(configuration, credentials);
        break;
    case EDbmsType_MicrosoftSQL:
        settings = loadMicrosoftSqlSettings(configuration, credentials);
        break;
    default:
        return settings;
    }
    // Only the name is emptied; the other parameters stay, so a connection can be made before the
    // database exists.
    if (withoutDatabase)
        settings.database.clear();
    return settings;
}

}  // namespace dbc

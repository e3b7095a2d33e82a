#pragma once

#include "db/manager/IConnectionManager.h"
#include "db/schema/DatabaseUpdateArgs.h"
#include "db/schema/IDatabaseUpdateReporter.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace dbc
{

// Creates the database or brings an existing one up to the current schema with the schema scripts of
// the running database kind, checks its character set and commits the program's version. Failures of
// the database client and of the steps propagate; what ran before a failure stays in the database.
// Throws std::runtime_error "Unsupported DBMS system" for a database kind without scripts, and for a
// database name that is not a plain identifier.
DatabaseUpdateResult databaseUpdateWorker(IDatabaseUpdateReporter* reporter, dbc::IConnectionManager* connections,
                                          const ISqlStatementsHandler* statements, const DatabaseUpdateArgs& args);

}  // namespace dbc

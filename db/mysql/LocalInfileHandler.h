#pragma once

#include "db/mysql/LibMariaDB.h"

namespace dbc::my_sql
{

// Serves LOAD DATA LOCAL INFILE from the registered bulk directories only (LocalInfileDirectories);
// any other file the server asks for is refused.
void installLocalInfileHandler(LibMariaDB& library, MYSQL* handle);

}  // namespace dbc::my_sql

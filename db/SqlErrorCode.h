#pragma once

#include "common/errors/ErrorCode.h"

namespace dbc
{

class SQLException;

// The kind of a database error for the server's error model: Unavailable while the database cannot serve
// the call now (a lost or refused connection, a lock wait, a deadlock, a time-out, an interrupted query, no
// room left), Conflict for a duplicate key, InvalidInput for data too long, Internal for the rest (a
// statement the database rejects is the server's own fault). The retry policy reads the exception itself.
utils::ErrorCode sqlErrorCode(const SQLException& error);

}  // namespace dbc

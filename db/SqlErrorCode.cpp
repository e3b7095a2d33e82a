/*
 * Maps an exception to an error kind by its first matching predicate, so the Unavailable causes
 * win over the rest. Passing true to isConnectionLost puts a refused login among them instead of
 * under Internal.
 */
#include "db/SqlErrorCode.h"

#include "db/SQLException.h"

namespace dbc
{

utils::ErrorCode sqlErrorCode(const SQLException& error)
{
    if (error.isConnectionLost(true) || error.isLockTimeout() || error.isDeadlock() || error.isQueryTimeout() ||
        error.isQueryInterrupted() || error.isOutOfSpace() || error.isTableFull())
        return utils::ErrorCode::Unavailable;
    if (error.isDuplicateKey())
        return utils::ErrorCode::Conflict;
    if (error.isDataTooLong())
        return utils::ErrorCode::InvalidInput;
    return utils::ErrorCode::Internal;
}

}  // namespace dbc

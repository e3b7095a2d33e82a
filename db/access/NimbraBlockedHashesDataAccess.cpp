/*
 * Reads the agents' blocked-modules status for a pair of banned-hashes versions with one cached
 * statement, leaving the decoding of the rows to the shared appendBlockedModulesRows.
 */
#include "db/access/NimbraBlockedHashesDataAccess.h"

#include <cstdint>
#include <vector>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/BlockedModulesRows.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

std::vector<da::BanHashInfo> NimbraBlockedHashesDataAccess::getBlockedModulesStatus(std::int32_t version1,
                                                                                    std::int32_t version2)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_NIMBRA_BLOCKED_MODULES_INFO">()));
        prepared->setInt32(0, version1);
        prepared->setInt32(1, version2);
        auto rows = prepared->executeQuery();
        // Created inside the lambda, so a repeated attempt starts from an empty list and cannot
        // return rows twice.
        std::vector<da::BanHashInfo> read;
        if (rows)
            appendBlockedModulesRows(*rows, read);
        return read;
    });
}

}  // namespace da

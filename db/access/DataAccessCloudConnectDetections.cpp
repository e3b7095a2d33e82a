// The detections the cloud connect API server answers with, scoped to the groups the caller may see.
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/access/DataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

bool DataAccess::getLatestDetectionIdForKorvanConnect(const std::vector<std::int32_t>& groupIds, std::int32_t* id)
{
    if (groupIds.empty())
        return true;
    // The ids are numbers the API server computed from the caller's rights, never outside text.
    const std::string groups = fmt::format("{}", fmt::join(groupIds, ","));
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().formatStatement(ESqlStatement::KORVAN_CONNECT_GET_LATEST_ALARM_ID, dbc::SqlFragment(groups)));
        auto rows = prepared->executeQuery();
        if (rows && rows->next() && !rows->isNull(0))
            *id = static_cast<std::int32_t>(rows->getInt64(0));
        return true;
    });
}

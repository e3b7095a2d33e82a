#include "db/access/ActionHistoryDataAccess.h"

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

std::string auditingOperation(const ah::ActionHistoryRecord& record)
{
    return fmt::format("Auditing operation: sId:{}, objType:{}, opId:{}", record.objectId, record.objectType,
                       record.operation);
}

}  // namespace

std::vector<ah::ActionHistoryView> ActionHistoryDataAccess::getActionHistoryBatchToExport(int batchSize,
                                                                                          std::int64_t lastExportedId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<ah::ActionHistoryView> out;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ACTION_HISTORY_BATCH">()));
        prepared->setInt32(0, languageId());
        prepared->setInt32(1, languageId());
        prepared->setInt32(2, languageId());
        prepared->setInt64(3, lastExportedId);
        prepared->setInt32(4, batchSize);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            ah::ActionHistoryView view;
            view.objectId = rows->getInt64(0);
            view.secondId = rows->getInt64(1);
            view.objectType = rows->getInt32(2);
            view.operation = rows->getInt32(3);
            view.status = rows->getInt32(4);
            view.objectName = rows->getString(5);
            view.occurred = rows->getDateTime(6);
            if (!rows->isNull(7))
                rows->getBytes(7, view.userUuid.data, view.userUuid.size());
            view.id = rows->getInt64(8);
            view.originCode = rows->getInt32(9);
            if (!rows->isNull(10))
                view.note = rows->getString(10);
            view.secondaryName = rows->getString(11);
            view.exportToSyslog = rows->getBool(12);
            view.userName = utils::toUtf8(rows->getWString(13));
            out.push_back(std::move(view));
        }
        return out;
    });
}

bool ActionHistoryDataAccess::storeObject(const ah::ActionHistoryRecord& record)
{
    auto connection = getConnection();
    return storeAuditRecords({record}, connection.get());
}

bool ActionHistoryDataAccess::tryStoreObject(const ah::ActionHistoryRecord& record)
{
    try
    {
        return storeObject(record);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
    }
    catch (const std::runtime_error& e)
    {
        reporting().error("SQL store failed after: {}", fmt::format("{}. {}", auditingOperation(record), e.what()));
    }
    catch (...)
    {
        reporting().error("Unknown error occurred. {}", auditingOperation(record));
    }
    return false;
}

}  // namespace da

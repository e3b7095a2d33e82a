#include "db/access/DataAccess.h"

#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

std::vector<ah::ActionHistoryView> DataAccess::getActionHistoryBatchToExport(int batchSize, std::int64_t lastExportedId)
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

}  // namespace da

/*
 * Looks up the last stored row of a process in the database and marks references as used along
 * their parent chain. The lookup tries the UUID first and falls back to pid, computer, module,
 * start time and depth; both queries return the same columns, so one reader turns either result
 * into a StoredRow.
 */
#include "eventwriter/ProcessReference.h"

#include <algorithm>

#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "events/model/ProcessInfo.h"
#include "eventwriter/SqlValueRenderer.h"

using events::ProcessInfo;

namespace
{

std::optional<ProcessReference::StoredRow> processReferenceReadRow(dbc::ResultSet* rows)
{
    if (!rows || !rows->next())
        return std::nullopt;
    ProcessReference::StoredRow row;
    row.id = rows->getInt64(0);
    // A NULL parent becomes -1, the same value StoredRow uses for no id.
    row.parentId = rows->isNull(2) ? -1 : rows->getInt64(2);
    row.depth = rows->getInt32(3);
    row.ended = rows->getBool(4);
    row.flags = rows->getInt32(5);
    // Only the presence of a value in this column matters; the value itself is not read.
    row.hasStoredEnd = !rows->isNull(6);
    return row;
}

}  // namespace

void ProcessReference::markUsedWithAncestors()
{
    markUsed();
    // The walk does not stop at an ancestor already marked; it ends only when getParent returns
    // null.
    for (auto ancestor = getParent(); ancestor; ancestor = ancestor->getParent())
        ancestor->markUsed();
}

std::optional<ProcessReference::StoredRow> ProcessReference::findStored(dbc::Connection& connection,
                                                                        const dbc::ISqlStatementsHandler& statements,
                                                                        const ProcessInfo& info,
                                                                        std::int32_t computerId, std::int64_t moduleId)
{
    if (info.uuid)
    {
        auto byUuid = connection.prepareCachedStatement(
            statements.getStatement(dbc::sqlStatement<"GET_LAST_PROCESS_INFO_BY_UUID">()));
        const auto& bytes = *info.uuid;
        if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
            byUuid->setNullBinary(0);
        else
            byUuid->setBytes(0, bytes.data, bytes.size());
        byUuid->setInt32(1, computerId);
        auto rows = byUuid->executeQuery();
        // A UUID without a row is not final: the search goes on with the pid below.
        if (auto row = processReferenceReadRow(rows.get()))
            return row;
    }
    auto byNumber =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_LAST_PROCESS_INFO">()));
    byNumber->setUInt32(0, info.pid);
    byNumber->setInt32(1, computerId);
    byNumber->setInt64(2, moduleId);
    sql_values::bindOptionalDateTime(*byNumber, 3, info.startTime);
    // Counts the parents linked in the info, not stored rows: a process with a parent and a
    // grandparent binds 2, one without a parent binds 0.
    std::uint32_t ancestors = 0;
    for (auto parent = info.parent; parent; parent = parent->parent)
        ++ancestors;
    byNumber->setUInt32(4, ancestors);
    auto rows = byNumber->executeQuery();
    return processReferenceReadRow(rows.get());
}

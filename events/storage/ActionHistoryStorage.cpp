/*
 * Writes an audit record as one row through a prepared statement, binding NULL for a missing user
 * or note. A note passes through actionHistoryNoteForStorage first, so its length is measured
 * after conversion, in UTF-16 units and not in UTF-8 bytes.
 */
#include "events/storage/ActionHistoryStorage.h"

#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace events
{

std::u16string actionHistoryNoteForStorage(std::string_view note)
{
    std::u16string wide = utils::toWideReplacing(note);
    if (wide.size() > maxActionHistoryNoteUnits)
    {
        std::size_t cut = maxActionHistoryNoteUnits;
        // Index 255 holds the last unit that would be kept. If a 300-unit note has a high
        // surrogate there, cut becomes 255 and the whole pair is left out.
        const char16_t last = wide[cut - 1];
        if (last >= 0xD800 && last <= 0xDBFF)
            --cut;
        wide.resize(cut);
    }
    return wide;
}

bool storeActionHistoryRecord(const ah::ActionHistoryRecord& record, const dbc::ISqlStatementsHandler& statements,
                              dbc::Connection& connection)
{
    auto statement = connection.prepareStatement(statements.getStatement(dbc::sqlStatement<"STORE_ACTION_HISTORY">()));
    statement->setInt64(0, record.objectId);
    statement->setInt64(1, record.secondId);
    statement->setUInt64(2, static_cast<std::uint64_t>(record.objectType));
    statement->setInt64(3, record.operation);
    if (record.userUuid)
        statement->setBytes(4, record.userUuid->data, record.userUuid->size());
    else
        statement->setNullBinary(4);
    statement->setInt32(5, record.status);
    if (record.note)
        statement->setWString(6, actionHistoryNoteForStorage(*record.note));
    else
        statement->setNull(6);
    return statement->executeUpdate() == 1;
}

}  // namespace events

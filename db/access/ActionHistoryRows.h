#pragma once

#include <cstdint>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryRecord.h"

namespace dbc
{
class SqlBulkSerializer;
}  // namespace dbc

namespace da
{

// The most audit rows one INSERT statement carries.
inline constexpr std::size_t kActionHistoryRowsPerInsert = 1000;
// The most UTF-16 units of a stored audit note.
inline constexpr std::size_t kActionHistoryNoteUnits = 256;

// Stages the audit records for the bulk load, one row each in record order: object id and second id (8
// bytes), object type, operation and status (their low byte), the user's 16 bytes (zeros without a user),
// the note cut to 256 UTF-16 units without splitting a pair (NULL without a note), and the origin's low
// byte. Always true.
bool writeActionHistoryRows(dbc::SqlBulkSerializer* serializer, const std::vector<ah::ActionHistoryRecord>& records,
                            std::int32_t origin);

}  // namespace da

#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/AuditActor.h"

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace dbc
{
class Connection;
}

// The tag steps the data access shares between its operations, run on a connection the caller holds (and
// within the caller's transaction, when it has one).
namespace da::tags_detail
{

// The id of the tag of that name, created when it does not exist yet; -1 when it still cannot be read.
std::int32_t tagIdForName(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                          const std::string& name);

ah::ActionHistoryRecord bindingRecord(std::int64_t objectId, std::int32_t tagId, ah::DatabaseObjectType type,
                                      ah::ActionHistoryOperation operation, const AuditActor& actor);

}  // namespace da::tags_detail

#pragma once

#include "common/vocabulary/audit/ActionHistoryRecord.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace events
{

// The note column holds at most this many UTF-16 units.
inline constexpr std::size_t maxActionHistoryNoteUnits = 256;

// A note as it is stored: UTF-16 (invalid UTF-8 replaced by U+FFFD), cut to 256 units, or to 255
// when the cut would split a surrogate pair.
std::u16string actionHistoryNoteForStorage(std::string_view note);

// Writes one audit record with STORE_ACTION_HISTORY on the connection; true when exactly one row was
// written. Database errors pass to the caller, which runs this inside its retry handling.
bool storeActionHistoryRecord(const ah::ActionHistoryRecord& record, const dbc::ISqlStatementsHandler& statements,
                              dbc::Connection& connection);

}  // namespace events

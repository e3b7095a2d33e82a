#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"

namespace dbc
{
class ResultSet;
}

namespace da
{

// A date-time column read as UTC; empty for NULL and for the epoch itself, which the tables use for
// "never".
std::optional<utils::TimePoint> getOptionalTimePoint(dbc::ResultSet& rows, std::uint32_t column);
// A text column as UTF-16 units.
std::u16string readWideStringColumn(dbc::ResultSet& rows, std::uint32_t column);
// A 16-byte column; empty for NULL.
boost::optional<boost::uuids::uuid> getOptionalUuid(dbc::ResultSet& rows, std::uint32_t column);
// A 32-bit column; empty for NULL.
boost::optional<int> getOptionalInt(dbc::ResultSet& rows, std::uint32_t column);
// Signed and unsigned 32-bit columns and a date-time column as stored; empty for NULL.
std::optional<std::int32_t> getOptionalInt32(dbc::ResultSet& rows, std::uint32_t column);
std::optional<std::uint32_t> getOptionalUInt32(dbc::ResultSet& rows, std::uint32_t column);
std::optional<std::tm> getOptionalDateTime(dbc::ResultSet& rows, std::uint32_t column);
// The ids of a GROUP_CONCAT column in their order, "3,x,5" -> {3, 5}: a piece that is not wholly a number
// is skipped; NULL (no row joined) gives none.
std::vector<std::int32_t> readIdListColumn(dbc::ResultSet& rows, std::uint32_t column);

}  // namespace da

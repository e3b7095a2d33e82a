#include "db/access/ResultSetReaders.h"

#include "common/utils/DateTimeText.h"
#include "common/utils/TextConversion.h"
#include "db/ResultSet.h"

namespace da
{

std::optional<utils::TimePoint> getOptionalTimePoint(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    const std::int64_t seconds = utils::utcSecondsFromTm(rows.getDateTime(column));
    // -1 is what a failed conversion gives as well, so it cannot be told from a real second.
    if (seconds == 0 || seconds == -1)
        return std::nullopt;
    return utils::TimePoint(utils::Ticks(seconds * utils::kTicksPerSecond));
}

std::u16string readWideStringColumn(dbc::ResultSet& rows, std::uint32_t column)
{
    return utils::toWideReplacing(rows.getString(column));
}

boost::optional<boost::uuids::uuid> getOptionalUuid(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return boost::none;
    boost::uuids::uuid uuid{};
    rows.getBytes(column, uuid.data, uuid.size());
    return uuid;
}

boost::optional<int> getOptionalInt(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return boost::none;
    return rows.getInt32(column);
}

std::optional<std::int32_t> getOptionalInt32(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    return rows.getInt32(column);
}

std::optional<std::uint32_t> getOptionalUInt32(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    return rows.getUInt32(column);
}

std::optional<std::tm> getOptionalDateTime(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    return rows.getDateTime(column);
}

}  // namespace da

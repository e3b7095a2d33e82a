/*
 * Turns columns of the current row into the types the data access code works with. Most readers
 * check for NULL first and return an empty value, so that a stored 0 stays distinct from no value.
 * They do not move the result set: the caller must have advanced it to a row, and columns count
 * from 0.
 */
#include "db/access/ResultSetReaders.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "common/utils/DateTimeText.h"
#include "common/utils/TextConversion.h"
#include "db/ResultSet.h"

namespace da
{

// Besides the epoch, the second before it, 23:59:59 on 31 December 1969, also reads as empty.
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

std::vector<std::int32_t> readIdListColumn(dbc::ResultSet& rows, std::uint32_t column)
{
    std::vector<std::int32_t> ids;
    if (rows.isNull(column))
        return ids;
    // This copy must live as long as the loop, since the views below point into it.
    const std::string text = rows.getString(column);
    std::string_view rest = text;
    while (!rest.empty())
    {
        const std::size_t comma = rest.find(',');
        // Without a comma left, find gives npos and the piece is the whole rest.
        const std::string_view piece = rest.substr(0, comma);
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // Parsing must use up the piece: "12a" stops after 12 and is skipped. So is "3000000000",
        // which does not fit 32 bits, while "-4" is accepted.
        if (error == std::errc() && end == piece.data() + piece.size() && !piece.empty())
            ids.push_back(value);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return ids;
}

}  // namespace da

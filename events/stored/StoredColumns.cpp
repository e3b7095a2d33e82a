/*
 * Reads single columns of a result set into the types the event stages use. The functions keep no
 * state, and each tests for NULL before it converts a value or leaves that to the helper it calls,
 * so a NULL never reaches the text, number or time conversions.
 */
#include "events/stored/StoredColumns.h"

#include "common/utils/TextConversion.h"
#include "db/ResultSet.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DigestColumn.h"

#include <istream>
#include <memory>

namespace da::stored_columns
{
std::optional<utils::UniqueModuleIdentifier::Sha1Digest> sha1(dbc::ResultSet& rows, std::uint32_t column)
{
    return readDigestColumn<20>(rows, column);
}

std::optional<utils::UniqueModuleIdentifier::Sha256Digest> sha256(dbc::ResultSet& rows, std::uint32_t column)
{
    return readDigestColumn<32>(rows, column);
}

// Reads two neighbouring columns, so a query must select the SHA-256 directly after the SHA-1.
// Either half may be missing on its own.
utils::UniqueModuleIdentifier hashPair(dbc::ResultSet& rows, std::uint32_t sha1Column)
{
    return utils::UniqueModuleIdentifier(sha1(rows, sha1Column), sha256(rows, sha1Column + 1));
}

std::u16string text(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return {};
    return utils::toWideReplacing(rows.getString(column));
}

// Keeps NULL apart from an empty string, which text() does not.
std::optional<std::u16string> optionalText(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    return utils::toWideReplacing(rows.getString(column));
}

std::optional<std::int64_t> optionalInt64(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    return rows.getInt64(column);
}

std::optional<std::uint64_t> optionalUInt64(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    return rows.getUInt64(column);
}

std::optional<utils::TimePoint> time(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    return fromUtcTm(rows.getDateTime(column));
}

events::PrefixedPath path(dbc::ResultSet& rows, std::uint32_t kindColumn, std::uint32_t directoryColumn,
                          std::uint32_t nameColumn)
{
    // A NULL kind reads as 0, and NULL text parts as empty, so a path is returned in every case.
    const auto kind = rows.isNull(kindColumn) ? 0U : static_cast<std::uint32_t>(rows.getInt32(kindColumn));
    return events::PrefixedPath(kind, text(rows, directoryColumn) + text(rows, nameColumn));
}

}  // namespace da::stored_columns

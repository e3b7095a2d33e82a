#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"
#include "events/model/PrefixedPath.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dbc
{
class ResultSet;
}

namespace da::stored_columns
{

// Column readers of the stored-event stages; every index is 0-based.

// A SHA-1 or SHA-256 column: empty for NULL and for a value of another length.
std::optional<utils::UniqueModuleIdentifier::Sha1Digest> sha1(dbc::ResultSet& rows, std::uint32_t column);
std::optional<utils::UniqueModuleIdentifier::Sha256Digest> sha256(dbc::ResultSet& rows, std::uint32_t column);
// The pair of a SHA-1 column followed by a SHA-256 column.
utils::UniqueModuleIdentifier hashPair(dbc::ResultSet& rows, std::uint32_t sha1Column);
// A UTF-8 text column as UTF-16; NULL reads as empty, invalid bytes as U+FFFD.
std::u16string text(dbc::ResultSet& rows, std::uint32_t column);
std::optional<std::u16string> optionalText(dbc::ResultSet& rows, std::uint32_t column);
std::optional<std::int64_t> optionalInt64(dbc::ResultSet& rows, std::uint32_t column);
std::optional<std::uint64_t> optionalUInt64(dbc::ResultSet& rows, std::uint32_t column);
// A date-time column taken as UTC; empty for NULL and for values the conversion refuses.
std::optional<utils::TimePoint> time(dbc::ResultSet& rows, std::uint32_t column);
// The path of a kind column over a directory column followed directly by a name column.
events::PrefixedPath path(dbc::ResultSet& rows, std::uint32_t kindColumn, std::uint32_t directoryColumn,
                          std::uint32_t nameColumn);

}  // namespace da::stored_columns

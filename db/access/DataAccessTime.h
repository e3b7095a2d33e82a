#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/utils/Ticks.h"

namespace dbc
{
class PreparedStatement;
}

namespace da
{

// The UTC calendar time of a time point, in whole seconds (ticks truncated); empty before 1970, which
// the database columns cannot hold.
std::optional<std::tm> toUtcTm(utils::TimePoint time);
// The time point of UTC calendar fields; empty for the all-zero fields a NULL column reads as.
std::optional<utils::TimePoint> fromUtcTm(const std::tm& fields);
// Binds the time's UTC calendar fields at index, or NULL for a time before 1970: a parameter that no
// stored time equals or follows, and never a value left from an earlier use of the statement.
void bindUtcTimeOrNull(dbc::PreparedStatement& statement, std::uint32_t index, utils::TimePoint time);
// The local time as the stored procedures log it: "2026-12-16 10:20:30.123".
std::string localTimeText(utils::TimePoint time);
// The UTF-16 units of a text cut to at most `units` without splitting a surrogate pair.
std::u16string cutUtf16(std::u16string text, std::size_t units);
// The same cut as a view of the text.
std::u16string_view cutUtf16View(std::u16string_view text, std::size_t units) noexcept;

}  // namespace da

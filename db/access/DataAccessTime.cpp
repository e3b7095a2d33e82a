#include "db/access/DataAccessTime.h"

#include "common/utils/DateTimeText.h"
#include "common/utils/TimestampText.h"
#include "db/PreparedStatement.h"

namespace da
{

std::optional<std::tm> toUtcTm(utils::TimePoint time)
{
    const std::int64_t ticks = time.time_since_epoch().count();
    if (ticks < 0)
        return std::nullopt;
    const auto seconds = static_cast<std::time_t>(ticks / utils::kTicksPerSecond);
    std::tm fields{};
    if (::gmtime_r(&seconds, &fields) == nullptr)
        return std::nullopt;
    return fields;
}

std::optional<utils::TimePoint> fromUtcTm(const std::tm& fields)
{
    if (utils::isEmptyTm(fields))
        return std::nullopt;
    return utils::TimePoint(utils::Ticks(utils::utcSecondsFromTm(fields) * utils::kTicksPerSecond));
}

void bindUtcTimeOrNull(dbc::PreparedStatement& statement, std::uint32_t index, utils::TimePoint time)
{
    if (const auto fields = toUtcTm(time))
        statement.setDateTime(index, *fields, dbc::DateTimeKind_DateTime);
    else
        statement.setNull(index);
}

std::string localTimeText(utils::TimePoint time)
{
    return utils::formatTimestamp(time, "{:%Y-%m-%d %H:%M:%S}", true, true);
}

std::u16string cutUtf16(std::u16string text, std::size_t units)
{
    text.resize(cutUtf16View(text, units).size());
    return text;
}

std::u16string_view cutUtf16View(std::u16string_view text, std::size_t units) noexcept
{
    if (text.size() <= units)
        return text;
    std::size_t keep = units;
    if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF)
        --keep;
    return text.substr(0, keep);
}

}  // namespace da

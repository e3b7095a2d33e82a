#include "db/bulk/MySQLBulkSerializer.h"

#include <ctime>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"

namespace dbc
{

namespace
{

// The UTC calendar time of whole seconds since 1970, or nothing outside the C library's range.
bool utcCalendar(std::int64_t seconds, std::tm& out)
{
    const auto t = static_cast<std::time_t>(seconds);
    return ::gmtime_r(&t, &out) != nullptr;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

}  // namespace

MySQLBulkSerializer::MySQLBulkSerializer()
{
    m_escaped.reserve(1024);
}

void MySQLBulkSerializer::separate()
{
    if (!m_firstField)
        put('\t');
    m_firstField = false;
}

void MySQLBulkSerializer::endRow()
{
    put('\n');
    m_firstField = true;
}

void MySQLBulkSerializer::writeNull(BulkColumnType)
{
    separate();
    put("\\N", 2);
}

void MySQLBulkSerializer::writeBytes(const void* data, std::size_t size)
{
    separate();
    m_escaped.clear();
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t i = 0; i < size; ++i)
    {
        switch (bytes[i])
        {
        case '\t':
            m_escaped += "\\t";
            break;
        case '\n':
            m_escaped += "\\n";
            break;
        case '\r':
            m_escaped += "\\r";
            break;
        case '\\':
            m_escaped += "\\\\";
            break;
        default:
            m_escaped.push_back(bytes[i]);
        }
    }
    put(m_escaped.data(), m_escaped.size());
}

void MySQLBulkSerializer::writeString(std::string_view text, bool)
{
    writeBytes(text.data(), text.size());
}

void MySQLBulkSerializer::writeWString(std::u16string_view text, bool)
{
    const std::string utf8 = utils::toUtf8(text);
    writeBytes(utf8.data(), utf8.size());
}

std::string MySQLBulkSerializer::dateTimeText(utils::TimePoint time)
{
    const std::int64_t ticks = time.time_since_epoch().count();
    std::int64_t seconds = floorDiv(ticks, utils::kTicksPerSecond);
    const std::int64_t subTicks = ticks - seconds * utils::kTicksPerSecond;
    // Milliseconds rounded to the nearest, halves to the even neighbour.
    std::int64_t millis = subTicks / utils::kTicksPerMillisecond;
    const std::int64_t rest = subTicks % utils::kTicksPerMillisecond;
    if (rest > utils::kTicksPerMillisecond / 2 || (rest == utils::kTicksPerMillisecond / 2 && (millis & 1)))
        ++millis;
    if (millis == 1000)
    {
        // Rounded up to a whole second: carry it, so the text stays a valid time.
        millis = 0;
        ++seconds;
    }
    std::tm tm{};
    if (!utcCalendar(seconds, tm))
    {
        utcCalendar(0, tm);
        millis = 0;
    }
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
}

std::string MySQLBulkSerializer::dateText(utils::TimePoint time)
{
    std::tm tm{};
    if (!utcCalendar(floorDiv(time.time_since_epoch().count(), utils::kTicksPerSecond), tm))
        utcCalendar(0, tm);
    return fmt::format("{:04d}-{:02d}-{:02d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

void MySQLBulkSerializer::setDateTime(utils::TimePoint time, std::uint32_t)
{
    m_dateTime = dateTimeText(time);
}

void MySQLBulkSerializer::setDateTime(utils::TimePoint time)
{
    m_dateTime = dateTimeText(time);
}

void MySQLBulkSerializer::writeDateTime(bool)
{
    if (m_dateTime.empty())
        writeNull(BulkColumnType_DateTime);
    else
        writeBytes(m_dateTime.data(), m_dateTime.size());
}

void MySQLBulkSerializer::setDate(utils::TimePoint time)
{
    m_date = dateText(time);
}

void MySQLBulkSerializer::writeDate(bool)
{
    if (m_date.empty())
        writeNull(BulkColumnType_DateTime);
    else
        writeBytes(m_date.data(), m_date.size());
}

void MySQLBulkSerializer::writeInt(std::int64_t value, std::uint32_t, bool)
{
    separate();
    const auto text = fmt::format_int(value);
    put(text.data(), text.size());
}

}  // namespace dbc

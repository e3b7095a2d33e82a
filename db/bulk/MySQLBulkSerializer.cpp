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
    m_utf8.reserve(1024);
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
    putEscaped(static_cast<const char*>(data), size);
}

void MySQLBulkSerializer::putEscaped(const char* bytes, std::size_t size)
{
    // Most fields hold none of the four escaped bytes: the runs between them go to the file as they are.
    std::size_t run = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        const char* escape = nullptr;
        switch (bytes[i])
        {
        case '\t':
            escape = "\\t";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\\':
            escape = "\\\\";
            break;
        default:
            continue;
        }
        put(bytes + run, i - run);
        put(escape, 2);
        run = i + 1;
    }
    put(bytes + run, size - run);
}

void MySQLBulkSerializer::writeString(std::string_view text, bool)
{
    writeBytes(text.data(), text.size());
}

void MySQLBulkSerializer::writeWString(std::u16string_view text, bool)
{
    // One buffer for the UTF-8 form of every text of the file.
    m_utf8.clear();
    utils::appendUtf8(m_utf8, text);
    writeBytes(m_utf8.data(), m_utf8.size());
}

// Whole seconds and milliseconds of a time: milliseconds rounded to the nearest, halves to the even
// neighbour, a rounding up to a whole second carried, so the text stays a valid time.
void MySQLBulkSerializer::splitTime(utils::TimePoint time, std::int64_t& seconds, std::int64_t& millis)
{
    const std::int64_t ticks = time.time_since_epoch().count();
    seconds = floorDiv(ticks, utils::kTicksPerSecond);
    const std::int64_t subTicks = ticks - seconds * utils::kTicksPerSecond;
    millis = subTicks / utils::kTicksPerMillisecond;
    const std::int64_t rest = subTicks % utils::kTicksPerMillisecond;
    if (rest > utils::kTicksPerMillisecond / 2 || (rest == utils::kTicksPerMillisecond / 2 && (millis & 1)))
        ++millis;
    if (millis == 1000)
    {
        millis = 0;
        ++seconds;
    }
}

std::string MySQLBulkSerializer::dateTimeText(std::int64_t seconds, std::int64_t millis, bool& calendared)
{
    std::tm tm{};
    calendared = utcCalendar(seconds, tm);
    if (!calendared)
    {
        utcCalendar(0, tm);
        millis = 0;
    }
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
}

std::string MySQLBulkSerializer::dateTimeText(utils::TimePoint time)
{
    std::int64_t seconds = 0;
    std::int64_t millis = 0;
    splitTime(time, seconds, millis);
    bool calendared = false;
    return dateTimeText(seconds, millis, calendared);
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
    setDateTime(time);
}

void MySQLBulkSerializer::setDateTime(utils::TimePoint time)
{
    // The rows of a batch mostly share their seconds: the text of the last second is kept and only its
    // milliseconds are written again.
    std::int64_t seconds = 0;
    std::int64_t millis = 0;
    splitTime(time, seconds, millis);
    if (m_secondKept && seconds == m_second)
    {
        const auto value = static_cast<unsigned>(millis);
        char* digits = m_dateTime.data() + m_dateTime.size() - 3;
        digits[0] = static_cast<char>('0' + value / 100);
        digits[1] = static_cast<char>('0' + value / 10 % 10);
        digits[2] = static_cast<char>('0' + value % 10);
        return;
    }
    bool calendared = false;
    m_dateTime = dateTimeText(seconds, millis, calendared);
    // A time outside the calendar is written as the epoch, without its milliseconds: made anew each time.
    m_secondKept = calendared;
    m_second = seconds;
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
    putInt(value);
}

}  // namespace dbc

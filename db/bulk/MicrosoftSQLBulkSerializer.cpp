/*
 * Encodes fields as SQL Server native bulk data and appends them to the buffer of the base class.
 * Dates and times take two steps: a set method turns the time into day and tick numbers kept in
 * members, and the matching write method emits them, so set has to come before write. Lengths and
 * numbers pass through putLittleEndian, which handles at most 8 bytes.
 */
#include "db/bulk/MicrosoftSQLBulkSerializer.h"

#include <ctime>

#include "common/utils/TextConversion.h"

namespace dbc
{

namespace
{

// Day numbers in the file count from 0001-01-01 as day 0, so 1970-01-02 becomes 719163.
constexpr std::int64_t kDaysFromYearOneTo1970 = 719162;

// Indexed by BulkColumnType: BulkColumnType_WString (5) gives 2, so its NULL is FF FF, in the
// place of the two-byte length.
constexpr std::size_t kNullWidth[] = {1, 1, 1, 1, 2, 2, 2, 1, 1, 8, 8, 2};

bool convertible(std::int64_t ticks)
{
    std::tm tm{};
    std::time_t t = static_cast<std::time_t>(ticks / utils::kTicksPerSecond);
    return ::localtime_r(&t, &tm) != nullptr;
}

}  // namespace

MicrosoftSQLBulkSerializer::MicrosoftSQLBulkSerializer()
{
    m_converted.reserve(512);
}

void MicrosoftSQLBulkSerializer::putLittleEndian(std::uint64_t value, std::size_t bytes)
{
    unsigned char out[8];
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    put(out, bytes);
}

void MicrosoftSQLBulkSerializer::writeNull(BulkColumnType type)
{
    const auto index = static_cast<std::size_t>(type);
    const std::size_t width = index < std::size(kNullWidth) ? kNullWidth[index] : 1;
    putLittleEndian(~std::uint64_t(0), width);
}

void MicrosoftSQLBulkSerializer::writeBytes(const void* data, std::size_t size)
{
    putLittleEndian(size, 2);
    put(data, size);
}

void MicrosoftSQLBulkSerializer::writeUtf16(std::u16string_view text, bool isLong)
{
    // The prefix counts bytes, not characters: a short "ab" is written as 04 00 61 00 62 00.
    putLittleEndian(text.size() * 2, isLong ? 8 : 2);
    for (char16_t c : text)
        putLittleEndian(c, 2);
}

void MicrosoftSQLBulkSerializer::writeString(std::string_view text, bool isLong)
{
    m_converted = utils::toWide(text);
    // An empty result for non-empty text means the conversion failed. The field is still written,
    // as an empty one, and the flag stays set for the rest of the file.
    if (m_converted.empty() && !text.empty())
        m_invalidText = true;
    writeUtf16(m_converted, isLong);
}

void MicrosoftSQLBulkSerializer::writeWString(std::u16string_view text, bool isLong)
{
    writeUtf16(text, isLong);
}

void MicrosoftSQLBulkSerializer::setDateTime(utils::TimePoint time, std::uint32_t fractionDigits)
{
    std::int64_t ticks = time.time_since_epoch().count();
    if (!convertible(ticks))
        ticks = 0;
    m_timeOfDay = ticks % utils::kTicksPerDay;
    m_dateTimeDay = ticks / utils::kTicksPerDay + kDaysFromYearOneTo1970;
    if (fractionDigits < 7)
    {
        // Cuts the time down to the column's precision without rounding: with 3 digits the unit is
        // 10000, so 12345678 ticks become 12340000.
        std::int64_t unit = 1;
        for (std::uint32_t i = fractionDigits; i < 7; ++i)
            unit *= 10;
        m_timeOfDay -= m_timeOfDay % unit;
    }
}

void MicrosoftSQLBulkSerializer::setDateTime(utils::TimePoint time)
{
    setDateTime(time, 0);
}

void MicrosoftSQLBulkSerializer::writeDateTime(bool withLengthPrefix)
{
    if (withLengthPrefix)
        putLittleEndian(8, 1);
    putLittleEndian(static_cast<std::uint64_t>(m_timeOfDay), 5);
    putLittleEndian(static_cast<std::uint64_t>(m_dateTimeDay), 3);
}

void MicrosoftSQLBulkSerializer::setDate(utils::TimePoint time)
{
    m_dateDay = time.time_since_epoch().count() / utils::kTicksPerDay + kDaysFromYearOneTo1970;
}

void MicrosoftSQLBulkSerializer::writeDate(bool withLengthPrefix)
{
    if (withLengthPrefix)
        putLittleEndian(3, 1);
    putLittleEndian(static_cast<std::uint64_t>(m_dateDay), 3);
}

void MicrosoftSQLBulkSerializer::writeInt(std::int64_t value, std::uint32_t width, bool withLengthPrefix)
{
    // putLittleEndian builds the value in an 8-byte array, so a larger width would run past it.
    // With width 4 and a prefix, 258 is written as 04 02 01 00 00.
    if (width > 8)
        width = 8;
    if (withLengthPrefix)
        putLittleEndian(width, 1);
    putLittleEndian(static_cast<std::uint64_t>(value), width);
}

}  // namespace dbc

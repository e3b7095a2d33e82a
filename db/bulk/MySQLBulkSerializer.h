#pragma once

#include <cstdint>
#include <string>

#include "db/bulk/SqlBulkSerializer.h"

namespace dbc
{

// Tab-separated text for LOAD DATA: "\N" for NULL, tab, line feed, carriage return and backslash escaped.
class MySQLBulkSerializer : public SqlBulkSerializer
{
public:
    MySQLBulkSerializer();

    void endRow() override;
    bool usesNativeBulkCopy() const override { return false; }
    void writeNull(BulkColumnType type) override;
    void writeBytes(const void* data, std::size_t size) override;
    void writeString(std::string_view text, bool isLong) override;
    void writeWString(std::u16string_view text, bool isLong) override;
    void setDateTime(utils::TimePoint time, std::uint32_t fractionDigits) override;
    void setDateTime(utils::TimePoint time) override;
    void writeDateTime(bool withLengthPrefix) override;
    void setDate(utils::TimePoint time) override;
    void writeDate(bool withLengthPrefix) override;
    void writeInt(std::int64_t value, std::uint32_t width, bool withLengthPrefix) override;

    // The text a date and time is written as: UTC, milliseconds rounded half to even.
    static std::string dateTimeText(utils::TimePoint time);
    static std::string dateText(utils::TimePoint time);

private:
    static void splitTime(utils::TimePoint time, std::int64_t& seconds, std::int64_t& millis);
    // `calendared` is false when the seconds are outside the calendar and the epoch is written instead.
    static std::string dateTimeText(std::int64_t seconds, std::int64_t millis, bool& calendared);
    void separate();
    void putEscaped(const char* bytes, std::size_t size);

    std::string m_utf8;
    bool m_firstField = true;
    std::string m_dateTime;
    // The whole second m_dateTime shows, when its text is kept for the next times of the same second.
    std::int64_t m_second = 0;
    bool m_secondKept = false;
    std::string m_date;
};

}  // namespace dbc

#pragma once

#include <string>

#include "db/bulk/SqlBulkSerializer.h"

namespace dbc
{

// The SQL Server native bulk format: little-endian lengths and values, NULL as a run of 0xFF bytes.
class MicrosoftSQLBulkSerializer : public SqlBulkSerializer
{
public:
    MicrosoftSQLBulkSerializer();

    void endRow() override {}
    bool usesNativeBulkCopy() const override { return true; }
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

    // Text that is not UTF-8 cannot be converted; the writer sees it here and fails its batch.
    bool hadInvalidText() const noexcept { return m_invalidText; }

private:
    void putLittleEndian(std::uint64_t value, std::size_t bytes);
    void writeUtf16(std::u16string_view text, bool isLong);

    std::int64_t m_timeOfDay = 0;
    std::int64_t m_dateTimeDay = 0;
    std::int64_t m_dateDay = 0;
    std::u16string m_converted;
    bool m_invalidText = false;
};

}  // namespace dbc

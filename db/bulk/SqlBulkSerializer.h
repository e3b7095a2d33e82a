#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/EDbmsType.h"

namespace dbc
{

// The NULL marker chosen for a column in the native format (its width in bytes).
enum BulkColumnType : std::int32_t
{
    BulkColumnType_Int8 = 0,
    BulkColumnType_1 = 1,
    BulkColumnType_Int32 = 2,
    BulkColumnType_Int64 = 3,
    BulkColumnType_4 = 4,
    BulkColumnType_WString = 5,
    BulkColumnType_Uuid = 6,
    BulkColumnType_DateTime = 7,
    BulkColumnType_8 = 8,
    BulkColumnType_9 = 9,
    BulkColumnType_10 = 10,
    BulkColumnType_Binary = 11,
};

// Writes rows into a temporary file in the bulk format of the database. Fields are written in column
// order; a row ends with endRow. The file is deleted when the serializer is destroyed.
class SqlBulkSerializer
{
public:
    virtual ~SqlBulkSerializer();
    virtual void endRow() = 0;
    virtual bool usesNativeBulkCopy() const = 0;
    virtual void writeNull(BulkColumnType type) = 0;
    virtual void writeBytes(const void* data, std::size_t size) = 0;
    virtual void writeUuid(const std::uint8_t (&bytes)[16]) { writeBytes(bytes, 16); }
    virtual void writeString(std::string_view text, bool isLong) = 0;
    virtual void writeWString(std::u16string_view text, bool isLong) = 0;
    virtual void setDateTime(utils::TimePoint time, std::uint32_t fractionDigits) = 0;
    virtual void setDateTime(utils::TimePoint time) = 0;
    virtual void writeDateTime(bool withLengthPrefix) = 0;
    virtual void setDate(utils::TimePoint time) = 0;
    virtual void writeDate(bool withLengthPrefix) = 0;
    virtual void writeInt(std::int64_t value, std::uint32_t width, bool withLengthPrefix) = 0;

    // Creates a new file with a random name in the directory (made when missing, mode 0700), never
    // following or reusing an existing file; the file is only readable by this user. False on failure.
    bool openFile(const std::filesystem::path& directory);
    // Flushes and closes the file; false when a write failed.
    bool closeFile();
    const std::filesystem::path& path() const noexcept { return m_path; }

protected:
    // A row is dozens of small fields: each is copied into the buffer, which goes to the file when full.
    void put(const void* data, std::size_t size)
    {
        if (size <= m_buffer.size() - m_used)
        {
            std::memcpy(m_buffer.data() + m_used, data, size);
            m_used += size;
        }
        else
            putPastBuffer(data, size);
    }
    void put(char c)
    {
        if (m_used < m_buffer.size())
            m_buffer[m_used++] = c;
        else
            putPastBuffer(&c, 1);
    }
    // A decimal integer, written straight into the buffer when it has room for the longest.
    void putInt(std::int64_t value)
    {
        constexpr std::size_t kLongest = 20;  // "-9223372036854775808"
        char* at = m_buffer.data() + m_used;
        if (kLongest <= m_buffer.size() - m_used)
        {
            m_used += static_cast<std::size_t>(std::to_chars(at, at + kLongest, value).ptr - at);
            return;
        }
        char text[kLongest];
        const char* end = std::to_chars(text, text + kLongest, value).ptr;
        putPastBuffer(text, static_cast<std::size_t>(end - text));
    }

private:
    void putPastBuffer(const void* data, std::size_t size);
    // Writes the buffer's bytes to the file; a failure is kept for closeFile.
    void writeBuffer();
    void writeAll(const char* data, std::size_t size);

    int m_fd = -1;
    bool m_failed = false;
    std::filesystem::path m_path;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};

std::unique_ptr<SqlBulkSerializer> createBulkSerializer(EDbmsType dbms);

}  // namespace dbc

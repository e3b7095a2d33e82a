#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <istream>
#include <memory>
#include <optional>
#include <string>

namespace dbc
{

// Column type numbers; 0..24 follow the MySQL field types one to one.
enum ColumnType : std::int32_t
{
    ColumnType_Tiny = 0,
    ColumnType_Decimal = 1,
    ColumnType_NewDecimal = 2,
    ColumnType_Short = 3,
    ColumnType_Long = 4,
    ColumnType_Float = 5,
    ColumnType_Double = 6,
    ColumnType_LongLong = 7,
    ColumnType_Int24 = 8,
    ColumnType_Bit = 9,
    ColumnType_Blob = 10,
    ColumnType_TinyBlob = 11,
    ColumnType_MediumBlob = 12,
    ColumnType_LongBlob = 13,
    ColumnType_String = 14,
    ColumnType_VarString = 15,
    ColumnType_Set = 16,
    ColumnType_Enum = 17,
    ColumnType_Geometry = 18,
    ColumnType_Timestamp = 19,
    ColumnType_Date = 20,
    ColumnType_Time = 21,
    ColumnType_DateTime = 22,
    ColumnType_Year = 23,
    ColumnType_NewDate = 24,
    ColumnType_Other = 25,
};

// Rows of one result. A fresh result set stands before its first row: call next first. Column
// indexes are 0-based. A NULL value reads as 0, false, an empty text or an all-zero std::tm.
class ResultSet
{
public:
    virtual ~ResultSet() = default;
    virtual bool isNull(std::uint32_t index) = 0;
    // Copies at most size bytes of the value.
    virtual void getBytes(std::uint32_t index, void* destination, std::size_t size) = 0;
    virtual std::unique_ptr<std::istream> getStream(std::uint32_t index) = 0;
    virtual bool getBool(std::uint32_t index) { return getInt64(index) != 0; }
    virtual std::int32_t getInt32(std::uint32_t index) { return static_cast<std::int32_t>(getInt64(index)); }
    virtual std::uint32_t getUInt32(std::uint32_t index) { return static_cast<std::uint32_t>(getUInt64(index)); }
    virtual std::int64_t getInt64(std::uint32_t index) = 0;
    virtual std::uint64_t getUInt64(std::uint32_t index) = 0;
    virtual float getFloat(std::uint32_t index) = 0;
    virtual std::string getString(std::uint32_t index) = 0;
    virtual std::u16string getWString(std::uint32_t index) = 0;
    virtual std::string columnTableName(std::uint32_t index) = 0;
    virtual std::string columnName(std::uint32_t index) = 0;
    virtual std::string columnOriginalName(std::uint32_t index) = 0;
    virtual ColumnType columnType(std::uint32_t index) = 0;
    virtual std::uint32_t columnCount() = 0;
    virtual std::tm getDateTime(std::uint32_t index) = 0;
    virtual bool next() = 0;
    virtual std::optional<std::uint64_t> rowCount() = 0;
};

using ResultSetPtr = std::unique_ptr<ResultSet>;

// An empty optional for a NULL column, else the column's text.
std::optional<std::string> getOptionalString(ResultSet& resultSet, std::uint32_t index);

}  // namespace dbc

#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <istream>
#include <string_view>

#include "db/ResultSet.h"

namespace dbc
{

// What a std::tm stands for when it is bound.
enum DateTimeKind : std::int32_t
{
    DateTimeKind_DateTime = 0,
    DateTimeKind_Date = 1,
    DateTimeKind_Time = 2,
};

// A prepared text with bound parameters (0-based). A set value stays bound until it is set again,
// across executions.
class PreparedStatement
{
public:
    virtual ~PreparedStatement() = default;
    virtual void setDateTime(std::uint32_t index, const std::tm& value, DateTimeKind kind) = 0;
    virtual void setBool(std::uint32_t index, bool value) = 0;
    virtual void setInt64(std::uint32_t index, std::int64_t value) = 0;
    virtual void setUInt64(std::uint32_t index, std::uint64_t value) = 0;
    virtual void setBytes(std::uint32_t index, const void* data, std::size_t size) = 0;
    // The stream is read when the statement executes, by that execution only.
    virtual void setBlob(std::uint32_t index, std::istream& stream) = 0;
    virtual void setUInt32(std::uint32_t index, std::uint32_t value) = 0;
    virtual void setInt32(std::uint32_t index, std::int32_t value) = 0;
    virtual void setNull(std::uint32_t index) = 0;
    virtual void setNullBinary(std::uint32_t index) = 0;
    virtual void setString(std::uint32_t index, std::string_view value) = 0;
    virtual void setWString(std::uint32_t index, std::u16string_view value) = 0;
    virtual std::uint64_t executeUpdate() = 0;
    virtual ResultSetPtr executeQuery() = 0;
    virtual ResultSetPtr executeProcedure() = 0;
    virtual ResultSetPtr nextResultSet() = 0;
};

}  // namespace dbc

#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include <mysql.h>

#include "db/ResultSet.h"

namespace dbc::my_sql
{

ColumnType toColumnType(enum_field_types type) noexcept;

// A BIT value: the big-endian number of its first ceil(bits / 8) bytes.
inline std::uint64_t readBitValue(const char* data, std::size_t available, unsigned long bits) noexcept
{
    std::size_t bytes = (bits + 7) / 8;
    if (bytes > available)
        bytes = available;
    if (bytes > 8)
        bytes = 8;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

}  // namespace dbc::my_sql

#pragma once

#include <cstdint>

namespace dbc
{

// The kind of database server the process talks to; the names are those of the catalogue file.
enum EDbmsType : std::int32_t
{
    EDbmsType_MySQL = 0,
    EDbmsType_MicrosoftSQL = 1,
};

inline constexpr const char* kDbmsNameMySql = "MySQL";
inline constexpr const char* kDbmsNameMicrosoftSql = "MicrosoftSQL";

inline constexpr const char* dbmsTypeName(EDbmsType type) noexcept
{
    return type == EDbmsType_MicrosoftSQL ? kDbmsNameMicrosoftSql : kDbmsNameMySql;
}

}  // namespace dbc

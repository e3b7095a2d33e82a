#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/statements/LikePattern.h"

namespace sql_common
{

// A server version read from its text: the first three dot-separated numbers.
struct DottedVersion
{
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t patch = 0;
    // MariaDB numbers its releases on its own ("10.11.6-MariaDB"), so its numbers are not MySQL's.
    bool mariaDb = false;

    bool operator==(const DottedVersion&) const = default;
};

// Empty pieces are dropped; each piece is read as a leading decimal integer (0 when it does not start
// with one or leaves the signed 32-bit range) and kept in 16 bits; missing pieces are 0.
DottedVersion parseDottedVersion(std::string_view text);

// Whether the server sizes its redo log with innodb_redo_log_capacity (MySQL 8.0.30 and later) rather
// than innodb_log_file_size (older MySQL and every MariaDB).
bool usesRedoLogCapacity(const DottedVersion& version) noexcept;

// The database layer owns the escaping, as its search statements need it too.
using dbc::escapeLikePattern;

// The SQL Server recovery model "Simple", in any case.
bool isSimpleRecoveryModel(std::string_view text);

}  // namespace sql_common

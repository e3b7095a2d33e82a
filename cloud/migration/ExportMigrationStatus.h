#pragma once

#include <string_view>

namespace nimbra
{

// The export's status as the migration orchestrator keeps it; the values are those of its schema.
enum class ExportMigrationStatus : int
{
    UNSPECIFIED = 0,
    PENDING = 1,
    FAILED = 2,
    SUCCEEDED = 3,
    DISABLED = 4,
};

// The name written into the log; empty for a value outside the enum.
std::string_view exportMigrationStatusName(ExportMigrationStatus status) noexcept;

}  // namespace nimbra

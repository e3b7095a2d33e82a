#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace da
{

// The category of a debug-log row; 0 is the one the cloud debug-information task reads.
using DbLogCategory = std::int32_t;

// One row of the database's debug log.
struct DebugTableEntry
{
    std::int32_t id = 0;  // grows with every row
    std::tm time{};       // UTC
    std::string message;
};

// One interval of a server statistics series: the average of the values measured in it, and its end.
struct Measurement
{
    std::optional<std::uint64_t> value;
    std::tm time{};  // UTC
};

// One purge run as the purge statistics keep it.
struct PurgeStats
{
    std::int32_t purgeId = -1;
    std::tm startTime{};
    std::tm endTime{};
    std::string statusText;
    std::int32_t status = -1;
    std::tm statusTime{};
    // What the purge removed lies before this time (UTC); all fields zero when the purge recorded none.
    std::tm boundaryTime{};
};

// What a rotation of the event partitions answered: the procedure's status (1 when it answered none) and
// the time one partition took.
struct PartitionRotation
{
    std::uint32_t status = 1;
    std::int64_t singlePartitionDuration = 0;
};

// One batch of the process purge: the records it removed, and whether nothing older is left.
struct ProcessesPurged
{
    std::int64_t removed = 0;
    bool finished = false;
};

// One partition of a partitioned table.
struct Partition
{
    std::string tableName;
    std::int64_t partitionNumber = 0;
    std::string boundary;  // "''" when the database has none
};

// One table of the database.
struct DbTable
{
    std::string tableName;
    std::int64_t tableSize = 0;  // bytes
};

// The database server's two directories.
struct DbDirectoryPaths
{
    std::filesystem::path tmpdir;
    std::filesystem::path datadir;
};

// Whether the database server keeps a transaction or binary log, and the days it keeps it when known.
struct TransactionLogSettings
{
    bool kept = false;
    std::optional<std::int32_t> retentionDays;
};

// One file in a directory of the database server.
struct DbDataDirContent
{
    std::string fileName;
    std::uint64_t fileSize = 0;  // all ones when the size cannot be read
};

}  // namespace da

namespace da
{

// Selects a set of stored column filters.
using ColumnsFiltersCategory = std::int32_t;

// The kind of a measured server value.
using EMeasurmentType = std::int32_t;

// The 29 received-events counters in their stored order; the same type as the event pipeline's
// EventsCounters, so that the counters pass between the two without copying field by field.
inline constexpr std::size_t kStatisticsInfoCounters = 29;
using StatisticsInfo = std::array<std::uint64_t, kStatisticsInfoCounters>;

// What the stored events need per endpoint and day, for the disk-space checks.
struct StoredEventsStats
{
    std::int64_t avgPerEndpoint = 0;
    std::int64_t dailyEvents = 0;
    std::int64_t avgEndpoints = 0;
    std::int64_t maxEndpoints = 0;
    std::int32_t storageDays = 0;
};

}  // namespace da

// Server statistics: the measured series of the statistics page and the saved event counters.
#include <array>

#include "common/errors/DomainError.h"
#include "db/Connection.h"
#include "db/access/DataAccessTime.h"
#include "db/access/PerformanceStatsDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

constexpr int kIntervals = 100;

}  // namespace

// Spreads the samples over 100 equal intervals that end now, oldest first, and averages each one.
// The result has 100 entries or none; an interval without samples keeps an unset value but still
// gets its time.
std::vector<da::Measurement> PerformanceStatsDataAccess::getServerPerformanceStatistics(EMeasurmentType type,
                                                                                        int periodMinutes)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::vector<da::Measurement> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_SERVER_PERFORMANCE_STATISTICS">()));
        prepared->setInt32(0, type);
        prepared->setUInt32(1, static_cast<std::uint32_t>(periodMinutes));
        auto rows = prepared->executeQuery();

        // Below 100 minutes every interval is still one minute long.
        const std::int64_t width = std::max(periodMinutes, kIntervals) / kIntervals;
        std::array<da::Measurement, kIntervals> slots{};
        std::array<std::uint64_t, kIntervals> counts{};
        // Taken once, so that placing the samples and stamping the intervals use the same moment.
        const time_point current = now();
        bool read = false;
        while (rows && rows->next())
        {
            const std::uint64_t value = rows->getUInt64(0);
            const auto time = da::fromUtcTm(rows->getDateTime(1));
            if (!time)
                continue;
            // Set before the check below, so samples that all lie in the future still give 100
            // intervals without values. An empty result means that no row had a readable time.
            read = true;
            // A time ahead of the server's clock belongs to no interval that has ended.
            if (*time > current)
                continue;
            // For a period of 300 minutes width is 3, and a sample 10 minutes old gives 10 / 3 =
            // 3, so it lands in slot 99 - 3 = 96. Seconds are dropped: a sample 59 seconds old
            // counts as 0 minutes and falls in slot 99.
            const std::int64_t minutesAgo = (current - *time).count() / utils::kTicksPerMinute;
            const std::int64_t slot = kIntervals - 1 - minutesAgo / width;
            if (slot < 0 || slot >= kIntervals)
                continue;
            auto& measurement = slots[static_cast<std::size_t>(slot)];
            // Holds the sum for now; the mean is made after the last row.
            measurement.value = measurement.value ? *measurement.value + value : value;
            ++counts[static_cast<std::size_t>(slot)];
        }
        if (!read)
            return {};

        // Walks back from now, so the last slot is stamped with the current time and each earlier
        // one width minutes before the next. A stamp is the end of its interval.
        time_point end = current;
        for (int slot = kIntervals - 1; slot >= 0; --slot)
        {
            auto& measurement = slots[static_cast<std::size_t>(slot)];
            // A set value had at least one sample, so the count is not zero here. Samples 10 and
            // 20 become 15.
            if (measurement.value)
                *measurement.value /= counts[static_cast<std::size_t>(slot)];
            const auto fields = da::toUtcTm(end);
            // Only a clock outside the calendar has no fields: the chart cannot be drawn against it.
            if (!fields)
                throw utils::DomainError(utils::ErrorCode::Internal, "The server's clock has no calendar time");
            measurement.time = *fields;
            end -= utils::Ticks(width * utils::kTicksPerMinute);
        }
        return std::vector<da::Measurement>(slots.begin(), slots.end());
    });
}

// Only the value and its type are bound; the time that the series is later built from is left to
// the database side.
void PerformanceStatsDataAccess::addStat(std::uint64_t value, EMeasurmentType type)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_SERVER_PERFORMANCE_STATISTICS">()));
        prepared->setUInt64(0, value);
        prepared->setInt32(1, type);
        prepared->executeUpdate();
        return true;
    });
}

std::optional<StatisticsInfo> PerformanceStatsDataAccess::getServerPerformanceInfo()
{
    auto connection = getConnection();
    auto rows = connection->createStatement()->executeQuery(
        statements().getStatement(dbc::sqlStatement<"GET_SERVER_PERFORMANCE_INFO">()));
    if (!rows || !rows->next())
        return std::nullopt;
    StatisticsInfo info{};
    // The first two columns are skipped, so info[0] comes from column 2.
    // storeServerPerformanceInfo binds the same array from parameter 0, so the order of the array
    // has to match both statements.
    for (std::size_t i = 0; i < info.size(); ++i)
        info[i] = rows->getUInt64(static_cast<std::uint32_t>(i + 2));
    // One saved row only: a second one means the counters cannot be told apart.
    if (rows->next())
        return std::nullopt;
    return info;
}

// Returns the row count reported for the statement, not the counters.
std::uint64_t PerformanceStatsDataAccess::storeServerPerformanceInfo(const StatisticsInfo& info)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"STORE_SERVER_PERFORMANCE_INFO">()));
        for (std::size_t i = 0; i < info.size(); ++i)
            prepared->setUInt64(static_cast<std::uint32_t>(i), info[i]);
        return static_cast<std::uint64_t>(prepared->executeUpdate());
    });
}

}  // namespace da

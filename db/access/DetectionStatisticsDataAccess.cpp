// The detection counts per computer that the management console's report is made from.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DetectionStatisticsDataAccess.h"
#include "db/access/DetectionStatisticsRecords.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// A 16-byte UUID column; all zero for NULL or a value of another length.
std::array<std::uint8_t, 16> detectionStatisticsUuid(dbc::ResultSet& rows, std::uint32_t column)
{
    std::array<std::uint8_t, 16> uuid{};
    if (!rows.isNull(column))
    {
        const std::string bytes = rows.getString(column);
        // The length is checked before copying because std::copy takes its count from the source:
        // a 36-character value would run past the 16-byte array.
        if (bytes.size() == uuid.size())
            std::copy(bytes.begin(), bytes.end(), uuid.begin());
    }
    return uuid;
}

// Reads six adjacent columns in the order of DetectionCounts: with first 4, columns 4 to 9 fill
// counts[0] to counts[5], so the select list has to keep that order.
da::DetectionCounts detectionStatisticsCounts(dbc::ResultSet& rows, std::uint32_t first)
{
    da::DetectionCounts counts{};
    for (std::uint32_t i = 0; i < counts.size(); ++i)
        counts[i] = rows.getInt64(first + i);
    return counts;
}

}  // namespace

// Folds the flat result into one record per computer by comparing each row's computer id with the
// row before; uuid and all-time count come from the first row of a run.
std::vector<da::DeviceDetectionCounts>
DetectionStatisticsDataAccess::getDetectionStatisticsForEachDevice(std::int32_t days)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::DeviceDetectionCounts> out;
        auto prepared = connection->prepareStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ALARM_DETECTION_STATISTICS">()));
        prepared->setInt32(0, days);
        auto rows = prepared->executeQuery();
        // The flag makes the first row open a record even when its computer id is 0, the starting
        // value of previous; without it out.back() would be called on an empty vector.
        bool first = true;
        std::int32_t previous = 0;
        while (rows && rows->next())
        {
            // Rows come per computer and day; a computer's rows that are not adjacent make two records.
            const std::int32_t computer = rows->getInt32(0);
            if (first || computer != previous)
            {
                da::DeviceDetectionCounts device;
                device.deviceUuid = detectionStatisticsUuid(*rows, 1);
                device.value = rows->getInt64(2);
                out.push_back(std::move(device));
                first = false;
                previous = computer;
            }
            da::DailyDetectionCounts day;
            // A NULL day or one that cannot be converted leaves the default time point, and its
            // counts are still kept.
            if (!rows->isNull(3))
                day.day = da::fromUtcTm(rows->getDateTime(3)).value_or(utils::TimePoint{});
            day.counts = detectionStatisticsCounts(*rows, 4);
            out.back().days.push_back(day);
        }
        return out;
    });
}

// A row is already a whole computer here, uuid in column 0 and counts in columns 1 to 6, so
// nothing is grouped.
std::vector<da::DeviceDetectionTotals> DetectionStatisticsDataAccess::getDetectionStatisticsTotal()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::DeviceDetectionTotals> out;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_ALARM_DETECTION_STATISTICS_TOTAL">()));
        while (rows && rows->next())
            out.push_back({detectionStatisticsUuid(*rows, 0), detectionStatisticsCounts(*rows, 1)});
        return out;
    });
}

}  // namespace da

// The database half of the detections telemetry: the range of detections since the last run, the rules
// that raised the most of them and a few detections of each rule's busiest modules.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/LeadingNumber.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/ConfigurationDataAccess.h"
#include "db/access/DetectionTelemetryInfo.h"
#include "db/access/TelemetryDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

// Named, not anonymous: the unity build puts several data-access files in one translation unit.
namespace detections_telemetry_rows
{

// Holds the id at which the next run starts, one past the last id of the previous range.
constexpr const char* kNextAlarmIdKey = "NextAlarmIdForDetectionsTelemetry";

// Lets the sampling run on its defaults when there is no configuration object.
int setting(const utils::ConfigurationManager* configuration, const char* path, int defaultValue)
{
    return configuration ? configuration->getIntAtPath(path, defaultValue) : defaultValue;
}

}  // namespace detections_telemetry_rows

namespace da
{

// Works in three steps, each under its own retry: fix the id range, count its alarms, then read
// the sample. A lost connection repeats only the step it hit, and all steps use the same first and
// last, so alarms added meanwhile do not shift the range.
std::vector<da::DetectionTelemetryInfo> TelemetryDataAccess::getDetectionsTelemetrySample()
{
    using namespace detections_telemetry_rows;
    std::int32_t first = -1;
    std::int32_t last = -1;

    // The range: from the stored place, or the newest MaxAlarmsProcessedOnce ids on a first run.
    const bool ranged = retrySqlCall([&](dbc::Connection* connection) {
        const std::int64_t maxAlarms =
            setting(configuration(), "DetectionsTelemetry.MaxAlarmsProcessedOnce", 1'000'000);
        auto rows = connection->createStatement()->executeQuery(statements().formatStatement(
            dbc::sqlStatement<"SELECT_OBJECT_ID_RANGE">(), dbc::SqlIdentifier("id"), dbc::SqlIdentifier("alarms")));
        if (!rows || !rows->next())
            return false;
        last = rows->getInt32(1);
        // The subtraction is done in 64 bits to avoid overflow. With ids 1 to 2,500,000 and the
        // default limit, the start is max(1, 1,500,000) = 1,500,000; with only 400 ids the
        // difference is negative and the smallest id wins.
        first = static_cast<std::int32_t>(std::max<std::int64_t>(rows->getInt32(0), std::int64_t{last} - maxAlarms));
        return true;
    });
    // MIN and MAX always give a row; without one there is no range to sample.
    if (!ranged)
        return {};
    if (const std::optional<std::string> stored = ConfigurationDataAccess(sharedCore()).getConfigValue(kNextAlarmIdKey))
    {
        // A stored place replaces the computed start, limit included; text without a leading
        // number leaves the computed start. After a run ending at id 5000 the place is 5001, and
        // if no alarm was added since, first lies above last.
        if (const auto place = utils::leadingNumber<std::int32_t>(*stored))
            first = *place;
    }
    // The place moves before the sample is read: a run that fails later does not report its range again.
    ConfigurationDataAccess(sharedCore()).setConfigValue(kNextAlarmIdKey, std::to_string(std::int64_t{last} + 1));

    // The total for the whole range, copied into every sample entry so that the rule and module
    // counts can be set against it.
    std::int64_t alarmsCount = 0;
    const bool counted = retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ALARMS_COUNT_FOR_ID_RANGE">()));
        prepared->setInt32(0, first);
        prepared->setInt32(1, last);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        alarmsCount = rows->getInt64(0);
        return true;
    });
    // The place has already moved, so giving up here means this range is not sampled by a later
    // run.
    if (!counted)
        return {};

    return retrySqlValue([&](dbc::Connection* connection) {
        // Created inside the retried call, so a repeat does not add to the rows of a broken
        // attempt.
        std::vector<da::DetectionTelemetryInfo> sample;
        const int topRules = setting(configuration(), "DetectionsTelemetry.TopRulesCount", 10);
        const int topModules = setting(configuration(), "DetectionsTelemetry.TopModulesCount", 5);
        const int sampleSize = setting(configuration(), "DetectionsTelemetry.SampleSize", 3);
        const bool mysql = dbmsType() == dbc::EDbmsType_MySQL;
        // On MySQL the range goes to this separate statement and the details query below takes no
        // range of its own. It must run first and on the same connection object; being inside the
        // retried call, it is also repeated after a reconnect.
        if (mysql)
        {
            auto prepare = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"PREPARE_DETECTIONS_DETAILS_TELEMETRY">()));
            prepare->setInt32(0, first);
            prepare->setInt32(1, last);
            prepare->executeUpdate();
        }

        // The map serves the lookup of counts further down, while the string becomes the id list
        // of the details statement. Both are filled together and hold the same rules.
        std::unordered_map<std::int32_t, std::int64_t> ruleCounts;
        std::string ruleIds;
        auto top = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"DETECTIONS_TOP_RULES_TELEMETRY">()));
        top->setInt32(0, first);
        top->setInt32(1, last);
        top->setInt32(2, topRules);
        auto topRows = top->executeQuery();
        while (topRows && topRows->next())
        {
            const std::int32_t ruleId = topRows->getInt32(0);
            // A repeated rule keeps its first count and is not listed again: ids 7, 12, 7 give the
            // list 7,12.
            if (!ruleCounts.emplace(ruleId, topRows->getInt64(1)).second)
                continue;
            if (!ruleIds.empty())
                ruleIds += ',';
            ruleIds += std::to_string(ruleId);
        }
        // Without rules the id list would be empty, so the details statement is not built at all.
        if (ruleCounts.empty())
            return sample;

        // The ids are numbers this query read, never outside text.
        auto details = connection->prepareCachedStatement(statements().formatStatement(
            dbc::sqlStatement<"DETECTIONS_DETAILS_TELEMETRY">(), dbc::SqlFragment(ruleIds)));
        // Parameter positions depend on the server: on MySQL the module and sample limits are 0
        // and 1, elsewhere the range takes 0 and 1 and the limits move to 2 and 3.
        std::uint32_t index = 0;
        if (!mysql)
        {
            details->setInt32(index++, first);
            details->setInt32(index++, last);
        }
        details->setInt32(index++, topModules);
        details->setInt32(index, sampleSize);
        auto rows = details->executeQuery();
        while (rows && rows->next())
        {
            da::DetectionTelemetryInfo info;
            info.eventId = rows->getInt64(0);
            // A NULL identifier is skipped, leaving ruleUuid as its type initialises it.
            if (!rows->isNull(1))
                rows->getBytes(1, info.ruleUuid.data, info.ruleUuid.size());
            info.processId = rows->getInt64(2);
            // The details rows carry the rule's id but its count comes from the first query; an id
            // absent from the map gets 0 instead of a dereferenced end iterator.
            const auto count = ruleCounts.find(rows->getInt32(3));
            info.ruleAlarmsCount = count == ruleCounts.end() ? 0 : count->second;
            info.ruleModuleAlarmsCount = rows->getInt64(4);
            info.hasIncident = rows->getBool(5);
            info.ruleName = rows->getString(6);
            info.edrserverModuleBuild = rows->getUInt32(7);
            info.alarmsCount = alarmsCount;
            sample.push_back(std::move(info));
        }
        return sample;
    });
}

}  // namespace da

// How large and how busy the server's database is, for the product telemetry.
#include "db/access/TelemetryDataAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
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
#include "db/access/PurgeDataAccess.h"
#include "db/access/VQMetrics.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

// Named, not anonymous: the unity build puts several data-access files in one translation unit.
namespace vq_telemetry_rows
{

struct CountQuery
{
    ESqlStatement statement;
    bool takesDays;
    std::vector<std::int64_t*> targets;
};

// Per client and day: 0 without clients.
double perClientPerDay(std::int64_t count, std::int64_t days, std::int64_t clients)
{
    if (clients == 0)
        return 0.0;
    return static_cast<double>(count) / static_cast<double>(days) / static_cast<double>(clients);
}

}  // namespace vq_telemetry_rows

namespace da
{

std::optional<telemetry::VQMetrics> TelemetryDataAccess::getVqTelemetryStatistics()
{
    using namespace vq_telemetry_rows;
    telemetry::VQMetrics read;
    telemetry::VQMetrics* const metrics = &read;
    const bool trusted = retrySqlCall([&](dbc::Connection* connection) {
        read = telemetry::VQMetrics{};
        // The stored events span as many days as there are non-empty event partitions.
        const std::int64_t days =
            std::max<std::int64_t>(PurgeDataAccess(sharedCore()).getNonEmptyEventPartitionsCount().value_or(0), 1);

        const std::pair<const char*, std::int64_t*> settings[] = {
            {"newRulesMinimalSeverityScore", &metrics->newRulesMinimalSeverityScore},
            {"eventsAndProcessesStorageDays", &metrics->eventsAndProcessesStorageDays},
            {"alarmsAndModulesStorageDays", &metrics->alarmsAndModulesStorageDays}};
        for (const auto& [key, field] : settings)
        {
            // 0 without digits or beyond the 64-bit range.
            if (const std::optional<std::string> text = ConfigurationDataAccess(sharedCore()).getConfigValue(key))
                *field = utils::leadingNumber<std::int64_t>(*text).value_or(0);
        }

        std::int64_t recentDetections = 0;
        std::int64_t recentAutomaticIncidents = 0;
        const std::vector<CountQuery> counts = {
            {dbc::sqlStatement<"GET_NUMBER_OF_MODULES_AND_DLLS">(),
             false,
             {&metrics->modules, &metrics->dlls, &metrics->blockedHashes, &metrics->cleanedHashes}},
            {dbc::sqlStatement<"GET_NUMBER_OF_EXECUTED_MODULES">(), false, {&metrics->executedModules}},
            {dbc::sqlStatement<"GET_NUMBER_OF_CLIENTS">(), false, {&metrics->clients}},
            {dbc::sqlStatement<"GET_NUMBER_OF_ENABLED_RULE_FAMILIES">(), false, {&metrics->ruleFamilies}},
            {dbc::sqlStatement<"GET_NUMBER_OF_ENABLED_EXCLUSIONS">(), false, {&metrics->exclusions}},
            {dbc::sqlStatement<"GET_NUMBER_OF_ENABLED_EVENT_FILTERS">(), false, {&metrics->eventFilters}},
            {dbc::sqlStatement<"GET_NUMBER_OF_DETECTIONS">(),
             false,
             {&metrics->detections, &metrics->resolvedDetections}},
            {dbc::sqlStatement<"GET_NUMBER_OF_DETECTIONS_IN_LAST_X_DAYS">(), true, {&recentDetections}},
            {dbc::sqlStatement<"AVG_NETWORK_TRAFFIC_PER_CLIENT_FROM_YESTERDAY">(),
             false,
             {&metrics->networkTrafficPerClient}},
            {dbc::sqlStatement<"GET_NUMBER_OF_AUTOMATIC_INCIDENTS_IN_LAST_X_DAYS">(),
             true,
             {&recentAutomaticIncidents}}};
        for (const CountQuery& count : counts)
        {
            auto prepared = connection->prepareStatement(statements().getStatement(count.statement));
            if (count.takesDays)
                prepared->setInt64(0, days);
            auto rows = prepared->executeQuery();
            if (!rows || !rows->next())
                return false;
            for (std::uint32_t column = 0; column < count.targets.size(); ++column)
                *count.targets[column] = rows->isNull(column) ? 0 : rows->getInt64(column);
        }

        metrics->detectionsPerClientPerDay = std::llround(perClientPerDay(recentDetections, days, metrics->clients));
        metrics->automaticIncidentsPerClientPerDay = perClientPerDay(recentAutomaticIncidents, days, metrics->clients);

        // Grouped counts: an index the record has no place for makes the figures untrustworthy.
        const auto readIndexed = [&](ESqlStatement statement, std::int64_t* counts, std::size_t size) {
            std::fill(counts, counts + size, 0);
            auto rows = connection->createStatement()->executeQuery(statements().getStatement(statement));
            while (rows && rows->next())
            {
                const auto index = static_cast<std::uint32_t>(rows->getInt32(0));
                if (index >= size)
                    return false;
                counts[index] = rows->getInt64(1);
            }
            return true;
        };
        if (!readIndexed(dbc::sqlStatement<"GET_NUMBER_OF_DETECTIONS_PER_TYPE">(), metrics->detectionsByType.data(),
                         metrics->detectionsByType.size()) ||
            !readIndexed(dbc::sqlStatement<"GET_NUMBER_OF_DETECTIONS_PER_SEVERITY">(),
                         metrics->detectionsBySeverity.data(), metrics->detectionsBySeverity.size()))
            return false;

        for (auto& byStatus : metrics->notifications)
            byStatus.fill(0);
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_NOTIFICATIONS_BY_TYPE_AND_STATUS">()));
        while (rows && rows->next())
        {
            const auto type = static_cast<std::uint32_t>(rows->getInt32(0));
            const auto status = static_cast<std::uint32_t>(rows->getInt32(1));
            if (type >= telemetry::VQMetrics::kNotificationTypes ||
                status >= telemetry::VQMetrics::kNotificationStatuses)
                return false;
            metrics->notifications[type][status] = rows->getInt64(2);
        }
        return true;
    });
    if (!trusted)
        return std::nullopt;
    return read;
}

}  // namespace da

// The database half of the detections telemetry: the range of detections since the last run, the rules
// that raised the most of them and a few detections of each rule's busiest modules.
// Named, not anonymous: the unity build puts several data-access files in one translation unit.
namespace detections_telemetry_rows
{

constexpr const char* kNextAlarmIdKey = "NextAlarmIdForDetectionsTelemetry";

int setting(const utils::ConfigurationManager* configuration, const char* path, int defaultValue)
{
    return configuration ? configuration->getIntAtPath(path, defaultValue) : defaultValue;
}

}  // namespace detections_telemetry_rows

namespace da
{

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
        first = static_cast<std::int32_t>(std::max<std::int64_t>(rows->getInt32(0), std::int64_t{last} - maxAlarms));
        return true;
    });
    // MIN and MAX always give a row; without one there is no range to sample.
    if (!ranged)
        return {};
    if (const std::optional<std::string> stored = ConfigurationDataAccess(sharedCore()).getConfigValue(kNextAlarmIdKey))
    {
        if (const auto place = utils::leadingNumber<std::int32_t>(*stored))
            first = *place;
    }
    // The place moves before the sample is read: a run that fails later does not report its range again.
    ConfigurationDataAccess(sharedCore()).setConfigValue(kNextAlarmIdKey, std::to_string(std::int64_t{last} + 1));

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
    if (!counted)
        return {};

    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::DetectionTelemetryInfo> sample;
        const int topRules = setting(configuration(), "DetectionsTelemetry.TopRulesCount", 10);
        const int topModules = setting(configuration(), "DetectionsTelemetry.TopModulesCount", 5);
        const int sampleSize = setting(configuration(), "DetectionsTelemetry.SampleSize", 3);
        const bool mysql = dbmsType() == dbc::EDbmsType_MySQL;
        if (mysql)
        {
            auto prepare = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"PREPARE_DETECTIONS_DETAILS_TELEMETRY">()));
            prepare->setInt32(0, first);
            prepare->setInt32(1, last);
            prepare->executeUpdate();
        }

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
            if (!ruleCounts.emplace(ruleId, topRows->getInt64(1)).second)
                continue;
            if (!ruleIds.empty())
                ruleIds += ',';
            ruleIds += std::to_string(ruleId);
        }
        if (ruleCounts.empty())
            return sample;

        // The ids are numbers this query read, never outside text.
        auto details = connection->prepareCachedStatement(statements().formatStatement(
            dbc::sqlStatement<"DETECTIONS_DETAILS_TELEMETRY">(), dbc::SqlFragment(ruleIds)));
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
            if (!rows->isNull(1))
                rows->getBytes(1, info.ruleUuid.data, info.ruleUuid.size());
            info.processId = rows->getInt64(2);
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

// What the telemetry of the server asks of the database.
namespace da
{

std::uint32_t TelemetryDataAccess::getClientsCount()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_NUMBER_OF_CLIENTS">()))
                ->executeQuery();
        return rows && rows->next() ? rows->getUInt32(0) : 0U;
    });
}

da::DbTelemetryInfo TelemetryDataAccess::getDbTelemetryInfo()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        da::DbTelemetryInfo info;
        auto versionRows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_DBMS_VERSION">()));
        if (versionRows && versionRows->next())
            info.version = versionRows->getString(0);
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TABLES_INFO">()));
        prepared->setString(0, connectionManager()->getConnectionSettings().database);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            info.tables.emplace_back(rows->getString(0),
                                     static_cast<std::int64_t>(static_cast<std::uint32_t>(rows->getUInt64(1))));
        return info;
    });
}

std::optional<da::DailyEventsSummary> TelemetryDataAccess::getSummaryDailyEventsFromYesterday()
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::DailyEventsSummary> {
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"SUMMARY_DAILY_EVENTS_FROM_YESTERDAY">()));
        if (!rows || !rows->next() || rows->isNull(0) || rows->isNull(1) || rows->isNull(2))
            return std::nullopt;
        return da::DailyEventsSummary{rows->getInt64(0), rows->getInt64(1), rows->getInt64(2)};
    });
}

}  // namespace da

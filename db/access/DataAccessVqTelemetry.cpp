// How large and how busy the server's database is, for the product telemetry.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/LeadingNumber.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/ConfigurationDataAccess.h"
#include "db/access/PurgeDataAccess.h"
#include "db/access/TelemetryDataAccess.h"
#include "db/access/VQMetrics.h"
#include "db/statements/ISqlStatementsHandler.h"

// Named, not anonymous: the unity build puts several data-access files in one translation unit.
namespace vq_telemetry_rows
{

// One statement that answers with a single row, and the places its columns go: column i is written
// to targets[i], so the targets must follow the order of the select list.
struct CountQuery
{
    ESqlStatement statement;
    // True when the statement has one parameter, the number of days, bound at index 0.
    bool takesDays;
    std::vector<std::int64_t*> targets;
};

// Per client and day: 0 without clients.
double perClientPerDay(std::int64_t count, std::int64_t days, std::int64_t clients)
{
    // Only the clients are tested for zero; days must already be at least 1, which the caller
    // ensures with std::max.
    if (clients == 0)
        return 0.0;
    // Converted before dividing, so fractions survive: 600 events over 30 days and 8 clients give
    // 2.5.
    return static_cast<double>(count) / static_cast<double>(days) / static_cast<double>(clients);
}

}  // namespace vq_telemetry_rows

namespace da
{

std::optional<telemetry::VQMetrics> TelemetryDataAccess::getVqTelemetryStatistics()
{
    using namespace vq_telemetry_rows;
    telemetry::VQMetrics read;
    // Stays valid across attempts, since the reset in the lambda assigns to the same object
    // instead of replacing it.
    telemetry::VQMetrics* const metrics = &read;
    const bool trusted = retrySqlCall([&](dbc::Connection* connection) {
        // Drops whatever an earlier attempt had filled in, so figures of two attempts never mix.
        read = telemetry::VQMetrics{};
        // The stored events span as many days as there are non-empty event partitions.
        const std::int64_t days =
            std::max<std::int64_t>(PurgeDataAccess(sharedCore()).getNonEmptyEventPartitionsCount().value_or(0), 1);

        const std::pair<const char*, std::int64_t*> settings[] = {
            {"newRulesMinimalSeverityScore", &metrics->newRulesMinimalSeverityScore},
            {"eventsAndProcessesStorageDays", &metrics->eventsAndProcessesStorageDays},
            {"alarmsAndModulesStorageDays", &metrics->alarmsAndModulesStorageDays}};
        // A key without a stored value leaves its field as the fresh record initialised it; only a
        // value that is present but unreadable is turned into 0 here.
        for (const auto& [key, field] : settings)
        {
            // 0 without digits or beyond the 64-bit range.
            if (const std::optional<std::string> text = ConfigurationDataAccess(sharedCore()).getConfigValue(key))
                *field = utils::leadingNumber<std::int64_t>(*text).value_or(0);
        }

        // Kept outside the record because they only feed the two averages worked out after the
        // loop.
        std::int64_t recentDetections = 0;
        std::int64_t recentAutomaticIncidents = 0;
        // The target pointers refer to the record and to the two locals above, so the list must
        // not outlive this attempt.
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
            // A count without a row gives up the whole record, not just this figure: false here
            // ends in nullopt for the caller.
            if (!rows || !rows->next())
                return false;
            // NULL is stored as 0, as an SQL aggregate such as SUM gives NULL over no rows.
            for (std::uint32_t column = 0; column < count.targets.size(); ++column)
                *count.targets[column] = rows->isNull(column) ? 0 : rows->getInt64(column);
        }

        // Must follow the loop, which fills metrics->clients and both recent counts. The
        // detections are rounded to a whole number, so 2.5 becomes 3, while the incidents average
        // below is assigned unrounded.
        metrics->detectionsPerClientPerDay = std::llround(perClientPerDay(recentDetections, days, metrics->clients));
        metrics->automaticIncidentsPerClientPerDay = perClientPerDay(recentAutomaticIncidents, days, metrics->clients);

        // Grouped counts: an index the record has no place for makes the figures untrustworthy.
        const auto readIndexed = [&](ESqlStatement statement, std::int64_t* counts, std::size_t size) {
            // Grouped results have no row for a group without members, so indexes that do not
            // appear must already read 0.
            std::fill(counts, counts + size, 0);
            auto rows = connection->createStatement()->executeQuery(statements().getStatement(statement));
            while (rows && rows->next())
            {
                // The cast makes one comparison enough: an index of -1 becomes 4294967295 and
                // fails the size check like one that is too large.
                const auto index = static_cast<std::uint32_t>(rows->getInt32(0));
                if (index >= size)
                    return false;
                // Assigned, not added: the statement is expected to return one row per index, and
                // of two rows with the same index the later would win.
                counts[index] = rows->getInt64(1);
            }
            return true;
        };
        // The second statement does not run when the first meets an index out of range.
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
            // Both indexes are checked before either is used, as the array access below does no
            // checking of its own.
            if (type >= telemetry::VQMetrics::kNotificationTypes ||
                status >= telemetry::VQMetrics::kNotificationStatuses)
                return false;
            metrics->notifications[type][status] = rows->getInt64(2);
        }
        return true;
    });
    // The caller gets a complete record or none; a partly filled one stays in this function.
    if (!trusted)
        return std::nullopt;
    return read;
}

}  // namespace da

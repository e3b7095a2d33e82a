/*
 * Measures the database and the event flow and adds the results to the client as metrics. One call
 * of collect gets its three data areas together, then goes from version and table counts through
 * event rates and storage size to the logs. The size and the purge statistics read midway are used
 * again for the log figures, so their order matters. Figures whose source data is missing are left
 * out. An exception part way leaves the metrics already added in place, and the client's collector
 * loop logs it.
 */
#include "cloud/telemetry/TelemetryDBCollector.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricReporting.h"
#include "common/config/SettingsAccessors.h"
#include "common/reporting/IReporting.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPurgeData.h"
#include "db/access/ITelemetryData.h"

namespace telemetry
{

namespace
{

double gibibytes(std::int64_t bytes)
{
    // Divides by 2 to the power of 30, so 1,610,612,736 bytes give 1.5.
    return static_cast<double>(bytes) / 1073741824.0;
}

}  // namespace

TelemetryDBCollector::TelemetryDBCollector(IReporting& reporting, DataAreas data,
                                           utils::ConfigurationManager& configuration)
    : m_reporting(reporting), m_data(std::move(data)), m_configuration(configuration)
{
}

void TelemetryDBCollector::collect(ITelemetryClient& client)
{
    const auto [server, figures, purge] = m_data();

    const da::DbTelemetryInfo info = figures->getDbTelemetryInfo();
    if (!info.version.empty())
        addStringValue(client, "Database/Version", info.version);
    if (!info.tables.empty())
    {
        // Exactly this collection's tables: merged into one keyed metric from a clean start.
        client.removeMetric("Database/Tables");
        for (const auto& [table, count] : info.tables)
            client.addMetric("Database/Tables", MetricsCounted(table, Counter<long long>{count}));
    }

    addIntValue(client, "Database/Localhost", server->isDbServerLocal() ? 1 : 0);

    // Without a summary for yesterday, none of the three event metrics is added.
    if (const std::optional<da::DailyEventsSummary> summary = figures->getSummaryDailyEventsFromYesterday())
    {
        const std::int64_t received = summary->received;
        const std::int64_t stored = summary->stored;
        const std::int64_t perClient = summary->perClient;
        addIntValue(client, "BackEnd/Event_Rate_Per_Server_24h", received);
        addIntValue(client, "BackEnd/Event_Rate_Per_Client_24h", perClient);
        // The value is a fraction: 150 stored out of 200 received gives 0.75. A day without
        // received events is skipped, as it would divide by zero.
        if (received != 0)
            addDoubleValue(client, "BackEnd/Events_Stored_Percentage",
                           static_cast<double>(stored) / static_cast<double>(received));
    }

    const auto statistics = purge->getEventsStoredStats(false);
    if (!statistics)
        m_reporting.debug("Cannot get crucial data to calc DB X Factor for telemetry");

    // The size is queried in either case but reported, and used for the factors, only when this is
    // true.
    const bool sized = server->isLocalOrMsSqlServer();
    const double size = gibibytes(server->getDbDataSize());
    if (sized)
    {
        addDoubleValue(client, "Database/Tables_Size", size);
        if (statistics)
        {
            // Without stored days or events there is no volume to relate the size to.
            const long long volume = static_cast<long long>(statistics->storageDays) * statistics->dailyEvents;
            if (volume != 0)
            {
                // For example, 20 GiB holding 10 days of 86,400 events each has a volume of
                // 864,000 and gives a factor of 2.
                const double factor = size * 86400.0 / static_cast<double>(volume);
                m_reporting.debug(
                    "Telemetry estimated X factor for required DB size calculation: {}(avg endpoints: {}, "
                    "max endpoints: {}, daily events: {}, avg per endpoint: {}, storage days: {}, db size: "
                    "{:.2f} GiB)",
                    factor, statistics->avgEndpoints, statistics->maxEndpoints, statistics->dailyEvents,
                    statistics->avgPerEndpoint, statistics->storageDays, size);
                addDoubleValue(client, "Database/Size_X_Factor", factor);
            }
        }
    }

    const da::TransactionLogSettings logSettings = server->getTransactionLogSettings();
    const bool binLog = logSettings.kept;
    const std::optional<std::int32_t>& days = logSettings.retentionDays;
    addIntValue(client, "Database/Bin_Log_Enabled", binLog ? 1 : 0);
    if (binLog)
    {
        const std::int64_t logBytes = server->getBinLogsSize();
        addDoubleValue(client, "Database/Bin_Log_Size", gibibytes(logBytes));
        if (days)
        {
            // At least 1, so that a retention of 0 days does not divide by zero; the metric below
            // still reports the configured number.
            const std::int64_t divisor = std::max<std::int64_t>(*days, 1);
            addIntValue(client, "Database/Bin_Log_Days", *days);
            const double perDay = gibibytes(logBytes / divisor);
            addDoubleValue(client, "Database/Bin_Log_Size_Per_Day", perDay);
            // Besides a valid size this needs stored days other than zero, because the size is
            // divided by them for the message.
            if (sized && statistics && statistics->storageDays != 0)
            {
                addDoubleValue(client, "Database/Bin_Log_Factor", gibibytes(logBytes) / static_cast<double>(divisor));
                m_reporting.debug(
                    "Telemetry estimated bin log factor for: {} (bin log size: {:.2f} GiB, bin log per day: "
                    "{:.2f} GiB)",
                    perDay / std::max(size / statistics->storageDays, 1.0), gibibytes(logBytes), perDay);
            }
        }
    }

    // This size and the temporary one below are passed on as returned, without the conversion to
    // GiB used above.
    addIntValue(client, "Database/Inno_Log_Size", server->getRedoLogSize());
    if (const auto temporary = server->getDbTempDataSize())
        addIntValue(client, "Database/Tmp_Db_Size", *temporary);
    addIntValue(client, "Database/EventFilters",
                static_cast<long long>(utils::getFilterOutDatabaseEvents(&m_configuration)));
}

}  // namespace telemetry

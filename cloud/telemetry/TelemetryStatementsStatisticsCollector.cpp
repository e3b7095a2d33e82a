/*
 * Turns the interval report of the statement statistics into metrics keyed by statement name, with
 * calls, time, errors and error details.
 */
#include "cloud/telemetry/TelemetryStatementsStatisticsCollector.h"

#include <string>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"
#include "db/decorators/IStatementsStatisticsManager.h"
#include "db/statements/ESqlStatement.h"

namespace telemetry
{

void TelemetryStatementsStatisticsCollector::collect(ITelemetryClient& client)
{
    (void)m_configuration;
    if (m_statistics == nullptr)
        return;
    dbc::ReportLimits limits;
    // Bounds how many statements are listed by name, and so how many metrics one collection adds.
    limits.limitRows = true;
    limits.maxRows = 25;
    const auto report = m_statistics->getIntervalReport(limits);
    for (const auto& row : report.rows)
    {
        // Id 0 stands for no single statement, so its name is set here and not looked up.
        const std::string name =
            row.statementId == 0 ? std::string("MISC") : std::string(dbc::sqlStatementName(row.statementId));
        client.addMetric("Database/StatementCalls", MetricsCounted(name, Counter<long long>{row.calls}));
        // totalTime counts units of 100 nanoseconds: 25,000,000 becomes 2.5 seconds.
        client.addMetric(
            "Database/StatementTimes",
            MetricsCountedDuration(name, Counter<Seconds>{Seconds(static_cast<double>(row.totalTime) / 10'000'000.0)}));
        client.addMetric("Database/StatementErrors", MetricsCounted(name, Counter<long long>{row.errors}));
        // detail holds the figure first and the metric's key second, hence the swapped order.
        for (const auto& [code, detail] : row.errorDetails)
            client.addMetric("Database/ErrorsDetails", MetricsInt(detail.second, Value<long long>{detail.first}));
    }
}

}  // namespace telemetry

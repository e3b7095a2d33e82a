/*
 * Turns measured statement times into random waits that slow a throttled statement down. A
 * periodic task calls updateStatementsDuration(), which stores an average per statement in
 * m_durations; getDelays() later reads that average, multiplies it by the configured factor and
 * splits the product into a wait before and a wait after. The listener holds the settings both
 * sides use, so it has to receive the configuration before the task is created, and a statement
 * gets no delay until an update has stored its duration.
 */
#include "db/decorators/DbThrottlingProvider.h"

#include <boost/algorithm/string/trim.hpp>

#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/threads/StopEvent.h"
#include "common/utils/ITimeSource.h"
#include "db/decorators/IStatementsStatisticsManager.h"
#include "db/statements/ESqlStatement.h"

namespace dbc
{

namespace
{

constexpr std::int64_t kDefaultStatisticInterval = 60 * utils::kTicksPerSecond;
constexpr std::int32_t kRotateEventQuery = static_cast<std::int32_t>(ESqlStatement::PROC_ROTATE_EVENT_QUERY);

}  // namespace

// The two numbers are atomics and are stored one by one; the excluded set is built in a local and
// moved in under the mutex, so isExcluded() sees either the old set or the complete new one.
void DbThrottlingProvider::Listener::onConfigurationChanged()
{
    auto* configuration = configurationManager();
    if (!configuration)
        return;
    m_statisticInterval =
        configuration->getDuration("DatabaseThrottling", "StatisticInterval", utils::Ticks(kDefaultStatisticInterval))
            .count();
    m_throttlingFactor = configuration->getDouble("DatabaseThrottling.ThrottlingFactor", 1.0);
    const auto excluded = configuration->findValue("DatabaseThrottling.ExcludedStatements");
    if (!excluded)
        return;
    std::unordered_set<std::int32_t> statements;
    statements.max_load_factor(1.0f);
    std::size_t start = 0;
    // Takes one trimmed name per round: "A, B" gives "A", then "B", and the round that finds no
    // further comma is the last.
    while (true)
    {
        const auto comma = excluded->find(',', start);
        std::string piece = excluded->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        boost::algorithm::trim(piece);
        const auto found = findSqlStatement(piece);
        // A name that is not found is entered as 0, the number under which the statistics
        // collector also counts statements outside the catalogue's range.
        statements.insert(found ? static_cast<std::int32_t>(*found) : 0);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::lock_guard lock(m_mutex);
    m_excludedStatements = std::move(statements);
}

bool DbThrottlingProvider::Listener::isExcluded(std::int32_t statementId) const
{
    std::lock_guard lock(m_mutex);
    return m_excludedStatements.count(statementId) > 0;
}

// The generator starts from the standard's fixed default seed, so the sequence of draws is the
// same in each run.
DbThrottlingProvider::DbThrottlingProvider(IReporting& sink, IStatementsStatisticsManager* statistics,
                                           utils::StopEvent* stopEvent, utils::ITimeSource& time)
    : m_sink(sink),
      m_statistics(statistics),
      m_listener(std::make_shared<Listener>()),
      m_random(std::mt19937::default_seed),
      m_stopEvent(stopEvent ? stopEvent : &utils::getStopEvent()),
      m_time(time)
{
}

// The task calls back into this provider through the captured pointer, so the provider must
// outlive it. The interval is read here once; a later change of the setting does not alter a task
// already made.
std::unique_ptr<utils::PeriodicTask> DbThrottlingProvider::getUpdateStatementsDurationTask()
{
    const utils::Ticks interval(m_listener->statisticInterval());
    return std::make_unique<utils::PeriodicTask>([this] { updateStatementsDuration(); }, m_sink, "DbThrottling",
                                                 utils::PeriodicTask::Function(), interval, m_time.now() + interval / 2,
                                                 m_time);
}

void DbThrottlingProvider::updateStatementsDuration()
{
    if (!m_statistics)
        return;
    const auto report = m_statistics->getTotalStatistics();
    const auto now = m_time.now();
    const auto expiresAt = now + utils::Ticks(utils::kTicksPerDay);
    for (const auto& row : report.rows)
    {
        // Grid queries and the event rotation vary too much with what is asked to have a usual duration.
        if (row.calls < 1 || row.statementId > kLastCatalogueStatement || row.statementId == kRotateEventQuery ||
            m_listener->isExcluded(row.statementId))
            continue;
        // The mean over all calls in the totals, not just those since the last update; the test
        // for calls above keeps the divisor from being zero.
        const std::int64_t average = row.totalTime / row.calls;
        m_durations.insertOrVisit(row.statementId, StatementDuration{average, expiresAt},
                                  [&](StatementDuration& entry) {
                                      // An expired entry starts afresh, while a live one moves
                                      // halfway to the new mean: 400 stored and 200 measured give
                                      // 300. Blending leaves expiresAt alone, so old influence
                                      // ends a day after the entry was started.
                                      if (entry.expiresAt <= now)
                                          entry = StatementDuration{average, expiresAt};
                                      else
                                          entry.averageTicks = (average + entry.averageTicks) / 2;
                                  });
    }
}

std::optional<std::pair<std::int64_t, std::int64_t>> DbThrottlingProvider::getDelays(std::int32_t statementId)
{
    std::int64_t average = 0;
    if (!m_durations.visit(statementId, [&](const StatementDuration& entry) { average = entry.averageTicks; }))
        return std::nullopt;
    const auto total = static_cast<std::int64_t>(static_cast<double>(average) * m_listener->throttlingFactor());
    // A factor of zero, or an average that rounds down to nothing, means no delay; it also keeps
    // the range of the draw below valid.
    if (total <= 0)
        return std::nullopt;
    // Keeps at least one percent on each side: a total of 2,000,000 ticks draws the first wait
    // from 20,000 to 1,980,000, and the second is what remains. Below 100 ticks the margin is 0,
    // so one side may get no wait.
    const std::int64_t margin = total / 100;
    std::uniform_int_distribution<std::int64_t> draw(margin, total - margin);
    std::int64_t before = 0;
    {
        // Drawing changes the generator's state, so concurrent callers take turns.
        std::lock_guard lock(m_randomMutex);
        before = draw(m_random);
    }
    return std::make_pair(before, total - before);
}

std::optional<DbThrottlingProvider::StatementDuration>
DbThrottlingProvider::findDuration(std::int32_t statementId) const
{
    std::optional<StatementDuration> result;
    m_durations.visit(statementId, [&](const StatementDuration& entry) { result = entry; });
    return result;
}

}  // namespace dbc

#include "tasks/search/SearchTask.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/access/BackgroundTaskVisitor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IEventSearchData.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlTransaction.h"
#include "events/sql/TempTableHandler.h"
#include "tasks/search/EventSearchSteps.h"

#include <fmt/format.h>

namespace tasks
{
namespace
{

using search_task::Lookup;

constexpr std::string_view kBufferTable = "background_task_search_buffer";

struct TableColumn
{
    const char* table;
    const char* column;
};

// The table whose ids a search walks through, by what it looks for.
TableColumn mainTable(Lookup lookup, std::int32_t attribute)
{
    switch (lookup)
    {
    case Lookup::Computers:
        return {"clients_groups", "id"};
    case Lookup::Executables:
        switch (static_cast<search_task::Executables>(attribute))
        {
        case search_task::Executables::Name:
            return {"modules_file", "mfId"};
        case search_task::Executables::DropperSha1:
        case search_task::Executables::DropperSha256:
            return {"module_origin_executables", "id"};
        default:
            return {"modules", "moduleId"};
        }
    case Lookup::Processes:
        switch (static_cast<search_task::Processes>(attribute))
        {
        case search_task::Processes::CommandLine:
            return {"processes_command_lines", "cmdLineId"};
        case search_task::Processes::Comment:
            return {"processes", "processId"};
        default:
            return {"modules_file", "mfId"};
        }
    case Lookup::Alarms:
        return attribute == static_cast<std::int32_t>(search_task::Alarms::RuleName) ? TableColumn{"rules", "id"}
                                                                                     : TableColumn{"alarms", "id"};
    case Lookup::Events:
        return {"events", "eventId"};
    case Lookup::Scripts:
        return {"processes_command_lines", "cmdLineId"};
    }
    return {"events", "eventId"};
}

struct ObjectStatement
{
    Lookup lookup;
    std::int32_t attribute;
    ESqlStatement statement;
    std::vector<std::int32_t> repeats;
};

template <typename Attribute>
ObjectStatement row(Lookup lookup, Attribute attribute, ESqlStatement statement, std::vector<std::int32_t> repeats)
{
    return {lookup, static_cast<std::int32_t>(attribute), statement, std::move(repeats)};
}

const std::vector<ObjectStatement>& objectStatements()
{
    using search_task::Alarms;
    using search_task::Computers;
    using search_task::Executables;
    using search_task::Processes;
    using search_task::Scripts;
    static const std::vector<ObjectStatement> rows = {
        row(Lookup::Computers, Computers::Name, dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NAME">(), {2}),
        row(Lookup::Computers, Computers::Description, dbc::sqlStatement<"SEARCH_COMPUTERS_BY_DESCRIPTION">(), {1}),
        row(Lookup::Computers, Computers::IpAddress, dbc::sqlStatement<"SEARCH_COMPUTERS_BY_IPADDRESS">(), {1, 1}),
        row(Lookup::Computers, Computers::MacAddress, dbc::sqlStatement<"SEARCH_COMPUTERS_BY_MACADDRESS">(), {1}),
        row(Lookup::Computers, Computers::Comment, dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NEW_COMMENT">(), {1}),
        row(Lookup::Executables, Executables::Name, dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_NAME">(), {1}),
        row(Lookup::Executables, Executables::Sha1, dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_SHA1">(), {1}),
        row(Lookup::Executables, Executables::Signer, dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_SIGNER">(), {1}),
        row(Lookup::Executables, Executables::VersionInfo, dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_VERSIONINFO">(),
            {7}),
        row(Lookup::Executables, Executables::Origins, dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_ORIGINS">(), {1, 3}),
        row(Lookup::Executables, Executables::DropperSha1, dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_DROPPERSHA1">(),
            {1}),
        row(Lookup::Executables, Executables::DropperSha256, dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_DROPPERSHA256">(),
            {1}),
        row(Lookup::Executables, Executables::Comment, dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_NEW_COMMENT">(), {1}),
        row(Lookup::Executables, Executables::Sha256, dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_SHA256">(), {1}),
        row(Lookup::Executables, Executables::MD5, dbc::sqlStatement<"SEARCH_EXECUTABLES_BY_MD5">(), {1}),
        row(Lookup::Processes, Processes::CommandLine, dbc::sqlStatement<"SEARCH_PROCESSES_BY_COMMANDLINE">(), {1}),
        row(Lookup::Processes, Processes::Comment, dbc::sqlStatement<"SEARCH_PROCESSES_BY_NEW_COMMENT">(), {1}),
        row(Lookup::Processes, Processes::Name, dbc::sqlStatement<"SEARCH_PROCESSES_BY_NAME">(), {1}),
        row(Lookup::Alarms, Alarms::RuleName, dbc::sqlStatement<"SEARCH_ALARMS_BY_RULENAME">(), {1}),
        row(Lookup::Alarms, Alarms::Comment, dbc::sqlStatement<"SEARCH_ALARMS_BY_NEW_COMMENT">(), {1}),
        row(Lookup::Scripts, Scripts::CommandLine, dbc::sqlStatement<"SEARCH_SCRIPTS_BY_COMMANDLINE">(), {1}),
    };
    return rows;
}

const ObjectStatement* basicObjectStatement(Lookup lookup, std::int32_t attribute)
{
    for (const ObjectStatement& candidate : objectStatements())
        if (candidate.lookup == lookup && candidate.attribute == attribute)
            return &candidate;
    return nullptr;
}

// Copies the stored search record out of the task the manager read.
class SearchRecordCopy : public da::BackgroundTaskVisitor
{
public:
    explicit SearchRecordCopy(da::SearchTaskInfo& target) : m_target(target) {}
    void visit(const da::ResolveExclusionsTaskInfo&) override {}
    void visit(const da::RuleMatchingTaskInfo&) override {}
    void visit(const da::SearchTaskInfo& task) override
    {
        m_target = task;
        found = true;
    }
    bool found = false;

private:
    da::SearchTaskInfo& m_target;
};

}  // namespace

SearchTask::SearchTask(int id, bool restart, Data data, IReporting& reporting,
                       const utils::ConfigurationManager& configuration, const dbc::ISqlStatementsHandler& statements,
                       const utils::ITimeSource& time, const SearchServices* services)
    : UsersTask(id, restart, storedTasksOf(data.areas), reporting, configuration, time),
      m_data(std::move(data)),
      m_statements(statements),
      m_time(time),
      m_settings(readSettings(configuration)),
      m_ranges([areas = m_data.areas] { return std::get<std::shared_ptr<da::IDatabaseServerData>>(areas()); }),
      m_timing(time),
      m_services(services)
{
    m_timing.setEnabled(m_settings.performanceLogs != 0);
}

int SearchTask::readPerformanceLogsMode(const utils::ConfigurationManager& configuration)
{
    static const utils::ConfigurationManager::EnumTable modes = {{"Disabled", 0}, {"Aggregated", 1}, {"Detailed", 2}};
    return configuration.getEnumValue("SearchTask.PerformanceLogs", modes).value_or(0);
}

SearchTask::Settings SearchTask::readSettings(const utils::ConfigurationManager& configuration)
{
    Settings settings;
    settings.maxResultsCount = configuration.getInt("SearchTask", "MaxResultsCount", 10000);
    // A step below one would never move the search forward.
    settings.queryStepSize = std::max(1, configuration.getInt("SearchTask", "QueryStepSize", 100000));
    settings.performanceLogs = readPerformanceLogsMode(configuration);
    settings.eventsProcessedOnce = std::max(1, configuration.getInt("SearchTask", "EventsProcessedOnce", 100000));
    EventSearchSettings& steps = settings.eventSteps;
    steps.perfectMatch = configuration.getInt("SearchTask", "EnablePerfectMatchSteps", 1) != 0;
    steps.leadingMatch = configuration.getInt("SearchTask", "EnableLeadingMatchSteps", 1) != 0;
    steps.middleMatch = configuration.getInt("SearchTask", "EnableMiddleMatchSteps", 1) != 0;
    steps.anyMatch = configuration.getInt("SearchTask", "EnableAnyMatchSteps", 1) != 0;
    steps.additional = configuration.getInt("SearchTask", "EnableAdditionalSteps", 0) != 0;
    steps.queryStepSize = settings.queryStepSize;
    steps.filesDirsStepSize = std::max(1, configuration.getInt("SearchTask", "FilesDirsQueryStepSize", 100000));
    return settings;
}

void SearchTask::startTimingStatistics()
{
    if (m_timing.enabled())
        m_timing.restart(fmt::format("SearchTask {} '{}'", id(), m_record.name));
}

void SearchTask::initialize(da::BackgroundTaskInfo* info, bool restart)
{
    SearchRecordCopy copy(m_record);
    info->accept(copy);
    if (!copy.found)
        throw std::runtime_error(fmt::format("Task {} is not a search", id()));
    m_definition = parseSearchTaskDefinition(m_record.query, reporting());
    startTimingStatistics();

    const bool fresh = restart || !m_record.fromDate.has_value();
    if (fresh)
    {
        m_ranges.clear();
        m_steps.clear();
    }
    TableColumn table = mainTable(m_definition.lookup, m_definition.attribute);
    if (m_definition.kind == SearchKind::Advanced)
    {
        if (!m_advanced && m_services)
            m_advanced = createAdvancedSearch(reporting(), *m_services, m_statements, m_data.connection, m_record,
                                              m_definition.value);
        if (!m_advanced)
        {
            // The outcome tells the console why the search failed.
            storedTasks()->updateBackgroundTaskProgress(m_record);
            throw std::runtime_error("Failed to initialize the complex search");
        }
        if (m_advanced->selectsProcesses())
            table = {"processes", "processId"};
    }
    m_mainRange = &m_ranges.get(table.table, table.column);
    if (!fresh)
    {
        // A resumed search keeps the interval it started with: rows added later are not searched.
        m_mainRange->begin = m_record.firstObjectId;
        m_mainRange->end = m_record.lastObjectId;
        return;
    }
    m_record.progress = 0;
    m_record.fromDate = da::toUtcTm(m_time.now());
    m_record.toDate.reset();
    m_record.stepIndex = 0;
    m_record.flags = 0;
    m_record.itemsFound = 0;
    m_record.firstObjectId = m_mainRange->begin;
    m_record.lastObjectId = m_mainRange->end;
    m_record.currentObjectId = 0;
    m_mainRange->position = -1;
    storedTasks()->updateBackgroundTaskProgress(m_record);
}

bool SearchTask::runObjectSearchBatch(da::IEventSearchData& data)
{
    const ObjectStatement* statement = basicObjectStatement(m_definition.lookup, m_definition.attribute);
    if (!statement)
        throw std::runtime_error(fmt::format("No search statement for lookup {} attribute {}",
                                             static_cast<int>(m_definition.lookup), m_definition.attribute));
    IdRange& range = *m_mainRange;
    if (range.position == -1)
        range.position = std::clamp(m_record.currentObjectId, range.begin, std::max(range.begin, range.end));

    // The last slice stops at the end of the interval, so rows added after the search started stay out of it.
    const auto step =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(range.end - range.position, 0, m_settings.queryStepSize));
    data.searchActionsDirect(statement->statement, statement->repeats, id(), range.position, m_definition.value, step);
    m_timing.checkpoint("object search");

    range.position += m_settings.queryStepSize;
    m_record.currentObjectId = range.position;
    const double span = static_cast<double>(range.end - range.begin);
    const double done = span > 0 ? static_cast<double>(range.position - range.begin) / span : 1.0;
    m_record.progress = static_cast<std::uint32_t>(std::clamp(done, 0.0, 1.0) * 100.0);
    return range.position >= range.end;
}

void SearchTask::runStepBatch(ISearchStep& step, da::IEventSearchData& data)
{
    // A restart keeps the stored count of results until the first slice replaces it, so it may lie above
    // the maximum: the step is then allowed nothing, never a negative number of rows.
    const std::int64_t allowance =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(m_settings.maxResultsCount) - m_record.itemsFound);
    IdRange& range = *step.range();
    const std::int64_t before = range.position;
    step.run(data, m_record, allowance);
    if (m_settings.performanceLogs == 1)
        m_timing.checkpoint(std::string(step.name()));
    else if (m_settings.performanceLogs == 2)
        m_timing.checkpoint(
            fmt::format("{} [{}, {})", step.name(), before, step.isFinished() ? range.end : range.position));
}

SearchTask::BatchOutcome SearchTask::runEventsSearchBatch(da::IEventSearchData& data)
{
    if (m_steps.empty())
    {
        std::string value = m_definition.value;
        if (!value.empty() && (value.front() == '/' || value.front() == '\\'))
            value.erase(0, 1);
        m_steps = buildEventSearchSteps(
            value, m_settings.eventSteps,
            [this](const std::string& table, std::string_view column) -> IdRange& {
                return m_ranges.get(table, column);
            },
            *m_mainRange, m_time);
        startTimingStatistics();
    }
    const auto count = static_cast<std::int32_t>(m_steps.size());
    m_record.stepIndex = std::max(m_record.stepIndex, 0);
    double stepProgress = 0.0;
    if (m_record.stepIndex < count)
    {
        ISearchStep& step = *m_steps[static_cast<std::size_t>(m_record.stepIndex)];
        IdRange& range = *step.range();
        if (range.position == -1)
            range.position = std::clamp(m_record.currentObjectId, range.begin, std::max(range.begin, range.end));
        if (range.position >= range.end)
        {
            // Nothing left of this step: the next step over the same table starts from its beginning.
            range.position = -1;
            ++m_record.stepIndex;
            m_record.currentObjectId = 0;
        }
        else
        {
            runStepBatch(step, data);
            if (step.isFinished())
            {
                ++m_record.stepIndex;
                m_record.currentObjectId = 0;
            }
            else
            {
                m_record.currentObjectId = range.position;
                stepProgress = step.progress();
            }
        }
    }
    if (m_record.stepIndex >= count)
        return {true, false};
    const double done = (m_record.stepIndex + stepProgress) * 100.0 / count;
    m_record.progress = static_cast<std::uint32_t>(std::min(100.0, done));
    return {false, false};
}

bool SearchTask::runLoopBody()
{
    const auto areas = m_data.areas();
    const std::shared_ptr<da::IBackgroundTasksData>& storedTask = std::get<0>(areas);
    const std::shared_ptr<da::IEventSearchData>& data = std::get<1>(areas);
    const auto connection = m_data.connection();
    // Emptied again when this step ends, so the next step on this connection starts with an empty buffer.
    const auto buffer = sql_common::createTempTable(
        reporting(), m_statements.getStatement(dbc::sqlStatement<"SEARCH_BUFFER_TEMP_TABLE_COLUMNS">()).text,
        m_statements, kBufferTable, *connection, true);

    BatchOutcome batch;
    // The searches of stored events stop at the maximum count of results; those of other objects do not.
    bool limited = false;
    if (m_definition.kind == SearchKind::Basic && m_definition.lookup == Lookup::Events)
    {
        batch = runEventsSearchBatch(*data);
        limited = true;
    }
    else if (m_definition.kind == SearchKind::Basic)
        batch.finished = runObjectSearchBatch(*data);
    else if (m_definition.kind == SearchKind::Advanced && m_advanced)
    {
        const AdvancedSearch::Outcome outcome =
            m_advanced->runBatch(connection, *data, *m_mainRange, m_record, m_settings.eventsProcessedOnce);
        batch = {outcome.finished, outcome.failed};
        limited = true;
        m_timing.checkpoint("advanced search");
    }
    bool finished = batch.finished;

    {
        dbc::SqlTransaction transaction(m_statements, *connection, reporting());
        data->copySearchBufferToSearchResults();
        const std::optional<std::int64_t> found = data->getSearchRowsFound(id());
        if (found && !batch.failed)
        {
            m_record.itemsFound = static_cast<std::uint32_t>(std::max<std::int64_t>(*found, 0));
            if (limited && *found >= m_settings.maxResultsCount)
            {
                m_record.flags = static_cast<std::uint16_t>(::search_task::SearchOutcome::Truncated);
                finished = true;
            }
        }
        else
        {
            // What this step found is not stored, or the step itself failed: going on would report a search
            // that skipped rows.
            m_record.flags = static_cast<std::uint16_t>(::search_task::SearchOutcome::FailedUnexpectedly);
            finished = true;
        }
        if (finished)
        {
            if (m_record.flags != static_cast<std::uint16_t>(::search_task::SearchOutcome::FailedUnexpectedly))
                m_record.progress = 100;
            m_record.toDate = da::toUtcTm(m_time.now());
        }
        storedTask->updateBackgroundTaskProgress(m_record);
        transaction.commit();
    }
    m_timing.checkpoint("store results");

    if (finished)
    {
        data->updateBackgroundTaskSearchResults(id(), m_definition.resultsStatement);
        // A search whose step failed did not look everywhere: it must not read as a completed one.
        const bool failed =
            m_record.flags == static_cast<std::uint16_t>(::search_task::SearchOutcome::FailedUnexpectedly);
        storedTask->setBackgroundTaskState(
            id(), failed ? da::BackgroundTaskState::Failed : da::BackgroundTaskState::Completed, nullptr);
        if (m_settings.performanceLogs == 1)
            m_timing.logAggregated(reporting());
        else if (m_settings.performanceLogs == 2)
            m_timing.logDetailed(reporting());
    }
    return !finished;
}

void SearchTask::finish(utils::Ticks elapsed)
{
    const double seconds = static_cast<double>(elapsed.count()) / static_cast<double>(utils::kTicksPerSecond);
    if (m_definition.kind == SearchKind::Basic)
        reporting().log(Info, "Basic search (ID: {}) finished in {}s", id(), seconds);
    else if (m_definition.kind == SearchKind::Advanced)
        reporting().log(Info, "Advanced search (ID: {}) finished in {}s using {}", id(), seconds,
                        m_advanced && m_advanced->usesSql() ? "SQL Queries" : "old implementation");
}

}  // namespace tasks

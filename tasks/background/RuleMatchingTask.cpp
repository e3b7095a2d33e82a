/*
 * Evaluates rules over stored events in steps of ids and stores the matches as alarms. initialize
 * builds the engine, loads the rules, chooses between SQL and engine and finds the id range, in
 * that order, because each part uses the result of the one before. runLoopBody then gets the
 * alarms of one step from sqlStep or engineStep and hands them, with a changed copy of the record,
 * to commitStep, which stores them and moves m_record on. m_sqlMode and m_processQueries are
 * settled once per start and decide what an id means: a process for process queries, otherwise an
 * event.
 */
#include "tasks/background/RuleMatchingTask.h"

#include <algorithm>
#include <memory_resource>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/access/BasicEventInfo.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IComputersData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IEventSearchData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/ProcessRecords.h"
#include "db/groups/IGroupsManager.h"
#include "db/statements/SqlTransaction.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleDescription.h"
#include "events/parser/ParserBase.h"
#include "events/reporters/IAlarmReporter.h"
#include "events/sql/TempTableHandler.h"
#include "events/stored/DateEventFilter.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/GroupEventFilter.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/IdEventFilter.h"
#include "events/stored/OpcodeEventFilter.h"
#include "events/stored/SqlRemovedMachinesFilter.h"
#include "events/stored/StoredEventsAccess.h"
#include "rules/alarms/SqlAlarmsWriter.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/definitions/RuleParametersReader.h"
#include "rules/engine/IEngine.h"
#include "rules/loading/CreateRulesEngine.h"
#include "rules/loading/RulesLoading.h"
#include "rules/providers/PerEventOperation.h"
#include "rules/sql/CommonSqlContext.h"
#include "rules/sql/IRuleSqlStatement.h"
#include "rules/sql/RuleSqlRecord.h"
#include "tasks/background/RuleMatchingTaskConsumer.h"
#include "tasks/groups/IGroupsCacheRead.h"
#include "tasks/groups/SubgroupsTable.h"

namespace tasks
{

namespace rule_matching_task_detail
{

// Ticks are 100 ns long, so an elapsed count of 25,000,000 is logged as 2.5 seconds.
constexpr double kTicksPerSecond = 10'000'000.0;
// The alarm row's flags: stored.
constexpr std::int32_t kStoredFlag = 1;

// Holds the alarm lines of a step until its alarms are committed: a rolled-back alarm is never reported.
class DeferredAlarmReporter : public events::IAlarmReporter
{
public:
    // Only collects the line. commitStep passes the collected lines on after its commit, in the
    // order the writer reported them.
    void report(const da::AlarmReportingInfo& alarm) override { lines.push_back(alarm); }

    std::vector<da::AlarmReportingInfo> lines;
};

// The process a rule alarm is about: the alarm's own, else the one of its match.
const events::ProcessInfo* alarmProcess(const events::RuleActivatedAlarmEvent& alarm)
{
    // Both bases of the alarm have a member named process, so each cast picks one of them. The
    // returned pointer is owned by the alarm and must not outlive it; it is null when neither base
    // has a process.
    if (const auto& own = static_cast<const events::BaseEvent&>(alarm).process)
        return own.get();
    return static_cast<const events::TriggeredRuleContext&>(alarm).process.get();
}

// The stored event the alarm is about: the event that triggered the rule, else the one the alarm names.
std::int64_t alarmEventId(const events::RuleActivatedAlarmEvent& alarm)
{
    // An id of 0 or less counts as not set. The result is 0 when neither the triggering event nor
    // the alarm has a usable id.
    if (alarm.triggeringEvent && alarm.triggeringEvent->id > 0)
        return alarm.triggeringEvent->id;
    return alarm.id > 0 ? alarm.id : 0;
}

// Fields that cannot be converted give the default time point instead of an error.
utils::TimePoint timeOf(const std::tm& fields)
{
    return da::fromUtcTm(fields).value_or(utils::TimePoint{});
}

}  // namespace rule_matching_task_detail

// The base class is initialized first, so storedTasksOf still reads data.areas before data is
// moved into m_data. A step size of 0 or less is replaced by the default, because the position
// would otherwise never advance.
RuleMatchingTask::RuleMatchingTask(int id, bool restart, Data data, IReporting& reporting,
                                   const utils::ConfigurationManager& configuration, RuleMatchingServices services,
                                   std::int64_t stepSize)
    : UsersTask(id, restart, storedTasksOf(data.areas), reporting, configuration, services.time),
      m_data(std::move(data)),
      m_services(services),
      m_stepSize(stepSize > 0 ? stepSize : kDefaultStepSize),
      m_excludeRemoved(configuration.getBoolAtPath("Server.ExcludeRemovedMachinesObjects", true))
{
}

// Defined here, where the engine, the proxy and the table handler are complete types; the header
// only declares them, and their unique_ptr members need the full types for deletion.
RuleMatchingTask::~RuleMatchingTask() = default;

void RuleMatchingTask::initialize(da::BackgroundTaskInfo* info, bool restart)
{
    // The cast gives null for a record of another type, which ends the start with an exception
    // before any state is changed.
    const auto* record = dynamic_cast<const da::RuleMatchingTaskInfo*>(info);
    if (!record)
        throw std::runtime_error(fmt::format("Task {} is no rule matching task", id()));
    m_record = *record;
    const Areas areas = m_data.areas();

    // Every start evaluates with the rules as they are now: evaluators of an earlier engine would not.
    m_proxy.reset();
    // The proxy above has to go before the engine is replaced below, since it holds a reference to
    // that engine. The mode flags are cleared too, because chooseMode returns early without
    // touching them when it settles on the engine.
    m_queries.clear();
    m_subgroups.reset();
    m_sqlMode = false;
    m_processQueries = false;
    m_engine = rules::createRulesEngine(reporting(), m_services.configuration, m_services.moduleInfoCache,
                                        m_services.groupsManager, m_services.telemetry, m_services.time, true);
    loadRules(*std::get<std::shared_ptr<da::IStoredRulesData>>(areas));
    chooseMode(*std::get<std::shared_ptr<da::IComputersData>>(areas));

    // Zeroed ids count as not set, so findRange takes a fresh range and starts at its beginning.
    // totalAlarms is not reset: it goes on counting over restarts, while alarmsRaised, which is
    // compared with the limit, starts again.
    if (restart)
    {
        m_record.progress = 0;
        m_record.alarmsRaised = 0;
        m_record.firstObjectId = 0;
        m_record.currentObjectId = 0;
        m_record.lastObjectId = 0;
    }
    // Has to follow chooseMode, since the mode decides whether the range is one of process ids or
    // of event ids.
    findRange(*std::get<std::shared_ptr<da::IDatabaseServerData>>(areas),
              *std::get<std::shared_ptr<da::IComputersData>>(areas));
    std::get<std::shared_ptr<da::IBackgroundTasksData>>(areas)->updateBackgroundTaskProgress(m_record);
}

// Loads the task's rules into m_engine and derives the operation filter from the same documents.
// It throws when the task names no rules or when none can be loaded; if only some load, the task
// runs with those.
void RuleMatchingTask::loadRules(da::IStoredRulesData& rules)
{
    if (m_record.rules.empty())
        throw std::runtime_error(fmt::format("Rule matching task (ID: {}) has no rules to evaluate", id()));
    const std::unordered_set<std::int32_t> enabled(m_record.rules.begin(), m_record.rules.end());
    const rules::ExclusionsByRule exclusions = m_record.ignoreExclusions
                                                   ? rules::ExclusionsByRule{}
                                                   : rules::loadRuleExclusions(reporting(), rules, m_record.rules);
    // The read lets through the events of every rule's operations; one rule without operations judges
    // events of any kind, so then nothing is filtered by kind.
    std::set<std::uint8_t> opcodes;
    // One rule without codes switches the filter off for the whole task. With rules giving {1, 5}
    // and {5} the read lets through 1 and 5; a third rule giving an empty list leaves m_opcodes
    // empty and m_anyOpcode true.
    bool anyKind = false;
    const std::uint64_t loaded =
        rules::loadRules(reporting(), rules, &m_services.configuration, *m_engine, m_services.time, m_record.rules,
                         enabled, exclusions, [&](const pugi::xml_document& document) {
                             const std::vector<std::uint8_t> codes =
                                 rules::operationTypesToOpcodes(rulez::readOperationTypes(document));
                             anyKind = anyKind || codes.empty();
                             opcodes.insert(codes.begin(), codes.end());
                         });
    if (loaded == 0)
        throw std::runtime_error(fmt::format("Rule matching task (ID: {}): none of its rules could be loaded", id()));
    m_opcodes = anyKind ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(opcodes.begin(), opcodes.end());
    m_anyOpcode = anyKind;
}

// Tries to translate the loaded rules to SQL and falls back to the engine when this is disabled or
// not supported. The choice holds for the whole task: a single UnsupportedRuleSyntax sends all its
// rules to the engine, so the two ways are never mixed in one run.
void RuleMatchingTask::chooseMode(da::IComputersData& computers)
{
    if (!configuration().getBoolAtPath("Server.EnableSqlBackgroundTasks", true))
    {
        reporting().info("Rule matching task (ID: {}) will be performed using old implementation - it is either "
                         "disabled or dbms type is not supported",
                         id());
        return;
    }
    const std::shared_ptr<dbc::Connection> connection = m_data.connection();
    rules::CommonSqlContext context(&m_services.statements, connection.get(), &m_services.groupsManager,
                                    events::ParserBase::getMaxProcessDepth(configuration()),
                                    fmt::format("rule_matching_{}", id()));
    rules::RuleSqlBuild build;
    try
    {
        build = m_engine->buildSqlStatements(context);
    }
    catch (const rules::UnsupportedRuleSyntax& e)
    {
        reporting().info("Rule matching task (ID: {}) will be performed using old implementation, reason: {}", id(),
                         e.what());
        return;
    }
    // The first rule's plan speaks for all of them, so the plans of one build must share a mode.
    // The flag has to be set before the loop, because prepareQuery reads it.
    m_processQueries = !build.rules.empty() && build.rules.front().plan.mode() == rules::SqlTranslationMode_Processes;
    for (rules::RuleSqlRecord& query : build.rules)
        prepareQuery(computers, query);
    m_queries = std::move(build.rules);
    reporting().info("Rule matching task (ID: {}) will be performed using SQL Queries", id());
    m_sqlMode = true;
}

// Puts the limits that stay the same for the whole task into the rule's plan. The limits of a
// single step are added later, by sqlStep, to a copy of the plan.
void RuleMatchingTask::prepareQuery(da::IComputersData& computers, rules::RuleSqlRecord& query)
{
    rules::RuleSqlPlan& plan = query.plan;
    if (m_processQueries)
    {
        // Steps walk over process ids in this mode, so the event ids of the time window are
        // limited here once. Without a known range the limit becomes 0 to 0. In the other mode
        // sqlStep limits the event ids itself.
        const auto range = computers.getEventIdRangeFromTimestampRange(m_record.fromDate, m_record.toDate);
        plan.limitEventIds(range ? range->first : 0, range ? range->second : 0);
    }
    plan.limitTimeRange(rule_matching_task_detail::timeOf(m_record.fromDate),
                        rule_matching_task_detail::timeOf(m_record.toDate));
    plan.excludeProcessEventOpcodes();
    if (groupRestricted())
    {
        if (const groups::INodePtr node = m_services.groupsCache.findById(m_record.groupId))
        {
            // A group needs the table of the computers below it, while a single computer is
            // matched directly by its id.
            if (node->isGroup())
            {
                // Filled once for all the task's statements on this thread's connection.
                if (!m_subgroups)
                    m_subgroups =
                        groups::runWithSubgroupsOf(*m_data.connection(), m_services.statements, node, reporting());
                plan.limitToClientsIn(m_subgroups->tableName());
            }
            else
            {
                plan.limitToClient(node->getId());
            }
        }
    }
    if (m_excludeRemoved)
        plan.excludeRemovedClients();
    // A rule that does not judge single operations is about the process as a whole, so one event
    // per process is enough for its alarm.
    if (!query.perEventOperation)
        plan.collapseToFirstEventPerProcess();
}

// A task set to the root covers every computer and needs no filter: with root id 1, group 1 gives
// false and group 7 gives true. Without a root the answer is true, and the callers then look the
// group up in the cache.
bool RuleMatchingTask::groupRestricted() const
{
    const groups::INodePtr root = m_services.groupsManager.getRoot();
    return !root || root->getId() != m_record.groupId;
}

// Finds the first and last id to walk through and places the current position inside them. When
// the range cannot be read, the error is only reported and both bounds stay 0, so a fresh task
// makes a single step over id 0.
void RuleMatchingTask::findRange(da::IDatabaseServerData& server, da::IComputersData& computers)
{
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (m_sqlMode && m_processQueries)
    {
        // Process ids are taken over the whole table, not just the time window; prepareQuery has
        // already put the window into the plans.
        const std::optional<std::pair<std::int64_t, std::int64_t>> range = server.getMinMax("processes", "processId");
        if (!range)
            reporting().error("Rule matching task (ID: {}): the range of stored processes could not be read", id());
        else
        {
            first = range->first;
            last = range->second;
        }
    }
    else if (const auto range = computers.getEventIdRangeFromTimestampRange(m_record.fromDate, m_record.toDate))
    {
        first = range->first;
        last = range->second;
    }
    else
    {
        reporting().error("Rule matching task (ID: {}): the events of its time window could not be found", id());
    }
    // A resumed task keeps the range it started with.
    if (m_record.firstObjectId == 0)
        m_record.firstObjectId = first;
    // Keeping the stored end also means that events arriving after the first start do not lengthen
    // a resumed task.
    if (m_record.lastObjectId == 0)
        m_record.lastObjectId = last;
    // The two checks keep the position within the range. A fresh task has position 0, so with a
    // range of 500 to 900 the second check moves it to 500.
    if (m_record.currentObjectId > m_record.lastObjectId)
        m_record.currentObjectId = m_record.lastObjectId;
    if (m_record.currentObjectId < m_record.firstObjectId)
        m_record.currentObjectId = m_record.firstObjectId;
}

// Evaluates and commits one step, and returns true while ids remain and the alarm limit is not
// reached.
bool RuleMatchingTask::runLoopBody()
{
    // No stored task was prepared: there is nothing to evaluate.
    if (!m_engine)
        return false;
    const Areas areas = m_data.areas();
    // Both ends of a step are included. With ids 1 to 250,000 and a step of 100,000 the steps are
    // 1 to 100,000, 100,001 to 200,000 and 200,001 to 250,000.
    const std::int64_t current = m_record.currentObjectId;
    const std::int64_t bound = std::min(m_record.lastObjectId, current + m_stepSize - 1);
    const Alarms alarms = m_sqlMode ? sqlStep(m_data.connection(),
                                              *std::get<std::shared_ptr<da::IEventSearchData>>(areas), current, bound)
                                    : engineStep(current, bound);

    // Changes go into a copy, so m_record still describes the last committed step if anything
    // below throws.
    da::RuleMatchingTaskInfo next = m_record;
    // The position after the final step is one past the last id, 250,001 for a range ending at
    // 250,000; commitStep recognizes the end of the range by this.
    next.currentObjectId = std::min(m_record.lastObjectId + 1, current + m_stepSize);
    const bool limitReached = commitStep(m_data.connection(), areas, alarms, std::move(next));
    // commitStep has replaced m_record by now, so this compares the new position, not the one the
    // step began with.
    return !limitReached && m_record.lastObjectId >= m_record.currentObjectId;
}

// Reads the step's events through filters that match the limits of the SQL form and feeds them to
// the proxy, whose evaluators raise the alarms.
RuleMatchingTask::Alarms RuleMatchingTask::engineStep(std::int64_t first, std::int64_t last)
{
    da::EventFilterSet filters;
    filters.add(std::make_shared<da::DateEventFilter>(m_record.fromDate, m_record.toDate));
    if (!m_anyOpcode)
        filters.add(std::make_shared<da::OpcodeEventFilter>(m_opcodes, true));
    filters.add(std::make_shared<da::IdEventFilter>(first, last));
    if (m_excludeRemoved)
        filters.add(std::make_shared<da::SqlRemovedMachinesFilter>());
    if (groupRestricted())
    {
        // A group the cache does not know restricts nothing, as in the SQL form.
        if (groups::INodePtr node = m_services.groupsCache.findById(m_record.groupId))
            filters.add(std::make_shared<da::GroupEventFilter>(std::move(node)));
    }
    filters.sort();

    // Made at the first step and kept for the later ones, so an evaluator sees its computer's
    // events across step borders.
    if (!m_proxy)
        m_proxy = std::make_unique<EventsConsumerProxy>(*m_engine, m_services);
    const bool read = m_services.storedEvents.read(
        [&](da::StoredEventsAccess& events) { return events.readEventsWithDefaults(*m_proxy, nullptr, filters, {}); });
    // Taken before the result is checked, so that alarms of a failed read do not stay behind in
    // the proxy.
    Alarms alarms = m_proxy->takeAlarms();
    // A step whose events could not be read must not pass as evaluated.
    if (!read)
        throw std::runtime_error(
            fmt::format("Rule matching task (ID: {}): the events {} to {} could not be read", id(), first, last));
    return alarms;
}

// Runs each translated rule over the ids of the step and turns every row into an alarm. The alarms
// come out rule by rule, in the order of m_queries, which is also the order in which commitStep
// counts them towards the limit.
RuleMatchingTask::Alarms RuleMatchingTask::sqlStep(const std::shared_ptr<dbc::Connection>& connection,
                                                   da::IEventSearchData& events, std::int64_t first, std::int64_t last)
{
    rules::CommonSqlContext context(&m_services.statements, connection.get(), &m_services.groupsManager,
                                    events::ParserBase::getMaxProcessDepth(configuration()),
                                    fmt::format("rule_matching_{}", id()));
    std::pmr::polymorphic_allocator<> allocator(&events::BaseEvent::memoryResource());
    Alarms alarms;
    for (const rules::RuleSqlRecord& query : m_queries)
    {
        // Copied for each step, so the id limits of this step do not end up in the prepared plan
        // and restrict the next one.
        rules::RuleSqlPlan plan = query.plan;
        if (m_processQueries)
            plan.limitProcessIds(first, last);
        else
            plan.limitEventIds(first, last);
        std::vector<sql_common::BasicEventInfo> rows;
        const std::unique_ptr<rules::IRuleSqlStatement> statement = plan.buildStatements(context);
        if (!statement || !statement->execute(connection, events, rows))
        {
            reporting().error("Rule matching task (ID: {}): the statements of rule {} ran no query", id(),
                              query.ruleId);
            continue;
        }
        if (rows.empty())
            continue;
        const rules::RuleDescriptionPtr description = rules::makeRuleDescription(query.name, query.severity);
        // Rows of one process share a single ProcessInfo within a rule. Rows for processes 7, 7
        // and 9 give three alarms but two process objects, which carry nothing but the identifier.
        std::unordered_map<std::int64_t, events::ProcessInfoPtr> processes;
        for (const sql_common::BasicEventInfo& row : rows)
        {
            // The lookup inserts a null pointer for a process not met before, and the check below
            // fills it.
            events::ProcessInfoPtr& process = processes[row.process];
            if (!process)
            {
                process = std::make_shared<events::ProcessInfo>();
                process->uniqueIdentifier = row.process;
            }
            auto alarm = std::allocate_shared<events::RuleActivatedAlarmEvent>(allocator, process, row.timestamp);
            alarm->id = row.eventId;
            alarm->clientId = row.client;
            alarm->ruleId = query.ruleId;
            alarm->description = description;
            alarm->severityScore = query.severity;
            // Both conditions are needed: the rule must judge single operations and the row's own
            // operation must be one of that kind.
            alarm->allowMultipleAlarmsPerProcess =
                query.perEventOperation && rules::isPerEventOperationOpcode(static_cast<std::uint32_t>(row.opcode));
            alarms.push_back(std::move(alarm));
        }
    }
    return alarms;
}

// Writes the step's alarms, the new position and, at the end of the task, its final state in one
// transaction. next is taken by value and serves as the working copy of the counters until the
// commit.
bool RuleMatchingTask::commitStep(const std::shared_ptr<dbc::Connection>& connection, const Areas& areas,
                                  const Alarms& alarms, da::RuleMatchingTaskInfo next)
{
    da::IBackgroundTasksData& storedTask = *std::get<std::shared_ptr<da::IBackgroundTasksData>>(areas);
    rule_matching_task_detail::DeferredAlarmReporter lines;
    bool limitReached = false;
    {
        // The transaction lives in its own block, so it is over before m_record changes and before
        // anything is reported. An exception inside leaves the block without reaching the commit.
        dbc::SqlTransaction transaction(m_services.statements, *connection, reporting());
        if (!alarms.empty())
        {
            rules::SqlAlarmsWriter writer(reporting(), connection.get(), configuration(), &m_services.statements,
                                          &lines, std::get<std::shared_ptr<da::IContentTranslationsData>>(areas),
                                          m_services.time);
            writer.setAlarmReporting(true);
            // 0 means no limit. A resumed task may have reached its limit in an earlier run already.
            const auto atLimit = [&next] { return next.maxAlarms != 0 && next.alarmsRaised >= next.maxAlarms; };
            // The limit is tested before each write for a task that starts at its limit, and again
            // after each count so that reaching it ends the task in this step. With a limit of 10
            // and 9 raised, one more stored alarm stops the loop.
            for (const auto& alarm : alarms)
            {
                if (atLimit())
                {
                    limitReached = true;
                    break;
                }
                const events::ProcessInfo* process = rule_matching_task_detail::alarmProcess(*alarm);
                // 0 stands for no known process. The module is then not looked up and stays 0 as
                // well.
                const std::int64_t processId = process ? process->uniqueIdentifier : 0;
                std::int64_t moduleId = 0;
                if (processId > 0)
                {
                    if (const std::optional<da::Process> stored =
                            std::get<std::shared_ptr<da::IProcessesData>>(areas)->getProcessBasics(processId))
                        moduleId = stored->moduleId;
                }
                rules::AlarmComputerNode computer;
                if (const groups::INodePtr node = m_services.groupsCache.findById(alarm->clientId))
                    computer.id = node->getId();
                else
                    computer.id = alarm->clientId;
                const rules::RuleAlarmWriteResult written = writer.writeRuleAlarmWithFamilyLookup(
                    *alarm, rule_matching_task_detail::kStoredFlag, std::nullopt, computer, processId, moduleId,
                    rule_matching_task_detail::alarmEventId(*alarm), id());
                // Without a new alarm id nothing is counted, so such a match does not use up the
                // limit.
                if (written.newAlarmId <= 0)
                    continue;
                ++next.alarmsRaised;
                ++next.totalAlarms;
                if (atLimit())
                {
                    limitReached = true;
                    break;
                }
            }
            if (m_record.globalAlarms)
                writer.flushTimeline();
        }

        // The limit takes precedence: a step that reaches it is not treated as completing the
        // range, even when it was the last one.
        const bool rangeDone = !limitReached && next.lastObjectId < next.currentObjectId;
        // Equal bounds would divide by zero below. A finished range is set to 100 directly because
        // its position lies past the end: for ids 1 to 11 it is 12, which the formula would turn
        // into 110. Midway, position 100,001 of 1 to 250,000 gives 40.
        if (rangeDone || next.firstObjectId == next.lastObjectId)
            next.progress = 100;
        else
            next.progress = static_cast<std::uint32_t>((next.currentObjectId - next.firstObjectId) * 100 /
                                                       (next.lastObjectId - next.firstObjectId));
        // The state is written only when the task ends. If that fails, the exception prevents the
        // commit, so the alarms and the position of this step are not stored either.
        if ((limitReached || rangeDone) &&
            !storedTask.setBackgroundTaskState(
                id(), limitReached ? da::BackgroundTaskState::MaxAlarmsReached : da::BackgroundTaskState::Completed,
                nullptr))
            throw std::runtime_error(fmt::format("Rule matching task (ID: {}): storing its state failed", id()));
        // The position after the step goes with the step's alarms: a stop or a crash after the commit
        // resumes behind them, one before it repeats the whole step.
        storedTask.updateBackgroundTaskProgress(next);
        transaction.commit();
    }
    // Only reached after a successful commit, so the counters in memory do not run ahead of the
    // stored ones.
    m_record = std::move(next);
    if (!lines.lines.empty())
        m_services.alarmReporter.reportAll(lines.lines);
    return limitReached;
}

void RuleMatchingTask::finish(utils::Ticks elapsed)
{
    // The computers' table lives on this thread's connection: emptied here, not by whichever thread ends
    // the task object.
    m_subgroups.reset();
    reporting().info("Rule matching task (ID: {}) finished in {}s using {}", id(),
                     static_cast<double>(elapsed.count()) / rule_matching_task_detail::kTicksPerSecond,
                     m_sqlMode ? "SQL Queries" : "old implementation");
}

}  // namespace tasks

/*
 * Re-evaluates already raised detections against one exclusion and resolves those that no longer
 * stand. initialize either collects the detections per rule into a database cache or picks up the
 * cache of an interrupted run; runLoopBody then handles one rule per call through resolveStep. The
 * record, the in-memory cache and the iterator into it are shared by these steps, and the record
 * is stored after each step so that a stopped task can go on. Each step asks for its data areas
 * once and hands them down.
 */
#include "tasks/background/ResolveExclusionsTask.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "db/access/AlarmResolution.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IStoredRulesData.h"
#include "db/groups/IGroupsManager.h"
#include "events/sql/TempTableHandler.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/ProcessUpToAlarmIdEventFilter.h"
#include "events/stored/StoredEventsAccess.h"
#include "rules/engine/IEngine.h"
#include "rules/loading/CreateRulesEngine.h"
#include "rules/loading/RulesLoading.h"
#include "tasks/background/ResolveExclusionsTaskConsumer.h"

namespace tasks
{

namespace
{

// One tick is 100 ns, so an elapsed count of 25,000,000 is logged as 2.5 seconds.
constexpr double kTicksPerSecond = 10'000'000.0;

// Whether the rule combines its operations with AND: then every event of the alarm's process up to the
// alarm may have contributed, not only the alarm's own event.
bool combinesOperationsWithAnd(const std::string& body)
{
    pugi::xml_document document;
    if (!document.load_string(body.c_str()))
        return false;
    // Takes the first operations element at whatever depth. A missing element or operator
    // attribute counts as not AND, as does a body that fails to parse.
    const pugi::xml_node operations = document.select_node("//operations").node();
    return operations && boost::iequals(operations.attribute("operator").as_string(), "and");
}

// Follows the exact path rule/definition/ancestor; pugixml returns empty nodes for missing levels,
// so a gap anywhere in it simply gives false.
bool looksAtAncestors(const pugi::xml_document& document)
{
    return static_cast<bool>(document.child("rule").child("definition").child("ancestor"));
}

}  // namespace

// The base class is initialized first, so storedTasksOf reads data before it is moved into m_data.
// m_current relies on m_cache being declared ahead of it in the class.
ResolveExclusionsTask::ResolveExclusionsTask(int id, bool restart, Data data, IReporting& reporting,
                                             const utils::ConfigurationManager& configuration,
                                             ResolveExclusionsServices services)
    : UsersTask(id, restart, storedTasksOf(data), reporting, configuration, services.time),
      m_data(std::move(data)),
      m_services(services),
      m_current(m_cache.end())
{
}

ResolveExclusionsTask::~ResolveExclusionsTask() = default;

// Leaves m_cache and m_current ready for runLoopBody. The record is copied because later steps
// change it and write it back; a record of another task type throws before anything is touched.
void ResolveExclusionsTask::initialize(da::BackgroundTaskInfo* info, bool restart)
{
    const auto* record = dynamic_cast<const da::ResolveExclusionsTaskInfo*>(info);
    if (!record)
        throw std::runtime_error(fmt::format("Task {} is no resolve-exclusions task", id()));
    m_record = *record;
    m_cache.clear();
    m_current = m_cache.end();
    const Areas areas = m_data();
    da::IBackgroundTasksData& data = *std::get<std::shared_ptr<da::IBackgroundTasksData>>(areas);

    // Clearing detectionsCached sends a restarted task into a new collection below. It is stored
    // at once, so a stop during that collection does not resume on the old cache.
    if (restart)
    {
        m_record.progress = 0;
        m_record.currentRuleId = 0;
        m_record.detectionsCached = 0;
        storeProgress(data);
    }

    if (m_record.detectionsCached != 0)
    {
        // The whole cache, so that the progress of a resumed task counts the rules done before the stop.
        m_cache = data.fetchRuleDetectionsToReevaluate(id(), 0);
        // currentRuleId names the next rule to do, not the last one done. With cached rules 4, 7
        // and 9 and a stored 7, work resumes at 7; if 7 had no entry, it would resume at 9.
        m_current = m_cache.lower_bound(m_record.currentRuleId);
        return;
    }
    collectDetections(areas);
}

// Builds the database cache anew: expands the rule families to their rule ids, finds the target
// nodes, caches the detections rule by rule and reads the result back into m_cache.
void ResolveExclusionsTask::collectDetections(const Areas& areas)
{
    da::IBackgroundTasksData& data = *std::get<std::shared_ptr<da::IBackgroundTasksData>>(areas);
    da::IStoredRulesData& rulesData = *std::get<std::shared_ptr<da::IStoredRulesData>>(areas);
    // Drops what an earlier, interrupted collection may have left under this task id before new
    // entries are added.
    data.cleanRuleDetectionsCache(id());

    const std::unordered_set<int> versions = rulesData.getAllRulesIdsFromFamilyIds(
        std::vector<int>(m_record.ruleFamilyIds.begin(), m_record.ruleFamilyIds.end()));
    // The set has no defined order; sorting makes the rules get cached in ascending id order.
    std::vector<int> ruleIds(versions.begin(), versions.end());
    std::sort(ruleIds.begin(), ruleIds.end());

    std::vector<groups::INodePtr> targets;
    for (const std::int32_t targetId : m_record.targetGroupIds)
    {
        // A target that no longer exists is reported and left out, and the collection goes on with
        // the others.
        if (groups::INodePtr node = m_services.groupsManager.findById(targetId))
            targets.push_back(std::move(node));
        else
            reporting().error("ResolveExclusionsTask: exclusion target doesn't exist!");
    }

    for (const int ruleId : ruleIds)
    {
        // A rule without a stored body is cached as one without AND: its alarm's own events still count.
        const std::optional<std::string> body = rulesData.getRuleBody(ruleId);
        const bool andFlag = body && combinesOperationsWithAnd(*body);
        data.cacheRuleDetectionsToReevaluate(id(), andFlag, ruleId, targets);
    }

    m_cache = data.fetchRuleDetectionsToReevaluate(id(), 0);
    // Set only after every rule has been cached, so a stop halfway leads to a full collection next
    // time rather than to a partial cache being resumed.
    m_record.detectionsCached = 1;
    m_current = m_cache.begin();
    if (m_current != m_cache.end())
    {
        m_record.currentRuleId = m_current->first;
    }
    else
    {
        // With nothing to re-evaluate the task is completed here, since runLoopBody returns false
        // on an empty cache without storing anything.
        markCompleted(data);
        m_record.progress = 100;
    }
    storeProgress(data);
}

// Does one rule and stores how far the task is; returns true while rules remain. The stored rule
// id moves on only after resolveStep returns, so a stop within the step makes a resumed task
// repeat that rule.
bool ResolveExclusionsTask::runLoopBody()
{
    if (m_cache.empty())
        return false;
    const Areas areas = m_data();
    da::IBackgroundTasksData& data = *std::get<std::shared_ptr<da::IBackgroundTasksData>>(areas);
    // The post-increment passes the current entry and already moves m_current to the next, which
    // the code below relies on for the done check, the stored rule id and the progress.
    if (m_current != m_cache.end())
        resolveStep(areas, m_current++);

    bool done = m_current == m_cache.end();
    if (done)
    {
        data.cleanRuleDetectionsCache(id());
        markCompleted(data);
    }
    else
    {
        m_record.currentRuleId = m_current->first;
    }
    // Counts the entries before m_current. With 3 rules, the steps store 1 * 100 / 3 = 33, then
    // 66, then 100.
    const auto before = static_cast<std::size_t>(std::distance(m_cache.cbegin(), m_current));
    m_record.progress = static_cast<std::uint32_t>(std::min<std::size_t>(before * 100 / m_cache.size(), 100));
    storeProgress(data);
    // Cleared only after the progress is computed, because the cache size is the divisor there. A
    // further call then returns false at the top.
    if (done)
        m_cache.clear();
    return !done;
}

// Loads the rule with the exclusion into an engine of its own, replays each alarm's stored events
// through a Consumer and gathers the alarms to resolve, which are then updated in one call after
// the read session. A failed update is logged and the task goes on to the next rule.
void ResolveExclusionsTask::resolveStep(const Areas& areas, const Cache::const_iterator& entry)
{
    da::IBackgroundTasksData& data = *std::get<std::shared_ptr<da::IBackgroundTasksData>>(areas);
    const std::int32_t ruleId = entry->first;
    const da::ReevaluatedRuleInfo& detections = entry->second;

    std::unique_ptr<rules::IEngine> engine =
        rules::createRulesEngine(reporting(), m_services.configuration, m_services.moduleInfoCache,
                                 m_services.groupsManager, m_services.telemetry, m_services.time, true);
    // Filled in by the callback during loadRules, so it is meaningful only after that call
    // returns.
    bool ancestors = false;
    const std::uint64_t loaded = rules::loadRules(
        reporting(), *std::get<std::shared_ptr<da::IStoredRulesData>>(areas), &m_services.configuration, *engine,
        m_services.time, {ruleId}, {ruleId}, {{ruleId, {m_record.exclusionId}}},
        [&](const pugi::xml_document& document) { ancestors = ancestors || looksAtAncestors(document); });
    // A rule that no longer loads raises nothing; that says nothing about the exclusion, so its
    // detections stay open.
    if (loaded == 0)
    {
        reporting().error("Resolve exclusion task (ID: {}): rule {} could not be loaded; its detections stay open",
                          id(), ruleId);
        return;
    }

    Consumer consumer(*engine, m_services);
    std::vector<da::AlarmResolutionInfo> resolutions;
    m_services.storedEvents.read([&](da::StoredEventsAccess& events) {
        for (const std::int32_t alarmId : detections.alarmIds)
        {
            // Declared outside the branch so that the temporary table's handler lives until the
            // read is over; the filter gets only the table's name. Without an ancestor condition,
            // or when the alarm's process is not found, no table name is passed.
            std::unique_ptr<sql_common::TempTableHandler> processTree;
            if (ancestors)
            {
                if (const std::optional<da::AlarmGroupAndProcess> alarm =
                        std::get<std::shared_ptr<da::IAlarmDashboardsData>>(areas)->getGroupAndProcessForAlarm(alarmId))
                    processTree = events.getEventsFromProcessTreeAsTempTable(alarm->groupId, alarm->processId);
            }
            const da::EventFilterSet filters{std::make_shared<da::ProcessUpToAlarmIdEventFilter>(
                alarmId, !detections.ruleFlag,
                processTree ? std::optional<std::string>(processTree->tableName()) : std::nullopt)};
            std::uint64_t read = 0;
            const bool readOk = events.readEventsWithDefaults(consumer, &read, filters, {});
            // Taken even when the read failed, so that a partial outcome does not carry over to
            // the next alarm.
            const Consumer::Outcome outcome = consumer.takeOutcome();
            // A read that failed tells nothing about the detection.
            if (!readOk)
            {
                reporting().error("Resolve exclusion task (ID: {}): the events of alarm {} could not be read", id(),
                                  alarmId);
                continue;
            }
            // The rule still raises the detection and the exclusion did not hit, so it stays open.
            if (outcome.matched && !outcome.excluded)
                continue;
            // The order matters: no events read gives 6 whatever the outcome; with 12 events read,
            // an exclusion hit gives 2, and neither a hit nor an alarm gives 3.
            const std::int32_t reason = read == 0          ? kReasonNoEvents
                                        : outcome.excluded ? kReasonExcluded
                                                           : kReasonNotRaised;
            resolutions.push_back(da::AlarmResolutionInfo{alarmId, true, reason, std::nullopt});
        }
        return true;
    });

    if (resolutions.empty())
        return;
    try
    {
        if (const std::optional<std::uint64_t> resolved =
                std::get<std::shared_ptr<da::IAlarmLookupsData>>(areas)->updateAlarmWithResolved(resolutions, nullptr))
        {
            std::vector<std::int32_t> alarmIds;
            alarmIds.reserve(resolutions.size());
            for (const da::AlarmResolutionInfo& resolution : resolutions)
                alarmIds.push_back(resolution.alarmId);
            data.setResolveTaskIdForAlarms(id(), alarmIds);
            // Grows by the number the update reports, not by the length of the list; runLoopBody
            // stores it with the record at the end of the step.
            m_record.auxCounter += static_cast<std::int32_t>(*resolved);
        }
        else
        {
            reporting().debug("ResolveExclusionsTask: Detection autoresolution failed!");
        }
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(reporting(), "ResolveExclusionsTask: Detection autoresolution raised an exception!");
    }
}

// A state that could not be set is only logged; the caller still stores its progress afterwards.
void ResolveExclusionsTask::markCompleted(da::IBackgroundTasksData& data)
{
    if (!data.setBackgroundTaskState(id(), da::BackgroundTaskState::Completed, nullptr))
        reporting().debug("ResolveExclusionsTask: marking task as completed failed");
}

// Writes the whole record, so callers set progress, rule id and flags before calling it.
void ResolveExclusionsTask::storeProgress(da::IBackgroundTasksData& data)
{
    data.updateBackgroundTaskProgress(m_record);
}

void ResolveExclusionsTask::finish(utils::Ticks elapsed)
{
    reporting().info("Resolve exclusion task (ID: {}) finished in {}s", id(),
                     static_cast<double>(elapsed.count()) / kTicksPerSecond);
}

}  // namespace tasks

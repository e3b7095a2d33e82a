/*
 * Gathers what one computer's events say about each module and writes it to the database in one
 * go. The collecting calls fill two maps keyed by the module: one with times and sightings, one
 * with event counters. The map of seen entries decides which modules get a record; the counters
 * are only looked up for those. save() merges the records through a temporary table, reads back
 * the seen and executed counts, and passes records with these counts to the global writer for the
 * root and company groups.
 */
#include "eventwriter/ComputerSqlModulesStatisticsWriter.h"

#include <algorithm>
#include <utility>

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/sql/TempTableHandler.h"
#include "eventwriter/ModuleReference.h"
#include "eventwriter/ProcessReference.h"
#include "eventwriter/WriterCollections.h"
#include "eventwriter/delayed/GlobalSqlModulesStatisticsWriter.h"

namespace eventwriter
{

// groupsManager and globalWriter are kept as plain pointers and not owned. Either may be null, and
// so may node, in which case the computer's id is 0.
ComputerSqlModulesStatisticsWriter::ComputerSqlModulesStatisticsWriter(IReporting& reporting,
                                                                       const dbc::ISqlStatementsHandler& statements,
                                                                       const utils::ConfigurationManager* configuration,
                                                                       std::pmr::memory_resource* arena,
                                                                       std::shared_ptr<groups::INode> node,
                                                                       groups::IGroupsManager* groupsManager,
                                                                       GlobalSqlModulesStatisticsWriter* globalWriter)
    : ISqlModulesStatisticsWriter(reporting, statements, configuration),
      m_seenEntries(makeWriterHashCollection<decltype(m_seenEntries)>(arena)),
      m_eventStatistics(makeWriterHashCollection<decltype(m_eventStatistics)>(arena)),
      m_node(std::move(node)),
      m_groupsManager(groupsManager),
      m_globalWriter(globalWriter)
{
}

ComputerSqlModulesStatisticsWriter::SeenEntry&
ComputerSqlModulesStatisticsWriter::entry(const std::shared_ptr<ModuleReference>& module, std::int64_t time)
{
    // try_emplace leaves an existing entry alone, so only the call that creates it sets
    // firstRegistered. After times 100 and then 50 it is still 100; lowerFirstRegistered() is what
    // moves it back.
    auto [found, created] = m_seenEntries.try_emplace(module);
    if (created)
        found->second.firstRegistered = time;
    return found->second;
}

void ComputerSqlModulesStatisticsWriter::add(const std::shared_ptr<ModuleReference>& module, std::int64_t time,
                                             const std::shared_ptr<ProcessReference>& process, bool count)
{
    if (!module)
        return;
    SeenEntry& seen = entry(module, time);
    // A single sighting is passed as a range whose two ends are the same time.
    SeenRange<ProcessReference>::add(seen.sightings, time, time, process);
    if (count)
        countStart(module);
}

// Creates the entry when the module has none yet, so a module can get a record with a latest event
// but no sightings.
void ComputerSqlModulesStatisticsWriter::raiseLatestEvent(const std::shared_ptr<ModuleReference>& module,
                                                          std::int64_t time)
{
    if (!module)
        return;
    SeenEntry& seen = entry(module, time);
    if (!seen.latestModuleEvent || *seen.latestModuleEvent < time)
        seen.latestModuleEvent = time;
}

void ComputerSqlModulesStatisticsWriter::lowerFirstRegistered(const std::shared_ptr<ModuleReference>& module,
                                                              std::int64_t time)
{
    // Uses find rather than entry(): a module not seen so far is ignored here and gets no record.
    const auto found = m_seenEntries.find(module);
    if (found != m_seenEntries.end() && time < found->second.firstRegistered)
        found->second.firstRegistered = time;
}

// Starts a new statistic on first use. The counters reach a record only if the module also has a
// seen entry, because records are built by walking m_seenEntries.
events::EventsStatistic&
ComputerSqlModulesStatisticsWriter::eventStatistic(const std::shared_ptr<ModuleReference>& module)
{
    return m_eventStatistics.try_emplace(module).first->second;
}

void ComputerSqlModulesStatisticsWriter::countStart(const std::shared_ptr<ModuleReference>& module)
{
    if (module)
        ++eventStatistic(module).counters()[kStartsAndLoadsCounter];
}

// The values are matched to the fields of ModuleCounters by position, so this order must follow
// the type's own.
ModuleCounters ComputerSqlModulesStatisticsWriter::countersOf(const events::EventsStatistic& statistic) noexcept
{
    const events::EventsCounters& c = statistic.counters();
    const auto value = [&](events::EventsCounter counter) { return static_cast<std::int64_t>(c[counter]); };
    return {value(events::EventsCounter_Connection),
            value(events::EventsCounter_TrafficSize),
            value(events::EventsCounter_TrafficInterval),
            value(events::EventsCounter_File),
            value(events::EventsCounter_Registry),
            value(kStartsAndLoadsCounter),
            value(events::EventsCounter_ModuleDrop),
            value(events::EventsCounter_Http),
            value(events::EventsCounter_Dns),
            value(events::EventsCounter_Total)};
}

ModuleCounters ComputerSqlModulesStatisticsWriter::countersOf(const std::shared_ptr<ModuleReference>& module) const
{
    const auto found = m_eventStatistics.find(module);
    return found == m_eventStatistics.end() ? ModuleCounters{} : countersOf(found->second);
}

std::int32_t ComputerSqlModulesStatisticsWriter::computerId() const noexcept
{
    return m_node ? m_node->getId() : 0;
}

ModuleSeenData ComputerSqlModulesStatisticsWriter::seenDataOf(const SeenEntry& entry) const
{
    ModuleSeenData data;
    data.firstRegistered = entry.firstRegistered;
    // Without sightings the field stays empty, which differs from a range at time 0.
    if (entry.sightings)
    {
        ModuleSightings sightings;
        sightings.first = entry.sightings->first;
        sightings.last = entry.sightings->last;
        // A process not stored has no id to point at.
        if (entry.sightings->object && entry.sightings->object->getId() != -1)
            sightings.processId = entry.sightings->object->getId();
        data.sightings = sightings;
    }
    data.signType = entry.signType;
    data.latestModuleEvent = entry.latestModuleEvent;
    return data;
}

void ComputerSqlModulesStatisticsWriter::forEachStatistics(const StatisticsCallback& callback) const
{
    const std::int32_t groupId = computerId();
    for (const auto& [module, seen] : m_seenEntries)
    {
        // The two zeros are the seen and executed counts, which save() can read only after the
        // upsert.
        const ComputerModuleStatistics record(module->getId(), groupId, seenDataOf(seen), countersOf(module), 0, 0);
        callback(record);
    }
}

void ComputerSqlModulesStatisticsWriter::save(dbc::Connection& connection)
{
    // Without a table nothing is written and the method returns before the clearing at the end, so
    // the collected entries stay in the maps.
    const auto table = prepareToSave(connection);
    if (!table)
        return;
    const dbc::SqlIdentifier tableName(table->tableName());
    connection.createStatement()->executeUpdate(
        m_statements.formatStatement(dbc::sqlStatement<"UPDATE_MODULES_STATISTICS_TEMPTABLE">(), tableName));
    upsertStatistics(*table, connection);

    // Module id to its seen and executed counts. They are queried after the upsert from the same
    // temporary table, so the handle must live until then. The inner block ends the result set and
    // the statement before the global writer is fed.
    std::unordered_map<std::int64_t, std::pair<std::int32_t, std::int32_t>> counts;
    {
        auto statement = connection.createStatement();
        auto rows = statement->executeQuery(
            m_statements.formatStatement(dbc::sqlStatement<"GET_UPDATED_SEEN_AND_EXECUTED_COUNT">(), tableName));
        while (rows && rows->next())
            counts[rows->getInt64(0)] = {rows->getInt32(1), rows->getInt32(2)};
    }

    if (m_globalWriter)
    {
        const std::shared_ptr<groups::INode> root = m_groupsManager ? m_groupsManager->getRoot() : nullptr;
        // Without a groups tree there is no group to sum into.
        const std::int32_t rootId = root ? root->getId() : -1;
        const std::shared_ptr<groups::INode> ancestor = m_node ? m_node->getCompanyGroup() : nullptr;
        const std::int32_t ancestorId = ancestor ? ancestor->getId() : -1;
        const std::int32_t groupId = computerId();
        for (const auto& [module, seen] : m_seenEntries)
        {
            // A module the query did not return is passed on with both counts 0.
            const auto found = counts.find(module->getId());
            const std::int32_t seenCount = found == counts.end() ? 0 : found->second.first;
            const std::int32_t executedCount = found == counts.end() ? 0 : found->second.second;
            const ComputerModuleStatistics record(module->getId(), groupId, seenDataOf(seen), countersOf(module),
                                                  seenCount, executedCount);
            if (rootId != -1)
                m_globalWriter->add(rootId, record);
            // The company group can be the root itself, and the record must not be added to it
            // twice. With root 1 and company 1 it is added once; with company 7 it goes to both 1
            // and 7.
            if (ancestorId != -1 && ancestorId != rootId)
                m_globalWriter->add(ancestorId, record);
        }
    }
    // Both maps are emptied together so that the next save() doesn't count these events again. An
    // exception from an earlier step skips this and leaves them filled.
    m_seenEntries.clear();
    m_eventStatistics.clear();
}

}  // namespace eventwriter

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <unordered_map>

#include "events/statistics/EventsStatistic.h"
#include "eventwriter/SeenRange.h"
#include "eventwriter/delayed/IModuleStatistics.h"
#include "eventwriter/delayed/ISqlModulesStatisticsWriter.h"
#include "eventwriter/delayed/ModuleSeenData.h"

namespace eventwriter
{
class ModuleReference;
}  // namespace eventwriter

class ProcessReference;

namespace groups
{
class INode;
class IGroupsManager;
}  // namespace groups

namespace eventwriter
{

class GlobalSqlModulesStatisticsWriter;

// The module statistics of one computer over one batch: when each module was registered, seen (and by
// which process first), its sign type, its latest module event and the events it caused. save writes
// them for the computer and hands them on to the server-wide per-group writer. Belongs to one worker.
class ComputerSqlModulesStatisticsWriter : public ISqlModulesStatisticsWriter
{
public:
    struct SeenEntry
    {
        std::int64_t firstRegistered = 0;
        std::optional<SeenRange<ProcessReference>> sightings;
        std::optional<std::int32_t> signType;
        std::optional<std::int64_t> latestModuleEvent;
    };

    // One record: the computer's (or a group's) figures of one module.
    class ComputerModuleStatistics : public IModuleStatistics
    {
    public:
        ComputerModuleStatistics(std::int64_t moduleId, std::int32_t groupId, ModuleSeenData seenData,
                                 const ModuleCounters& counters, std::int32_t seenCount, std::int32_t executedCount)
            : m_moduleId(moduleId),
              m_groupId(groupId),
              m_seenData(seenData),
              m_counters(counters),
              m_seenCount(seenCount),
              m_executedCount(executedCount)
        {
        }
        std::int64_t moduleId() const override { return m_moduleId; }
        std::int32_t groupId() const override { return m_groupId; }
        const ModuleSeenData& seenData() const override { return m_seenData; }
        const ModuleCounters& counters() const override { return m_counters; }
        std::int32_t seenCount() const override { return m_seenCount; }
        std::int32_t executedCount() const override { return m_executedCount; }

    private:
        std::int64_t m_moduleId;
        std::int32_t m_groupId;
        ModuleSeenData m_seenData;
        ModuleCounters m_counters;
        std::int32_t m_seenCount;
        std::int32_t m_executedCount;
    };

    // Everything borrowed must outlive the writer; configuration, groupsManager and globalWriter may be
    // null (no per-group figures then), node may be empty (computer id 0).
    ComputerSqlModulesStatisticsWriter(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                                       const utils::ConfigurationManager* configuration,
                                       std::pmr::memory_resource* arena, std::shared_ptr<groups::INode> node,
                                       groups::IGroupsManager* groupsManager,
                                       GlobalSqlModulesStatisticsWriter* globalWriter);

    // A sighting of the module at time by the process (which may be empty); with count, one more start
    // or load of the module.
    void add(const std::shared_ptr<ModuleReference>& module, std::int64_t time,
             const std::shared_ptr<ProcessReference>& process, bool count);
    // The module's entry, created with first registered = time when the batch has none.
    SeenEntry& entry(const std::shared_ptr<ModuleReference>& module, std::int64_t time);
    // Raises the module's latest module event to time (creating the entry).
    void raiseLatestEvent(const std::shared_ptr<ModuleReference>& module, std::int64_t time);
    // Lowers the module's first registration to time, when it has an entry.
    void lowerFirstRegistered(const std::shared_ptr<ModuleReference>& module, std::int64_t time);
    // The module's event statistics, created empty when the batch has none.
    events::EventsStatistic& eventStatistic(const std::shared_ptr<ModuleReference>& module);
    // One more start or load of the module (counter 6 of its record).
    void countStart(const std::shared_ptr<ModuleReference>& module);

    void forEachStatistics(const StatisticsCallback& callback) const override;
    std::size_t statisticsCount() const override { return m_seenEntries.size(); }

    // Writes the computer's records and passes them to the per-group writer, then empties the batch's
    // figures; without records nothing runs, and a failing statement leaves the figures in place.
    void save(dbc::Connection& connection);

    const std::pmr::unordered_map<std::shared_ptr<ModuleReference>, SeenEntry>& seenEntries() const noexcept
    {
        return m_seenEntries;
    }

    // The ten counters of a record from a module's event statistics.
    static ModuleCounters countersOf(const events::EventsStatistic& statistic) noexcept;
    static constexpr events::EventsCounter kStartsAndLoadsCounter = events::EventsCounter_Execution;

private:
    std::int32_t computerId() const noexcept;
    ModuleSeenData seenDataOf(const SeenEntry& entry) const;
    ModuleCounters countersOf(const std::shared_ptr<ModuleReference>& module) const;

    std::pmr::unordered_map<std::shared_ptr<ModuleReference>, SeenEntry> m_seenEntries;
    std::pmr::unordered_map<std::shared_ptr<ModuleReference>, events::EventsStatistic> m_eventStatistics;
    std::shared_ptr<groups::INode> m_node;
    groups::IGroupsManager* m_groupsManager;
    GlobalSqlModulesStatisticsWriter* m_globalWriter;
};

}  // namespace eventwriter

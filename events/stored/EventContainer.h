#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <vector>

#include "db/access/ModuleMetadata.h"
#include "events/model/BaseEvent.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"

namespace da
{

// The index lists of the additional-data steps: each holds the positions of the entries one step
// completes.
enum class AdditionalDataList : std::size_t
{
    FileRenames,
    AdditionalModuleData,
    UserInformation,
    DnsReplies,
    RegistryValues,
    AmsiScripts,
    WmiPersistence,
    WmiExecution,
    WmiQueries,
    ProtocolIdentification,
    ProcessAccesses,
    ModuleFileDirectories,
    ServiceActivity,
    ScheduledTasks,
    BitsJobs,
    ShadowCopyDeletions,
    UsbMounts,
    Count,
};

// The working set of one reading pass, allocated from the reader's memory resource. Entries keep their
// position once appended; the index lists hold positions. Every id of the process list has one entry in
// the path map and the other way round.
class EventContainer
{
public:
    static constexpr std::int64_t kNoProcess = -1;

    struct Entry
    {
        events::EventPtr event;
        std::int64_t processId = kNoProcess;
        std::int64_t relatedProcessId = kNoProcess;
        std::int64_t secondRelatedProcessId = kNoProcess;
    };

    using IndexList = std::pmr::vector<std::size_t>;

    explicit EventContainer(std::pmr::memory_resource& resource);
    EventContainer(const EventContainer&) = delete;
    EventContainer& operator=(const EventContainer&) = delete;

    std::pmr::memory_resource& resource() const noexcept { return *m_resource; }
    void reserve(std::size_t entries);

    // False (and nothing added) for an absent event. The related process id is registered without a
    // path; the event's own process id is the row decoder's to register.
    bool addEvent(events::EventPtr event, std::int64_t processId, std::int64_t relatedProcessId);
    // -1 is ignored. The first path reported for a process wins.
    void addProcessId(std::int64_t processId, std::optional<events::PrefixedPath> path = std::nullopt);
    void addToList(AdditionalDataList list, std::size_t position);

    std::pmr::vector<Entry>& entries() noexcept { return m_entries; }
    const std::pmr::vector<Entry>& entries() const noexcept { return m_entries; }
    std::size_t size() const noexcept { return m_entries.size(); }
    IndexList& list(AdditionalDataList list) noexcept { return m_lists[static_cast<std::size_t>(list)]; }
    const IndexList& list(AdditionalDataList list) const noexcept { return m_lists[static_cast<std::size_t>(list)]; }

    // Process ids in the order of first appearance, each once.
    const std::pmr::vector<std::int64_t>& processIds() const noexcept { return m_processIds; }
    std::pmr::unordered_map<std::int64_t, std::optional<events::PrefixedPath>>& processPaths() noexcept
    {
        return m_processPaths;
    }
    const std::pmr::unordered_map<std::int64_t, std::optional<events::PrefixedPath>>& processPaths() const noexcept
    {
        return m_processPaths;
    }
    std::pmr::unordered_map<std::int64_t, events::ProcessInfoPtr>& processes() noexcept { return m_processes; }
    std::pmr::unordered_map<std::int64_t, ModuleMetadataPtr>& moduleMetadata() noexcept { return m_moduleMetadata; }
    std::pmr::unordered_map<std::int64_t, ModuleMetadataPtr>& processImageMetadata() noexcept
    {
        return m_processImageMetadata;
    }

private:
    std::pmr::memory_resource* m_resource;
    std::pmr::vector<Entry> m_entries;
    std::array<IndexList, static_cast<std::size_t>(AdditionalDataList::Count)> m_lists;
    std::pmr::vector<std::int64_t> m_processIds;
    std::pmr::unordered_map<std::int64_t, std::optional<events::PrefixedPath>> m_processPaths;
    std::pmr::unordered_map<std::int64_t, events::ProcessInfoPtr> m_processes;
    std::pmr::unordered_map<std::int64_t, ModuleMetadataPtr> m_moduleMetadata;
    std::pmr::unordered_map<std::int64_t, ModuleMetadataPtr> m_processImageMetadata;
};

}  // namespace da

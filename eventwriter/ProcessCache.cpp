/*
 * Maps process key numbers to shared process references and command line texts to stored ids, and
 * carries event records over from one batch to the next. A null reference never enters the process
 * map, so the methods that walk it dereference entries unchecked. keepPendingRecords fills the
 * kept store when a batch ends, and restoreKeptRecords empties it into the next writer's queue.
 * Entries of both maps are stamped by the same clock, and cleanup measures their age against it.
 */
#include "eventwriter/ProcessCache.h"

#include <chrono>
#include <functional>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/memory/LoggingMemoryResource.h"
#include "common/utils/DurationText.h"
#include "common/utils/ITimeSource.h"
#include "events/model/ProcessInfo.h"
#include "eventwriter/ModuleReference.h"

using events::ProcessInfo;

namespace eventwriter
{

namespace
{

// The temporaries in keepPendingRecords must use this same resource, because swapping pmr vectors
// whose allocators differ is undefined.
std::pmr::memory_resource* processCacheMemory()
{
    return &vqalloc::track::LoggingMemoryResource<ProcessCache>::instance();
}

bool processCacheSameImage(const std::shared_ptr<::ProcessReference>& reference, const ProcessInfo& info)
{
    const auto module = reference ? reference->getModule() : nullptr;
    return module && module->getIdentifier() == info.imageIdentity;
}

}  // namespace

ProcessCache::Clock ProcessCache::clockOf(const utils::ITimeSource& time)
{
    return [&time] {
        // Steady time does not jump when the wall clock is set, so such a change cannot expire
        // entries.
        const auto sinceEpoch = time.steadyNow().time_since_epoch();
        return std::chrono::duration_cast<utils::Ticks>(sinceEpoch).count();
    };
}

ProcessCache::ProcessCache(const utils::ConfigurationManager& configuration, Clock clock)
    : ProcessCache(utils::durationOrDefault(configuration.findStringAtPath("Server.CachedProcessLifeTime"),
                                            utils::Ticks(kDefaultProcessLifetime))
                       .count(),
                   utils::durationOrDefault(configuration.findStringAtPath("Server.CachedCmdLineLifeTime"),
                                            utils::Ticks(kDefaultCommandLineLifetime))
                       .count(),
                   std::move(clock))
{
}

ProcessCache::ProcessCache(std::int64_t processLifetime, std::int64_t commandLineLifetime, Clock clock)
    : m_clock(std::move(clock)),
      m_processes(8, std::hash<std::int64_t>(), std::equal_to<std::int64_t>(), processCacheMemory()),
      m_commandLines(8, CommandLineHash(), CommandLineEqual(), processCacheMemory()),
      m_processLifetime(processLifetime),
      m_commandLineLifetime(commandLineLifetime),
      m_kept(processCacheMemory())
{
    m_processes.max_load_factor(1.0f);
    m_commandLines.max_load_factor(1.0f);
}

std::size_t ProcessCache::CommandLineHash::operator()(const eventwriter::CommandLineHandle& handle) const noexcept
{
    // Hashes the text, not the pointer, so separate handles with equal text reach the same entry.
    return handle ? std::hash<std::u16string>()(*handle) : 0;
}

bool ProcessCache::CommandLineEqual::operator()(const eventwriter::CommandLineHandle& a,
                                                const eventwriter::CommandLineHandle& b) const noexcept
{
    if (a == b)
        return true;
    // Two null handles were already equal above, so a null here means that only one is null and
    // the two differ.
    return a && b && *a == *b;
}

std::shared_ptr<::ProcessReference> ProcessCache::find(const ProcessInfo& info)
{
    const auto found = m_processes.find(info.uniqueIdentifier);
    if (found == m_processes.end())
        return nullptr;
    if (processCacheSameImage(found->second.reference, info))
    {
        // Only a match of the current image renews the entry; a hit on the predecessor below
        // leaves lastAccess alone.
        found->second.lastAccess = m_clock();
        return found->second.reference;
    }
    // The event may belong to the image an exec replaced.
    if (auto predecessor = found->second.reference->getExecPredecessor();
        predecessor && processCacheSameImage(predecessor, info))
        return predecessor;
    // The stale entry has to go, because add never replaces an existing key and would discard the
    // new reference.
    m_processes.erase(found);
    return nullptr;
}

void ProcessCache::add(const ProcessInfo& info, std::shared_ptr<::ProcessReference> reference)
{
    if (!reference)
        return;
    reference->cacheKey = info.uniqueIdentifier;
    // For a key already present, try_emplace keeps the old entry, its lastAccess included.
    m_processes.try_emplace(info.uniqueIdentifier, ProcessEntry{std::move(reference), m_clock()});
}

void ProcessCache::remove(std::int64_t keyNumber)
{
    const auto found = m_processes.find(keyNumber);
    if (found == m_processes.end())
        return;
    // Copying the pointer keeps the reference and its chain of replaced images alive while entries
    // are erased.
    const auto reference = found->second.reference;
    for (auto image = reference->getReplacedImage(); image; image = image->getReplacedImage())
        if (image->cacheKey != keyNumber)
            m_processes.erase(image->cacheKey);
    m_processes.erase(keyNumber);
}

std::vector<std::shared_ptr<::ProcessReference>> ProcessCache::newUnstoredProcesses() const
{
    std::vector<std::shared_ptr<::ProcessReference>> result;
    for (const auto& [key, entry] : m_processes)
        if (entry.reference->isNew() && !entry.reference->isStored())
            result.push_back(entry.reference);
    return result;
}

std::optional<std::int64_t> ProcessCache::findCommandLineId(const eventwriter::CommandLineHandle& commandLine) const
{
    const auto found = m_commandLines.find(commandLine);
    if (found == m_commandLines.end())
        return std::nullopt;
    return found->second.id;
}

void ProcessCache::storeCommandLineId(eventwriter::CommandLineHandle commandLine, std::int64_t commandLineId)
{
    // A repeated text gets the new id and a fresh storage time; lookups do not extend its life.
    m_commandLines.insert_or_assign(std::move(commandLine), CommandLineEntry{commandLineId, m_clock()});
}

void ProcessCache::restoreKeptRecords(eventwriter::SqlEventRecords& queue)
{
    for (auto& record : m_kept)
        queue.push_back(std::move(record));
    m_kept.clear();
    // Must follow the append: with a queue that started empty, the record kept at index 2 now
    // stands at position 2.
    for (auto& [key, entry] : m_processes)
        entry.reference->adoptKeptRecords();
}

void ProcessCache::keepPendingRecords(const eventwriter::SqlEventRecords& queue)
{
    for (auto& [key, entry] : m_processes)
        entry.reference->keepPendingRecords(queue, m_kept);
    // A burst of withheld records must not pin its peak capacity for the life of the computer's state.
    if (m_kept.size() * 3 < m_kept.capacity() && m_kept.size() != m_kept.capacity())
    {
        if (m_kept.empty())
            KeptEventRecords(processCacheMemory()).swap(m_kept);
        else
        {
            // With 10 records in room for 40, 30 < 40 leads here; with 14, 42 is not below 40 and
            // the capacity stays. Moving the records in order keeps the references' kept indexes
            // valid.
            KeptEventRecords exact(processCacheMemory());
            exact.reserve(m_kept.size());
            for (auto& record : m_kept)
                exact.push_back(std::move(record));
            m_kept.swap(exact);
        }
    }
}

void ProcessCache::cleanup(std::int64_t now)
{
    // The caller's now must be on the scale of m_clock. An entry exactly as old as its lifetime
    // stays: with a lifetime of 100, one stamped 50 survives at 150 and goes at 151.
    std::erase_if(m_processes, [&](const auto& item) { return now - item.second.lastAccess > m_processLifetime; });
    std::erase_if(m_commandLines, [&](const auto& item) { return now - item.second.storedAt > m_commandLineLifetime; });
}

}  // namespace eventwriter

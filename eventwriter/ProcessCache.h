#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/ingestion/IState.h"
#include "eventwriter/NewProcessReference.h"
#include "eventwriter/ProcessReference.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace events
{
struct ProcessInfo;
}  // namespace events

namespace eventwriter
{

// Per computer, the processes the writer has resolved, the ids of the command lines it stored, the event
// records that new processes still wait to write, and the counter that orders new processes. The client
// state store keeps it between the runs of one computer and hands it to one writer at a time, so it takes
// no lock. Its maps and kept records are counted under ProcessCache.
class ProcessCache : public events::IState
{
public:
    // Steady-clock ticks of 100 ns; tests pass their own clock.
    using Clock = std::function<std::int64_t()>;
    // The steady clock of the time source, in ticks; the source must outlive the cache.
    static Clock clockOf(const utils::ITimeSource& time);

    static constexpr std::int64_t kDefaultProcessLifetime = 108'000'000'000;     // 3 hours
    static constexpr std::int64_t kDefaultCommandLineLifetime = 36'000'000'000;  // 1 hour

    // Reads `Server.CachedProcessLifeTime` and `Server.CachedCmdLineLifeTime` (durations; a missing or
    // unreadable value gives the default).
    ProcessCache(const utils::ConfigurationManager& configuration, Clock clock);
    ProcessCache(std::int64_t processLifetime, std::int64_t commandLineLifetime, Clock clock);
    ProcessCache(const ProcessCache&) = delete;
    ProcessCache& operator=(const ProcessCache&) = delete;

    // The cached reference of the info's process when its image is the cached one; the image an exec
    // replaced when that one matches; otherwise the stale entry is dropped and nothing is found.
    std::shared_ptr<::ProcessReference> find(const events::ProcessInfo& info);
    // Keeps the first reference of a key number; the reference learns the key either way.
    void add(const events::ProcessInfo& info, std::shared_ptr<::ProcessReference> reference);
    // Drops the process and every image it replaced by exec.
    void remove(std::int64_t keyNumber);
    std::vector<std::shared_ptr<::ProcessReference>> newUnstoredProcesses() const;
    // Calls visit with every cached reference, in no particular order.
    template <typename Visit>
    void forEachReference(Visit&& visit) const
    {
        for (const auto& [key, entry] : m_processes)
            visit(entry.reference);
    }
    std::uint64_t nextSequence() noexcept { return m_sequence++; }

    std::optional<std::int64_t> findCommandLineId(const eventwriter::CommandLineHandle& commandLine) const;
    void storeCommandLineId(eventwriter::CommandLineHandle commandLine, std::int64_t commandLineId);

    // The new worker's constructor: the kept records go, in order, to the end of its (empty) queue.
    void restoreKeptRecords(eventwriter::SqlEventRecords& queue);
    // The end of a batch (or its failure): every cached reference keeps its waiting records, then the
    // store gives back memory it no longer needs.
    void keepPendingRecords(const eventwriter::SqlEventRecords& queue);

    // Drops processes not touched and command lines not stored for longer than their lifetimes.
    void cleanup(std::int64_t now);
    void maintain() override { cleanup(m_clock()); }

    std::int64_t processLifetime() const noexcept { return m_processLifetime; }
    std::int64_t commandLineLifetime() const noexcept { return m_commandLineLifetime; }
    std::size_t processCount() const noexcept { return m_processes.size(); }
    std::size_t commandLineCount() const noexcept { return m_commandLines.size(); }
    const KeptEventRecords& keptRecords() const noexcept { return m_kept; }

private:
    struct ProcessEntry
    {
        std::shared_ptr<::ProcessReference> reference;
        std::int64_t lastAccess;
    };
    struct CommandLineEntry
    {
        std::int64_t id;
        std::int64_t storedAt;
    };
    struct CommandLineHash
    {
        std::size_t operator()(const eventwriter::CommandLineHandle& handle) const noexcept;
    };
    struct CommandLineEqual
    {
        bool operator()(const eventwriter::CommandLineHandle& a,
                        const eventwriter::CommandLineHandle& b) const noexcept;
    };

    Clock m_clock;
    std::pmr::unordered_map<std::int64_t, ProcessEntry> m_processes;
    std::pmr::unordered_map<eventwriter::CommandLineHandle, CommandLineEntry, CommandLineHash, CommandLineEqual>
        m_commandLines;
    std::int64_t m_processLifetime;
    std::int64_t m_commandLineLifetime;
    KeptEventRecords m_kept;
    std::uint64_t m_sequence = 0;
};

}  // namespace eventwriter

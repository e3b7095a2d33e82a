#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "events/parser/ProcessInfoBuilder.h"

namespace utils
{
class ConfigurationManager;
}

namespace events
{

// What every reader of agent processes shares: the process builder and the processes seen so far by
// pid, running ones in one table and recently ended ones in another, where an entry ages out after
// 180 s (monotonic) without a lookup. A pid is in at most one of the two tables. Used by one thread.
class ParserBase : public ProcessInfoBuilder
{
public:
    static constexpr std::uint32_t kNoPid = 0xFFFFFFFF;
    static constexpr const char* kDepthSettingSection = "Common";
    static constexpr const char* kDepthSettingName = "MaxProcessDepth";
    static constexpr int kDefaultMaxProcessDepth = 2000;

    // Both tables allocate from `resource`, which must outlive the parser.
    ParserBase(IReporting& reporting, int maxProcessDepth, bool synthesiseIdentifiers,
               std::pmr::memory_resource& resource);
    ~ParserBase() override;

    // Registers a running process under its pid, replacing a running one of the same pid; a recently
    // ended process of that pid leaves its table at once (through the expired-processes hook).
    virtual void addProcess(std::shared_ptr<ProcessInfo> process);

    // The running, else recently ended, process of a pid (refreshing an ended one's last use); empty
    // for kNoPid and unknown pids. Ages the ended processes first. nowNs: monotonic nanoseconds.
    std::shared_ptr<ProcessInfo> lookupProcess(std::uint32_t pid, std::int64_t nowNs);

    // Moves the running process of the process's pid to the recently ended ones and marks it ended;
    // nothing happens when no process runs under that pid.
    void retireProcess(const std::shared_ptr<ProcessInfo>& process, std::int64_t nowNs);

    void clearProcessTables();

    // Common.MaxProcessDepth, 2000 when unset.
    static int getMaxProcessDepth(const utils::ConfigurationManager& configuration);

protected:
    // The process that retireProcess has just moved to the recently ended ones.
    virtual void onProcessEnded(const std::shared_ptr<ProcessInfo>& process);
    // Ended processes that aged out or gave way to a new process of their pid; the default drops them.
    virtual void onProcessesExpired(std::vector<std::shared_ptr<ProcessInfo>> processes);

private:
    struct RecentProcess
    {
        std::shared_ptr<ProcessInfo> process;
        std::int64_t lastUseNs = 0;
    };

    void sweep(std::int64_t nowNs);

    std::pmr::map<std::uint32_t, std::shared_ptr<ProcessInfo>> m_running;
    std::pmr::unordered_map<std::uint32_t, RecentProcess> m_recent;
    std::int64_t m_lastSweepNs = 0;
};

}  // namespace events

/*
 * Moves processes between a running and an ended table, both keyed by pid. addProcess enters a
 * process as running, retireProcess shifts it to the ended ones, and lookupProcess searches the
 * two in that order. Ended entries leave when their pid is registered again, when a lookup sets
 * off a sweep, or when the tables are cleared; the first two cases reach the subclass through a
 * hook, after the entry is gone.
 */
#include "events/parser/ParserBase.h"

#include <utility>

#include "common/config/ConfigurationManager.h"
#include "events/model/ProcessInfo.h"

namespace events
{

// Helpers of this file only, in a namespace of their own: the unity build compiles the folder's
// sources together.
namespace parser_base
{

constexpr std::int64_t kSweepIntervalNs = 500'000'000;
// An ended process unused for 180 s or more is forgotten.
constexpr std::int64_t kRecentLifetimeNs = 179'999'999'999;

}  // namespace parser_base

ParserBase::ParserBase(IReporting& reporting, int maxProcessDepth, bool synthesiseIdentifiers,
                       std::pmr::memory_resource& resource)
    : ProcessInfoBuilder(reporting, maxProcessDepth, synthesiseIdentifiers), m_running(&resource), m_recent(&resource)
{
}

ParserBase::~ParserBase() = default;

void ParserBase::addProcess(std::shared_ptr<ProcessInfo> process)
{
    const std::uint32_t pid = process->pid;
    if (auto recent = m_recent.find(pid); recent != m_recent.end())
    {
        // Taken out before the erase, so the process lives on for the hook, which then sees a
        // table without this pid.
        std::vector<std::shared_ptr<ProcessInfo>> expired{std::move(recent->second.process)};
        m_recent.erase(recent);
        onProcessesExpired(std::move(expired));
    }
    m_running[pid] = std::move(process);
}

std::shared_ptr<ProcessInfo> ParserBase::lookupProcess(std::uint32_t pid, std::int64_t nowNs)
{
    // Runs even for kNoPid. Between sweeps an overdue entry can still be found below, and that
    // lookup renews it.
    sweep(nowNs);
    if (pid == kNoPid)
        return nullptr;
    if (auto running = m_running.find(pid); running != m_running.end())
        return running->second;
    if (auto recent = m_recent.find(pid); recent != m_recent.end())
    {
        recent->second.lastUseNs = nowNs;
        return recent->second.process;
    }
    return nullptr;
}

void ParserBase::retireProcess(const std::shared_ptr<ProcessInfo>& process, std::int64_t nowNs)
{
    auto running = m_running.find(process->pid);
    if (running == m_running.end())
        return;
    // Only the pid of `process` counts: the object held in the table is the one ended, even if it
    // is a different one.
    std::shared_ptr<ProcessInfo> ended = std::move(running->second);
    m_running.erase(running);
    ended->ended = true;
    m_recent.try_emplace(ended->pid, RecentProcess{ended, nowNs});
    onProcessEnded(ended);
}

void ParserBase::clearProcessTables()
{
    // Neither hook is called for the processes dropped here.
    m_running.clear();
    m_recent.clear();
}

int ParserBase::getMaxProcessDepth(const utils::ConfigurationManager& configuration)
{
    return configuration.getInt(kDepthSettingSection, kDepthSettingName, kDefaultMaxProcessDepth);
}

void ParserBase::onProcessEnded(const std::shared_ptr<ProcessInfo>&) {}

void ParserBase::onProcessesExpired(std::vector<std::shared_ptr<ProcessInfo>>) {}

void ParserBase::sweep(std::int64_t nowNs)
{
    if (nowNs - m_lastSweepNs < parser_base::kSweepIntervalNs)
        return;
    m_lastSweepNs = nowNs;
    std::vector<std::shared_ptr<ProcessInfo>> expired;
    for (auto it = m_recent.begin(); it != m_recent.end();)
    {
        // The limit is 1 ns short of 180 s and the test is strict: idle for 179,999,999,999 ns
        // stays, 180,000,000,000 ns goes.
        if (nowNs - it->second.lastUseNs > parser_base::kRecentLifetimeNs)
        {
            expired.push_back(std::move(it->second.process));
            it = m_recent.erase(it);
        }
        else
        {
            ++it;
        }
    }
    if (!expired.empty())
        onProcessesExpired(std::move(expired));
}

}  // namespace events

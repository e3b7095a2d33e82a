#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

class IReporting;

namespace events
{

struct ProcessInfo;

// Makes process records one at a time and links each to its parent, keeping the process tree free of
// self-parents, cycles and chains past the depth limit. Also computes the identifier that stands in
// for a process whose agent sent none.
class ProcessInfoBuilder
{
public:
    ProcessInfoBuilder(IReporting& reporting, int maxProcessDepth, bool synthesiseIdentifiers);
    virtual ~ProcessInfoBuilder();

    ProcessInfoBuilder(const ProcessInfoBuilder&) = delete;
    ProcessInfoBuilder& operator=(const ProcessInfoBuilder&) = delete;

    // Starts a new process (counted under ProcessInfo's allocation counter) whose unique identifier is,
    // for now, its pid; the caller fills in the rest through the reference. Drops any process begun
    // before and not taken.
    ProcessInfo& beginProcess(std::uint32_t pid);
    // The same, allocated from the caller's memory resource.
    ProcessInfo& beginProcess(std::pmr::memory_resource& resource, std::uint32_t pid);

    // Links the process under construction below `parent` (or tries to, for none). A refused link is
    // logged at Info and leaves the process without a parent; it never throws.
    void linkParent(const std::shared_ptr<ProcessInfo>& parent);

    // Hands the process under construction over; nothing is under construction afterwards.
    std::shared_ptr<ProcessInfo> takeProcess();

    bool synthesisesIdentifiers() const noexcept { return m_synthesiseIdentifiers; }
    int maxProcessDepth() const noexcept { return m_maxProcessDepth; }

    // The identifier of a process the agent gave none: a hash of its pid, start time (ticks since
    // 1970), SHA-1 and the number of processes above `parent` plus one (0 without a parent). It is
    // stored with the events, so its arithmetic is written out here rather than borrowed from a
    // library whose hash may change between versions.
    static std::int64_t synthesiseUniqueId(std::uint32_t pid, utils::TimePoint startTime,
                                           const std::optional<utils::UniqueModuleIdentifier::Sha1Digest>& sha1,
                                           const ProcessInfo* parent);

protected:
    IReporting& m_reporting;

private:
    int m_maxProcessDepth;
    bool m_synthesiseIdentifiers;
    std::shared_ptr<ProcessInfo> m_process;
};

}  // namespace events

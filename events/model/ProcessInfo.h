#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/memory/TrackedString.h"
#include "common/utils/Ticks.h"
#include "events/model/PrefixedPath.h"
#include "events/model/UserInfo.h"

#include <boost/uuid/uuid.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace events
{

// The record of one process of an agent's computer, shared by every event and cache that names
// the process; it lives as long as the longest of them.
//
// Processes reach other threads through the events that consumers keep (rule evaluation, the event
// store writer), so the two members those threads change, the children list and the state, have a
// lock each. Everything else is written by the parser before the process is shared.
struct ProcessInfo
{
    struct Stop
    {
        utils::TimePoint time{};
        bool realStop = false;
    };

    // The state markProcessChain gives a process and its ancestors.
    static constexpr std::int32_t kStateAlarmChain = 2;

    ProcessInfo() = default;
    // The children list is copied under the source's lock; the copy has locks of its own.
    ProcessInfo(const ProcessInfo& other);
    ProcessInfo& operator=(const ProcessInfo&) = delete;
    // Compacts the parent's children list: this process's entry (and any other dead one) leaves it.
    ~ProcessInfo();

    // Links this process under `parent`, checking pids only: throws std::runtime_error for no parent
    // or a parent of the same pid, for an ancestor with this pid (a cycle) and for a chain of more
    // than depthLimit processes above this one. The parent's children list is left to addChild.
    void setParent(std::shared_ptr<ProcessInfo> newParent, int depthLimit);
    void addChild(const std::shared_ptr<ProcessInfo>& child);
    // The live children, in the order they were added.
    std::vector<std::shared_ptr<ProcessInfo>> children() const;
    // True when a parent is set and carries this process's pid.
    bool isSelfParented() const noexcept;
    // Marks this process and every ancestor with kStateAlarmChain, one lock at a time, child first.
    void markProcessChain();
    std::int32_t state() const;
    void setState(std::int32_t value);

    std::uint32_t pid = 0;
    std::int64_t uniqueIdentifier = 0;  // the id under which event rows report the process
    PrefixedPath imagePath;
    PrefixedPath workingDirectory;
    PrefixedPath shortcutPath;
    utils::UniqueModuleIdentifier imageIdentity;
    bool isSystem = false;
    bool fakeHash = false;
    // Set by a later mark-as-compromised record while events of earlier bundles are read on other threads.
    std::atomic<bool> compromised{false};
    bool performanceExcluded = false;
    // Set when the parser saw the process end and moved it to its recently ended processes.
    bool ended = false;
    std::optional<std::uint32_t> integrityLevel;
    UserInfo owner;
    std::optional<std::uint64_t> logonId;
    // Counted apart: command lines are the bulk of what process records hold.
    vqalloc::track::TrackedU16String<utils::ProcessInfoCommandLineTag> commandLine;
    utils::TimePoint startTime{};  // the epoch when unknown
    std::optional<Stop> stop;
    std::optional<boost::uuids::uuid> uuid;
    std::shared_ptr<ProcessInfo> parent;
    // Modules the agent or earlier rule actions marked suspicious in this process.
    std::vector<utils::UniqueModuleIdentifier> suspiciousModules;

private:
    mutable std::mutex m_childrenMutex;
    std::vector<std::weak_ptr<ProcessInfo>> m_children;
    mutable std::mutex m_stateMutex;
    std::int32_t m_state = 0;
};

}  // namespace events

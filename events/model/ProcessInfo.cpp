/*
 * Keeps the process tree and the two members that change under locks. A child owns its parent
 * through a shared_ptr while the parent holds its children weakly, so the links form no ownership
 * cycle. Linking takes two calls, setParent on the child and addChild on the parent, and the
 * child's destructor clears its entry again.
 */
#include "events/model/ProcessInfo.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace events
{

// The copy shares the parent but isn't in the parent's children list until addChild is called for
// it. The state and children locks are taken one after the other, never together.
ProcessInfo::ProcessInfo(const ProcessInfo& other)
    : pid(other.pid),
      uniqueIdentifier(other.uniqueIdentifier),
      imagePath(other.imagePath),
      workingDirectory(other.workingDirectory),
      shortcutPath(other.shortcutPath),
      imageIdentity(other.imageIdentity),
      isSystem(other.isSystem),
      fakeHash(other.fakeHash),
      compromised(other.compromised.load()),
      performanceExcluded(other.performanceExcluded),
      ended(other.ended),
      integrityLevel(other.integrityLevel),
      owner(other.owner),
      logonId(other.logonId),
      commandLine(other.commandLine),
      startTime(other.startTime),
      stop(other.stop),
      uuid(other.uuid),
      parent(other.parent),
      suspiciousModules(other.suspiciousModules),
      m_state(other.state())
{
    std::lock_guard lock(other.m_childrenMutex);
    m_children = other.m_children;
}

ProcessInfo::~ProcessInfo()
{
    if (!parent)
        return;
    {
        // This process's own entry has already expired: its last shared reference is gone.
        std::lock_guard lock(parent->m_childrenMutex);
        auto& siblings = parent->m_children;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [](const std::weak_ptr<ProcessInfo>& child) { return child.expired(); }),
                       siblings.end());
    }
    // Released only after the lock's scope has ended: this may be the last reference, and the
    // parent must not be destroyed while its mutex is held.
    parent.reset();
}

void ProcessInfo::setParent(std::shared_ptr<ProcessInfo> newParent, int depthLimit)
{
    if (!newParent || newParent->pid == pid)
        throw std::runtime_error("Missing process ancestor or self parenting");
    // The count starts at 1 for newParent itself. With depthLimit 2, a newParent that has two
    // ancestors gives 3 and is refused; the old parent stays in place on every throw.
    long long count = 1;
    for (const ProcessInfo* ancestor = newParent->parent.get(); ancestor != nullptr; ancestor = ancestor->parent.get())
    {
        if (ancestor->pid == pid)
            throw std::runtime_error("Circular dependency in process hierarchy");
        ++count;
    }
    if (count > depthLimit)
        throw std::runtime_error("Process hierarchy too long");
    parent = std::move(newParent);
}

void ProcessInfo::addChild(const std::shared_ptr<ProcessInfo>& child)
{
    std::lock_guard lock(m_childrenMutex);
    m_children.emplace_back(child);
}

std::vector<std::shared_ptr<ProcessInfo>> ProcessInfo::children() const
{
    std::vector<std::shared_ptr<ProcessInfo>> live;
    std::lock_guard lock(m_childrenMutex);
    live.reserve(m_children.size());
    // A child's destructor takes this same mutex, so a reference obtained here is moved into the
    // result, not dropped under the lock.
    for (const auto& child : m_children)
        if (auto process = child.lock())
            live.push_back(std::move(process));
    return live;
}

bool ProcessInfo::isSelfParented() const noexcept
{
    return parent && parent->pid == pid;
}

void ProcessInfo::markProcessChain()
{
    // Raw pointers are enough, since each process keeps its parent alive.
    for (ProcessInfo* process = this; process != nullptr; process = process->parent.get())
        process->setState(kStateAlarmChain);
}

std::int32_t ProcessInfo::state() const
{
    std::lock_guard lock(m_stateMutex);
    return m_state;
}

void ProcessInfo::setState(std::int32_t value)
{
    std::lock_guard lock(m_stateMutex);
    m_state = value;
}

}  // namespace events

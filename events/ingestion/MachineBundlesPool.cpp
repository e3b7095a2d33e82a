/*
 * Queues uploaded bundles per computer behind two levels of locks: the pool's mutex guards the
 * map, and each record's own mutex guards its queue, byte total and last UUID. lockMachine and
 * lockOrCreateMachine return the record already locked, so work on one computer goes on after the
 * pool's mutex is free. No method removes a record, so an emptied queue still remembers its last
 * UUID for isDuplicate.
 */
#include "events/ingestion/MachineBundlesPool.h"

#include <utility>

namespace events
{

namespace
{

std::shared_ptr<MachineBundlesPool::ScheduledMachine> newRecord()
{
    return std::allocate_shared<MachineBundlesPool::ScheduledMachine>(
        vqalloc::track::LoggingAllocator<MachineBundlesPool::ScheduledMachine>());
}

}  // namespace

MachineBundlesPool::MachineBundlesPool() : m_machines(8)
{
    m_machines.max_load_factor(1.0f);
}

MachineBundlesPool::~MachineBundlesPool() = default;

MachineBundlesPool::LockedMachine MachineBundlesPool::lockMachine(const utils::MachineKey& key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_machines.find(key);
    if (found == m_machines.end())
        return {};
    // This waits under the pool's mutex, so hold a LockedMachine briefly: meanwhile lookups of
    // other computers wait too.
    std::unique_lock machineLock(found->second->mutex);
    return LockedMachine(found->second, std::move(machineLock));
}

MachineBundlesPool::LockedMachine MachineBundlesPool::lockOrCreateMachine(const utils::MachineKey& key)
{
    // Allocated before locking to keep the time under the pool's mutex short. When the key exists,
    // try_emplace leaves fresh untouched and it is freed on return, after the mutex is released.
    auto fresh = newRecord();
    std::lock_guard lock(m_mutex);
    const auto [position, inserted] = m_machines.try_emplace(key, std::move(fresh));
    std::unique_lock machineLock(position->second->mutex);
    return LockedMachine(position->second, std::move(machineLock));
}

bool MachineBundlesPool::hasBundles(const utils::MachineKey& key) const
{
    const LockedMachine machine = lockMachine(key);
    return machine && !machine->bundles.empty();
}

bool MachineBundlesPool::addBundle(const utils::MachineKey& key, ScheduledBundle entry,
                                   const boost::uuids::uuid& bundleUuid)
{
    LockedMachine machine = lockOrCreateMachine(key);
    const bool wasEmpty = machine->bundles.empty();
    // Taken before the push, because entry.bundle is null once entry has been moved.
    const std::uint64_t size = entry.bundle ? entry.bundle->size() : 0;
    // The parser of the bundle ahead keeps its decoded data only while nothing queues behind it.
    if (!wasEmpty && machine->bundles.back().parser)
        machine->bundles.back().parser->releaseBundle();
    machine->bundles.push_back(std::move(entry));
    machine->totalSize += size;
    machine->lastBundleUuid = bundleUuid;
    return wasEmpty;
}

MachineBundlesPool::ScheduledBundle MachineBundlesPool::popFrontBundle(const utils::MachineKey& key)
{
    LockedMachine machine = lockMachine(key);
    if (!machine || machine->bundles.empty())
        return {};
    ScheduledBundle entry = std::move(machine->bundles.front());
    machine->bundles.erase(machine->bundles.begin());
    // Takes back what addBundle added: with bundles of 300 and 200 bytes queued, the total goes
    // from 500 to 200.
    machine->totalSize -= entry.bundle ? entry.bundle->size() : 0;
    return entry;
}

// Appends behind whatever is already queued, with no parser attached, and leaves lastBundleUuid as
// it is.
void MachineBundlesPool::addRestoredBundles(RestoredBundles bundlesByMachine)
{
    for (auto& [key, bundles] : bundlesByMachine)
    {
        LockedMachine machine = lockOrCreateMachine(key);
        machine->bundles.reserve(machine->bundles.size() + bundles.size());
        for (auto& bundle : bundles)
        {
            const std::uint64_t size = bundle ? bundle->size() : 0;
            machine->bundles.push_back({std::move(bundle), nullptr});
            machine->totalSize += size;
        }
    }
    bundlesByMachine.clear();
}

bool MachineBundlesPool::isDuplicate(const utils::MachineKey& key, const boost::uuids::uuid& bundleUuid) const
{
    const LockedMachine machine = lockMachine(key);
    // A new record's UUID is nil, so without these tests a nil argument would match it. Only the
    // latest UUID is kept: after A and then B, A no longer counts as a duplicate.
    return machine && !machine->lastBundleUuid.is_nil() && !bundleUuid.is_nil() &&
           machine->lastBundleUuid == bundleUuid;
}

// Holds the pool's mutex for the whole walk and each record's mutex during its call, so a visitor
// that calls back into the pool deadlocks.
void MachineBundlesPool::visit(const std::function<void(ScheduledMachine&)>& visitor) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [key, machine] : m_machines)
    {
        std::lock_guard machineLock(machine->mutex);
        visitor(*machine);
    }
}

void MachineBundlesPool::getTotalBundlesStorageSizeAndCount(std::uint64_t* size, std::uint64_t* count) const
{
    visit([&](ScheduledMachine& machine) {
        *size += machine.totalSize;
        *count += machine.bundles.size();
    });
}

}  // namespace events

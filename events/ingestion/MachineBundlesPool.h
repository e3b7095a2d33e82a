#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/MachineKey.h"
#include "common/memory/LoggingMemoryResource.h"
#include "events/ingestion/EventsUploadBundle.h"
#include "events/ingestion/IQueuedBundleParser.h"

namespace events
{

// The per-computer queues of bundles waiting for processing. Lock order: the pool's mutex, then a
// computer's; a holder of a LockedMachine never calls into the pool.
class MachineBundlesPool
{
public:
    struct ScheduledBundle
    {
        std::unique_ptr<EventsUploadBundle> bundle;
        std::unique_ptr<IQueuedBundleParser> parser;
    };

    struct ScheduledMachine
    {
        std::vector<ScheduledBundle, vqalloc::track::LoggingAllocator<ScheduledBundle, ScheduledMachine>> bundles;
        std::uint64_t totalSize = 0;
        boost::uuids::uuid lastBundleUuid{};
        std::mutex mutex;
    };

    // Holds one computer's record locked; empty when the computer is unknown.
    class LockedMachine
    {
    public:
        LockedMachine() = default;
        LockedMachine(std::shared_ptr<ScheduledMachine> machine, std::unique_lock<std::mutex> lock)
            : m_machine(std::move(machine)), m_lock(std::move(lock))
        {
        }
        LockedMachine(LockedMachine&&) noexcept = default;
        LockedMachine& operator=(LockedMachine&& other) noexcept
        {
            if (this != &other)
            {
                reset();
                m_machine = std::move(other.m_machine);
                m_lock = std::move(other.m_lock);
            }
            return *this;
        }
        ~LockedMachine() { reset(); }

        explicit operator bool() const noexcept { return m_machine != nullptr; }
        ScheduledMachine* operator->() const noexcept { return m_machine.get(); }
        ScheduledMachine& operator*() const noexcept { return *m_machine; }

    private:
        // Unlock first, then let the record go.
        void reset()
        {
            if (m_lock.owns_lock())
                m_lock.unlock();
            m_machine.reset();
        }

        std::shared_ptr<ScheduledMachine> m_machine;
        std::unique_lock<std::mutex> m_lock;
    };

    using RestoredBundles = std::unordered_map<utils::MachineKey, std::vector<std::unique_ptr<EventsUploadBundle>>>;

    MachineBundlesPool();
    ~MachineBundlesPool();
    MachineBundlesPool(const MachineBundlesPool&) = delete;
    MachineBundlesPool& operator=(const MachineBundlesPool&) = delete;

    LockedMachine lockMachine(const utils::MachineKey& key) const;
    LockedMachine lockOrCreateMachine(const utils::MachineKey& key);
    bool hasBundles(const utils::MachineKey& key) const;
    // True when the computer's queue was empty before (processing must then be scheduled).
    bool addBundle(const utils::MachineKey& key, ScheduledBundle entry, const boost::uuids::uuid& bundleUuid);
    // An entry with null bundle and parser when there is none.
    ScheduledBundle popFrontBundle(const utils::MachineKey& key);
    void addRestoredBundles(RestoredBundles bundlesByMachine);
    // The bundle UUID equals the last one added for the computer (neither nil).
    bool isDuplicate(const utils::MachineKey& key, const boost::uuids::uuid& bundleUuid) const;
    // Adds the bytes and the number of queued bundles to the counters.
    void getTotalBundlesStorageSizeAndCount(std::uint64_t* size, std::uint64_t* count) const;

private:
    void visit(const std::function<void(ScheduledMachine&)>& visitor) const;

    mutable std::mutex m_mutex;
    std::unordered_map<utils::MachineKey, std::shared_ptr<ScheduledMachine>> m_machines;
};

}  // namespace events
